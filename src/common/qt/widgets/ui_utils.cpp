#include "qt/widgets/ui_utils.h"

#include "model/image/qimage_utils.h"
#include "qt/widgets/dpi_manager.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

void make_button_icon_states(QAbstractButton* button)
{
    if (!button)
        return;
    QIcon icon = button->icon();
    if (icon.isNull())
        return;
    QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    if (sizes.isEmpty())
        return;
    std::sort(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
        return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
    });
    const QSize largest = sizes.last();
    const QPixmap pixmap = icon.pixmap(largest, QIcon::Normal, QIcon::Off);
    QImage source = pixmap.toImage();
    if (source.depth() != 32)
        source = source.convertToFormat(QImage::Format_ARGB32);
    QImage disabled(source.size(), QImage::Format_ARGB32);
    QImage selected(source.size(), QImage::Format_ARGB32);
    fade_to_grayscale(source, disabled, 0.75f);
    fade_to_grayscale(source, selected, 0.5f);
    icon.addPixmap(pixmap, QIcon::Active, QIcon::On);
    icon.addPixmap(pixmap, QIcon::Active, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled, QIcon::On);
    icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected, QIcon::On);
    icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected, QIcon::Off);
    button->setIcon(icon);
}

QPixmap make_text_pixmap(int width, int height, int flags, const QString& text, const QColor& colour)
{
    QPixmap pixmap(width, height);
    pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&pixmap);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, width, height), flags, text);
    painter.end();
    return pixmap;
}

QColor pick_screen_color(const QPoint& position)
{
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen)
        return QColor(0, 0, 0);
    const QPoint local = position - screen->geometry().topLeft();
    const QPixmap grab = screen->grabWindow(0, local.x(), local.y(), 1, 1);
    if (grab.isNull())
        return QColor(0, 0, 0);
    QColor colour = grab.toImage().pixelColor(0, 0);
    colour.setAlpha(255);
    return colour;
}

QString elide_path(const QWidget* widget, const QString& path)
{
    const QFontMetrics metrics(widget->font());
    const int width = widget->width();
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    QString current = path;
    const QString marker = QStringLiteral("...");
    while (metrics.horizontalAdvance(current) > width && parts.size() > 2) {
        if (parts.contains(marker)) {
            parts.removeAll(marker);
            if (parts.isEmpty())
                break;
            parts.removeAt(parts.size() / 2);
            if (parts.isEmpty())
                break;
        }
        parts[parts.size() / 2] = marker;
        current = parts.join(QLatin1Char('/'));
    }
    return current;
}

void clear_layout(QLayout* layout)
{
    for (int i = layout->count() - 1; i >= 0; --i) {
        QLayoutItem* item = layout->takeAt(i);
        if (!item)
            continue;
        if (QWidget* w = item->widget())
            w->hide();
        delete item; // the item only; its widget stays with its parent
    }
}

bool wheel_belongs_to_scroll_area(const QWidget* widget)
{
    if (!widget || widget->hasFocus())
        return false;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        // Only an area that holds the widget in its view (isAncestorOf stays within one window).
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        if (!area || !area->viewport()->isAncestorOf(widget))
            continue;
        const QScrollBar* vertical = area->verticalScrollBar();
        const QScrollBar* horizontal = area->horizontalScrollBar();
        if (vertical->maximum() > vertical->minimum() || horizontal->maximum() > horizontal->minimum())
            return true;
    }
    return false;
}

void fit_box_to_values(QWidget* box, const QSize& least)
{
    if (!box)
        return;
    box->setMinimumSize(least.isValid() ? least : QSize(0, 0));
    box->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

namespace {
// The least size and the size the dialog had before fit_dialog_to_screen (which raises them to what the
// layout needs at the scale of the day and cuts them to the screen), and the size the fit left.
const char* const kOwnMinimum = "fitDialogOwnMinimum";
const char* const kOwnSize = "fitDialogOwnSize";
const char* const kFittedSize = "fitDialogFittedSize";
// The interface scale the fit was made at: a size that differs from the fitted one at the same scale is
// one the user gave the dialog (a change of scale rescales it too).
const char* const kFittedDpi = "fitDialogFittedDpi";

// Drops what the layout and the layouts nested in it (not those of its widgets) keep of their items' sizes.
void invalidate_nested(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* nested = layout->itemAt(i)->layout())
            invalidate_nested(nested);
    }
    layout->invalidate();
}
} // namespace

