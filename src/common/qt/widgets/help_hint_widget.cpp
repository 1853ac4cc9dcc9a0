#include "qt/widgets/help_hint_widget.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

HelpHintWidget::HelpHintWidget(QWidget* parent) : QLabel(QStringLiteral("?"), parent)
{
    mPopup = new QLabel(QStringLiteral("?"), this);
    mPopup->hide();
    mPopup->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    qApp->installEventFilter(this);
}

HelpHintWidget::~HelpHintWidget() = default;

QString HelpHintWidget::hint() const
{
    return mPopup->text();
}
void HelpHintWidget::setHint(const QString& text)
{
    mPopup->setText(text);
}

void HelpHintWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        mPopup->move(mapToGlobal(QPoint(width(), height() / 2)));
        mPopup->setVisible(!mPopup->isVisible());
    }
    QLabel::mousePressEvent(event);
}

bool HelpHintWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == mPopup) {
            mPopup->hide();
        } else {
            const QPointF screen = static_cast<QMouseEvent*>(event)->screenPos();
            const QPoint local =
                mapFromGlobal(QPoint(int(std::lround(screen.x())), int(std::lround(screen.y()))));
            if (!QRect(0, 0, width(), height()).contains(local))
                mPopup->hide();
        }
    } else if (event->type() == QEvent::NonClientAreaMouseButtonPress) {
        mPopup->hide();
    }
    return false;
}

CheckboxOnPress::CheckboxOnPress(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}
CheckboxOnPress::CheckboxOnPress(QWidget* parent) : QCheckBox(parent) {}
CheckboxOnPress::~CheckboxOnPress() = default;

void CheckboxOnPress::mousePressEvent(QMouseEvent* event)
{
    setChecked(!isChecked());
    QAbstractButton::mousePressEvent(event);
}

void CheckboxOnPress::mouseReleaseEvent(QMouseEvent* event)
{
    // Released without a click, so there is no second toggle; but no longer drawn pressed either.
    setDown(false);
    event->accept();
}
