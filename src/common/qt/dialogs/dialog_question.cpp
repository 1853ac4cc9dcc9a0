/*
 * Builds a question from a bit set of button codes and records which one was chosen. AddButton
 * gives each code a button and a shortcut that share one handler, and the handlers all end in
 * Answer, which stores the code and closes the dialog. Ask wraps the whole round in one blocking
 * call.
 */
#include "qt/dialogs/dialog_question.h"

#include "core/application_info.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

DialogQuestion::DialogQuestion(const QString& title, const QString& question, int buttons, int defaultButton,
                               QWidget* parent, const QMap<int, QString>& captions)
    : QDialog(parent)
{
    // These must be filled before the loop below, since AddButton falls back on them when a
    // caption is missing or empty.
    mDefaultCaptions[QuestionButton::YES] = tr("Yes");
    mDefaultCaptions[QuestionButton::NO] = tr("No");
    mDefaultCaptions[QuestionButton::CANCEL] = tr("Cancel");

    if (objectName().isEmpty())
        setObjectName("DialogQuestion");
    resize(330, 130);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    lblImage = new QLabel(this);
    lblImage->setObjectName("lblImage");
    lblQuestion = new QLabel(this);
    lblQuestion->setObjectName("lblQuestion");
    lblQuestion->setWordWrap(true);
    horizontalLayout->addWidget(lblImage);
    horizontalLayout->addWidget(lblQuestion, 1);
    verticalLayout->addLayout(horizontalLayout);
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName("buttonBox");
    verticalLayout->addWidget(buttonBox);

    setWindowTitle(title);
    lblQuestion->setText(question);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this);
    lblImage->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(iconSize, iconSize));
    // The dialog takes the size its layout asks for and cannot be resized by the user, so a longer
    // question makes it larger.
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

    // With buttons = 5 the tests give 1, 0 and 4, so Yes and Cancel are added and No is left out.
    for (int code : {int(QuestionButton::YES), int(QuestionButton::NO), int(QuestionButton::CANCEL)}) {
        if (buttons & code)
            AddButton(code, captions);
    }
    // A default code that is not in the set finds no button, and then none is made the default
    // here.
    if (QPushButton* button = GetButton(defaultButton)) {
        button->setDefault(true);
        button->setFocus(Qt::OtherFocusReason);
    }
}

DialogQuestion::~DialogQuestion() = default;

void DialogQuestion::AddButton(int code, const QMap<int, QString>& captions)
{
    const QString own = captions.value(code);
    auto* button = new QPushButton(own.isEmpty() ? mDefaultCaptions.value(code) : own, this);
    button->setAutoDefault(true);
    button->setDefault(false);
    // The starting values are those of Yes; a new code needs its own branch, or its button would
    // answer Yes.
    QDialogButtonBox::ButtonRole role = QDialogButtonBox::YesRole;
    Qt::Key key = Qt::Key_Y;
    void (DialogQuestion::*slot)() = &DialogQuestion::handleYesClick;
    if (code == QuestionButton::NO) {
        role = QDialogButtonBox::NoRole;
        key = Qt::Key_N;
        slot = &DialogQuestion::handleNoClick;
    } else if (code == QuestionButton::CANCEL) {
        role = QDialogButtonBox::RejectRole;
        key = Qt::Key_C;
        slot = &DialogQuestion::handleCancelClick;
    }
    buttonBox->addButton(button, role);
    connect(button, &QPushButton::clicked, this, slot);
    // The bare letter works wherever the focus is in this window, and it does not follow the
    // caption.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, slot);
    mButtons[code] = button;
}

void DialogQuestion::Answer(int code)
{
    // Closing gives the same dialog result for every button, so mAnswer alone carries the choice
    // to GetAnswer.
    mAnswer = code;
    close();
}

void DialogQuestion::handleYesClick()
{
    Answer(QuestionButton::YES);
}

void DialogQuestion::handleNoClick()
{
    Answer(QuestionButton::NO);
}

void DialogQuestion::handleCancelClick()
{
    Answer(QuestionButton::CANCEL);
}

int DialogQuestion::Ask(QWidget* parent, const QString& question, int buttons, int defaultButton)
{
    DialogQuestion dialog(detail::ApplicationInfo::Instance().GetApplicationName(), question, buttons,
                          defaultButton, parent);
    dialog.exec();
    return dialog.GetAnswer();
}