void refresh_layout_sizes(QWidget* widget)
{
    if (!widget)
        return;
    // A layout keeps the sizes it read from its items (and a layout nested in it its own) until it lays
    // its widget out again, and each widget's size in its parent's layout is kept too: asked before the
    // dialog was shown, Preferences read its General page 24 x 19 pixels smaller than it was drawn, and
    // asked again at its next opening, a stale 337 x 93 for the whole dialog. All are dropped here, so
    // that the sizes asked next are what the widgets need now.
    const QList<QWidget*> inside = widget->findChildren<QWidget*>();
    for (QWidget* w : inside) {
        if (w->window() != widget->window())
            continue;
        if (QLayout* layout = w->layout())
            invalidate_nested(layout);
        w->updateGeometry();
    }
    if (QLayout* layout = widget->layout())
        invalidate_nested(layout);
}

QSize least_size_with(QWidget* widget, QWidget* part, const QSize& partLeast)
{
    QLayout* own = widget ? widget->layout() : nullptr;
    if (!own)
        return QSize();
    if (!part || !partLeast.isValid()) {
        refresh_layout_sizes(widget);
        return own->totalMinimumSize();
    }
    const QSize before = part->minimumSize();
    part->setMinimumSize(partLeast);
    refresh_layout_sizes(widget);
    const QSize least = own->totalMinimumSize();
    part->setMinimumSize(before);
    refresh_layout_sizes(widget);
    return least;
}

void forget_screen_fit(QWidget* dialog)
{
    if (!dialog)
        return;
    const QVariant minimum = dialog->property(kOwnMinimum);
    const QVariant own = dialog->property(kOwnSize);
    const QVariant fitted = dialog->property(kFittedSize);
    // A size the user gave the dialog since is kept (read before the floor, which may enlarge it, changes).
    const bool resizedSince = !fitted.isValid() || dialog->size() != fitted.toSize();
    if (minimum.isValid())
        dialog->setMinimumSize(minimum.toSize());
    if (own.isValid() && !resizedSince)
        dialog->resize(own.toSize());
    for (const char* name : {kOwnMinimum, kOwnSize, kFittedSize, kFittedDpi})
        dialog->setProperty(name, QVariant());
}

void fit_dialog_to_screen(QWidget* dialog, const QSize& wanted)
{
    if (!dialog)
        return;
    // A size the user gave the dialog (dragging its edge) since the last opening at this scale is kept,
    // raised only to what the layout needs and cut only to the screen.
    const QVariant fitted = dialog->property(kFittedSize);
    const bool sizedByUser = fitted.isValid() && dialog->size() != fitted.toSize() &&
                             dialog->property(kFittedDpi).toInt() == DpiManager::Instance().GetDpi();
    // A floor or size cut to the screen at an earlier opening (at another scale) is not the dialog's own.
    forget_screen_fit(dialog);
    const QSize before = dialog->size();
    const QSize floor = dialog->minimumSize();
    dialog->ensurePolished();
    if (dialog->layout()) {
        const QSize least = least_size_with(dialog);
        dialog->setMinimumSize(dialog->minimumSize().expandedTo(least));
        dialog->resize(dialog->size().expandedTo(least));
    }
    if (wanted.isValid() && !sizedByUser)
        dialog->resize(dialog->size().expandedTo(wanted));
    QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QRect area = screen_area_of(over);
    if (area.isEmpty())
        return;
    // Before the first showing the frame is not known yet: leave room for a usual title bar and border.
    QSize border = dialog->frameGeometry().size() - dialog->geometry().size();
    if (!dialog->isVisible() && border.isNull())
        border = QSize(2 * 4, 30 + 4);
    const QSize room = (area.size() - border).expandedTo(QSize(1, 1));
    dialog->setProperty(kOwnMinimum, floor);
    dialog->setProperty(kOwnSize, before);
    dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    dialog->resize(dialog->size().boundedTo(room));
    dialog->setProperty(kFittedSize, dialog->size());
    dialog->setProperty(kFittedDpi, DpiManager::Instance().GetDpi());
    const QPoint centre = over ? over->frameGeometry().center() : area.center();
    const int x = std::max(area.left(), std::min(centre.x() - (dialog->width() + border.width()) / 2,
                                                 area.right() + 1 - dialog->width() - border.width()));
    const int y = std::max(area.top(), std::min(centre.y() - (dialog->height() + border.height()) / 2,
                                                area.bottom() + 1 - dialog->height() - border.height()));
    dialog->move(x, y);
}

QRect screen_area_of(const QWidget* owner)
{
    const QWidget* window = owner ? owner->window() : nullptr;
    QScreen* screen = window && window->windowHandle() ? window->windowHandle()->screen()
                                                       : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize size_within(const QSize& size, const QSize& room)
{
    if (size.width() <= room.width() && size.height() <= room.height())
        return size;
    return size.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}
