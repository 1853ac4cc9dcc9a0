/*
 * Keeps two picture labels over the canvas, one for brief action signs and one for the steady
 * water sign, and leaves their showing and hiding to an AnimationFader each. SetDpi renders one
 * pixmap per sign, and the other methods only swap those ready pixmaps into the labels. The
 * constructor therefore calls SetDpi before it creates the labels. Place derives the action
 * label's position from mWaterShown, so it runs after a change of that flag or of the label size.
 */
#include "qt/canvas/canvas_signs.h"

#include "qt/widgets/fader.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Indexed by Sign::Enum, so the order here must follow the enum: UNDO, REDO, SHOW_WET, FAST_DRY,
// WET_CANVAS, DRY_CANVAS.
const char* const kResources[] = {
    "://icons/final/hires/undo-sign.png",       "://icons/final/hires/redo-sign.png",
    "://icons/final/hires/show-wet-sign.png",   "://icons/final/hires/sign-fast-dry.png",
    "://icons/final/hires/sign-wet-canvas.png", "://icons/final/hires/sign-dry-canvas.png"};

// The fader puts its opacity effect on the label; the sign starts out invisible.
std::unique_ptr<AnimationFader> fader_of(QLabel* label, int fadeInMs, int fadeOutMs, int holdMs)
{
    auto fader = std::make_unique<AnimationFader>(label, fadeInMs, fadeOutMs, holdMs);
    // Must come after the fader is built: a label has no graphics effect by default, and the cast
    // checks nothing.
    static_cast<QGraphicsOpacityEffect*>(label->graphicsEffect())->setOpacity(0.0);
    return fader;
}

} // namespace

CanvasSigns::CanvasSigns(QWidget* canvas) : QObject(canvas)
{
    // Both label pointers are still null, so this call only fills mPixmaps and mSide; the labels
    // below take their pictures from there.
    SetDpi(96);
    mpActionLabel = new QLabel(canvas);
    mpActionLabel->setObjectName(QStringLiteral("actionLabel"));
    mpActionLabel->setPixmap(mPixmaps[Sign::UNDO]);
    mpActionLabel->adjustSize();
    // Presses and moves over the sign go on to the canvas beneath it.
    mpActionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    mpActionLabel->hide();
    mpActionFader = fader_of(mpActionLabel, 50, 1000, 1000);

    mpWaterLabel = new QLabel(canvas);
    mpWaterLabel->setObjectName(QStringLiteral("labelWaterVisible"));
    mpWaterLabel->setPixmap(mPixmaps[Sign::SHOW_WET]);
    mpWaterLabel->adjustSize();
    mpWaterLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    mpWaterLabel->hide();
    mpWaterFader = fader_of(mpWaterLabel, 30, 30, 0);
}

// Defined here because the header only forward declares AnimationFader, and unique_ptr needs the
// complete type to delete it.
CanvasSigns::~CanvasSigns() = default;

QPixmap CanvasSigns::MakePixmap(Sign::Enum sign, int height)
{
    const QPixmap loaded{QLatin1String(kResources[sign])};
    if (!loaded.isNull())
        return loaded.scaledToHeight(height, Qt::SmoothTransformation);
    // Drawn when the artwork is not installed: a round badge with a symbol of its own.
    QPixmap p(height, height);
    // A new QPixmap has undefined contents; without the fill the corners outside the round badge
    // would show them.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const double r = height * 0.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40, 190));
    painter.drawEllipse(QRectF(1, 1, height - 2, height - 2));
    // The line grows with the badge, about 6.7 pixels at a height of 80, but stays at least 2 on
    // small ones.
    QPen pen(QColor(240, 240, 240), std::max(2.0, height / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF inner(r * 0.5, r * 0.5, r, r);
    switch (sign) {
    case Sign::UNDO:
    case Sign::REDO: {
        const bool undo = sign == Sign::UNDO;
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Undo runs from 30 to 270 degrees and redo from 150 clockwise to -90, so the two are
        // mirror images.
        painter.drawArc(inner, undo ? 30 * 16 : 150 * 16, undo ? 240 * 16 : -240 * 16);
        const QPointF tip = undo ? QPointF(r * 0.55, r * 0.75) : QPointF(r * 1.45, r * 0.75);
        painter.drawLine(tip, tip + QPointF(undo ? r * 0.3 : -r * 0.3, -r * 0.05));
        painter.drawLine(tip, tip + QPointF(0, r * 0.3));
        break;
    }
    case Sign::SHOW_WET:
    case Sign::WET_CANVAS: {
        QPainterPath drop;
        drop.moveTo(r, r * 0.45);
        drop.cubicTo(r * 1.5, r * 1.1, r * 1.4, r * 1.5, r, r * 1.5);
        drop.cubicTo(r * 0.6, r * 1.5, r * 0.5, r * 1.1, r, r * 0.45);
        painter.setBrush(sign == Sign::WET_CANVAS ? QColor(120, 180, 240) : Qt::NoBrush);
        painter.drawPath(drop);
        break;
    }
    case Sign::FAST_DRY:
    case Sign::DRY_CANVAS:
        painter.drawEllipse(QRectF(r * 0.75, r * 0.75, r * 0.5, r * 0.5));
        // Eight rays, 45 degrees apart, each from 0.4 to 0.55 of the badge radius.
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265 / 4.0;
            painter.drawLine(QPointF(r + std::cos(a) * r * 0.4, r + std::sin(a) * r * 0.4),
                             QPointF(r + std::cos(a) * r * 0.55, r + std::sin(a) * r * 0.55));
        }
        // The bar below the sun is what tells a fast dry from a dried canvas.
        if (sign == Sign::FAST_DRY)
            painter.drawLine(QPointF(r * 0.5, r * 1.55), QPointF(r * 1.5, r * 1.55));
        break;
    default:
        break;
    }
    return p;
}

void CanvasSigns::SetDpi(int dpi)
{
    // At 96 dpi the picture is 80 pixels high in a label of 82; at 144 dpi it is 120 in 123.
    const int h = std::max(1, int(std::round(float(dpi) * 0.8333333f)));
    mSide = std::max(1, int(std::round(float(dpi) * 0.8541667f)));
    for (int i = 0; i < Sign::COUNT; ++i)
        mPixmaps[i] = MakePixmap(Sign::Enum(i), h);
    if (mpActionLabel) {
        mpActionLabel->setFixedSize(mSide, mSide);
        mpActionLabel->setPixmap(mPixmaps[mShownAction]);
        Place();
    }
    if (mpWaterLabel) {
        mpWaterLabel->setFixedSize(mSide, mSide);
        mpWaterLabel->setPixmap(mPixmaps[Sign::SHOW_WET]);
    }
}

void CanvasSigns::Place()
{
    QRect g = mpActionLabel->geometry();
    // Both labels are mSide wide once SetDpi has sized them, so moving by its own width puts the
    // action sign right beside the water sign.
    g.moveLeft(mWaterShown ? g.width() : 0);
    mpActionLabel->setGeometry(g);
}

void CanvasSigns::Flash(Sign::Enum sign)
{
    // Remembered so that a later SetDpi puts the same sign back at the new size.
    mShownAction = sign;
    mpActionLabel->setPixmap(mPixmaps[sign]);
    mpActionLabel->raise();
    mpActionFader->Flash(0.0, 1.0);
}

void CanvasSigns::FlashFluidAction(int kind)
{
    switch (kind) {
    case 2:
        Flash(Sign::DRY_CANVAS);
        break;
    case 3:
        Flash(Sign::WET_CANVAS);
        break;
    case 4:
        Flash(Sign::FAST_DRY);
        break;
    default:
        break;
    }
}

void CanvasSigns::SetWaterShown(bool shown)
{
    mWaterShown = shown;
    // The fade starts from the present opacity, so switching in the middle of a fade does not make
    // the sign jump.
    const double opacity = static_cast<QGraphicsOpacityEffect*>(mpWaterLabel->graphicsEffect())->opacity();
    mpWaterFader->Fade(opacity, shown ? 1.0 : 0.0);
    if (shown)
        mpWaterLabel->raise();
    Place();
}
