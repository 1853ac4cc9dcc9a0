/*
 * Turns button clicks, slider and spin box values and drags over the thumbnail into calls on the
 * painter's viewport, and writes the resulting view back into the controls. The way back runs
 * through OnViewChanged, which blocks the value controls' signals so that a rounded value does not
 * return as a new order. SetPainter only stores the painter; PainterInitializationFinished, called
 * after it, registers the callbacks. Paint changes reach the thumbnail through a quarter-second
 * timer, or directly when a stroke ends. The callbacks given to the viewport, the canvas image and
 * the tools hold a weak pointer to mAlive and do nothing once it has expired.
 */
#include "qt/canvas/panel_navigator.h"

#include "model/brushes/brush.h"
#include "model/brushes/tool_manager.h"
#include "model/image/image.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/canvas/navigator_widget.h"
#include "qt/canvas/transform_overlay.h"
#include "qt/keyboard/keyboard_action.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/main_window_interface.h"
#include "qt/widgets/message_boxes.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/titlebar_widget.h"
#include "view/viewport.h"

#include <QApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The thumbnail's least height (at 96 dpi) on a short screen: still the whole picture, in a strip.
constexpr int kCompactPictureHeight = 28;

// The buttons, their pictures (resources/generate_navigator_icons.py) and the keyboard actions whose
// shortcuts their tooltips name.
struct ButtonRow {
    // The button's object name. make_button finds the picture by it and UpdateTooltips finds the
    // button, so it must match the name passed to make_button.
    const char* name;
    const char* icon;
    const char* action;
    // Untranslated source text; tr() looks it up in the PanelNavigator context when UpdateTooltips
    // builds the tooltip.
    const char* tooltip;
};

const ButtonRow kButtons[] = {
    {"buttonZoomOut", ":/icons/final/hires/zoom-out.png", "menuView_zoom_out",
     QT_TRANSLATE_NOOP("PanelNavigator", "Zoom out")},
    {"buttonZoomIn", ":/icons/final/hires/zoom-in.png", "menuView_zoom_in",
     QT_TRANSLATE_NOOP("PanelNavigator", "Zoom in")},
    {"buttonZoomReset", ":/icons/final/hires/zoom-100.png", "menuView_zoom_100",
     QT_TRANSLATE_NOOP("PanelNavigator", "Reset Zoom to 100%")},
    {"buttonZoomToFit", ":/icons/final/hires/zoom-fit.png", "menuView_zoom_fit",
     QT_TRANSLATE_NOOP("PanelNavigator", "Fit to Screen")},
    {"buttonRotationAngleDec", ":/icons/final/hires/rotate-left.png", "dec_angle",
     QT_TRANSLATE_NOOP("PanelNavigator", "Rotate Counterclockwise")},
    {"buttonRotationAngleInc", ":/icons/final/hires/rotate-right.png", "inc_angle",
     QT_TRANSLATE_NOOP("PanelNavigator", "Rotate Clockwise")},
    {"buttonRotationAngleReset", ":/icons/final/hires/rotate-reset.png", "reset_angle",
     QT_TRANSLATE_NOOP("PanelNavigator", "Reset Rotation")},
    {"buttonFlip", ":/icons/final/hires/rotate-mirror.png", "flip",
     QT_TRANSLATE_NOOP("PanelNavigator", "Flip")},
};

// The picture comes from the kButtons row with the same name; a name without a row yields a button
// without a picture. The parent owns the button.
QPushButton* make_button(QWidget* parent, const char* name, const QString&, const QString& tooltip)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setMinimumSize(24, 24);
    b->setMaximumSize(24, 24);
    b->setFocusPolicy(Qt::ClickFocus);
    b->setToolTip(tooltip);
    for (const ButtonRow& row : kButtons)
        if (qstrcmp(row.name, name) == 0) {
            const QPixmap picture(QString::fromLatin1(row.icon));
            QIcon icon;
            icon.addPixmap(picture, QIcon::Normal, QIcon::Off);
            b->setIcon(icon);
            // The icon is drawn at the pixmap's own size instead of the style's default icon size.
            b->setIconSize(picture.size());
        }
    return b;
}

Spinbox* make_spinbox(QWidget* parent, const char* name, SpinboxStepMode mode, const QString& tooltip)
{
    auto* s = new Spinbox(parent, mode);
    s->setObjectName(QLatin1String(name));
    s->setMinimumSize(40, 18);
    s->setMaximumSize(60, 100);
    s->setFocusPolicy(Qt::StrongFocus);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // valueChanged waits until typing is finished: entering 150 would otherwise send 1, 15 and 150
    // to the view in turn.
    s->setKeyboardTracking(false);
    s->setToolTip(tooltip);
    return s;
}

// The canvas's open transform overlay, as the main window reports it.
TransformOverlayInterface* transform_overlay()
{
    // Null while there is no main window or it does not offer this interface; dynamic_cast passes
    // a null pointer through.
    auto* window = dynamic_cast<MainWindowInterface*>(GetMainWindow());
    return window ? window->GetTransformOverlay() : nullptr;
}

// Brings an angle into -180 to 180, the range of the rotation controls. fmod keeps the sign of its
// input, hence a correction on each side: 270 becomes -90 and -200 becomes 160, while 180 and -180
// both stay as they are.
float normalize_angle(float a)
{
    float r = std::fmod(a, 360.0f);
    if (r > 180.0f)
        r -= 360.0f;
    if (r < -180.0f)
        r += 360.0f;
    return r;
}

} // namespace

// A power with a small exponent behaves almost like a logarithm, so equal slider steps change the
// scale by nearly equal ratios.
void ZoomSliderMapping::SetUp()
{
    const float k = 0.01f;
    power = k;
    inversePower = 1.0f / k;
    valueShift = scaleShift = 0.01f;
    // Stretches the distance between the two end powers to 400 positions: 1.0304 - 0.9550 is about
    // 0.0754, which gives a factor of about 5304.
    factor = 400.0f / (float(std::pow(20.0, double(k))) - float(std::pow(0.01, double(k))));
    inverseFactor = 1.0f / factor;
    // Puts scale 0.01 at position 0. The offset is about 5065, so scale 1 lands at 5304 - 5065,
    // about 239.
    positionOffset = factor * float(std::pow(0.01, double(k)));
}

// The inverse of SliderFromScale: it undoes offset and factor, then raises to the inverse power,
// 100 after SetUp. Position 0 gives 0.01 and 400 gives 20. The two shifts are equal and cancel
// out.
float ZoomSliderMapping::ScaleFromSlider(float position) const
{
    const float base = (position + positionOffset) * inverseFactor;
    return float(std::pow(double(base), double(inversePower))) + (scaleShift - valueShift);
}

// After SetUp, scale 0.5 gives 0.5 to the power 0.01, about 0.9931, and so a position near 202.
// The scale must not be negative, since a fractional power of it has no real value.
float ZoomSliderMapping::SliderFromScale(float scale) const
{
    const float base = scale + valueShift - scaleShift;
    return float(std::pow(double(base), double(power))) * factor - positionOffset;
}

// Builds the controls with starting values first and connects them afterwards, so setting those
// values triggers no slot.
PanelNavigator::PanelNavigator(QWidget* parent) : QWidget(parent), mAlive(std::make_shared<int>(0))
{
    setObjectName(QStringLiteral("PanelNavigator"));
    resize(316, 255);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setVerticalStretch(1);
    setSizePolicy(policy);

    auto* vertical = new QVBoxLayout(this);
    vertical->setSpacing(0);
    vertical->setContentsMargins(0, 0, 0, 0);
    auto* navigatorLayout = new QHBoxLayout();
    navigatorLayout->setSpacing(0);
    navigatorLayout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; it becomes the panel's child when its row joins the panel's layout
    // below.
    mpNavigatorWidget = new NavigatorWidget();
    mpNavigatorWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    navigatorLayout->addWidget(mpNavigatorWidget, 0);
    // This row alone has a stretch factor, so spare height goes to the thumbnail and the control
    // rows keep theirs.
    vertical->addLayout(navigatorLayout, 1);
    vertical->addSpacerItem(new QSpacerItem(20, 3, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto* panelZoom = new QWidget(this);
    panelZoom->setObjectName(QStringLiteral("panelZoom"));
    auto* zoomRow = new QHBoxLayout(panelZoom);
    zoomRow->setSpacing(0);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    buttonZoomOut = make_button(panelZoom, "buttonZoomOut", QStringLiteral("-"), tr("Zoom Out (-)"));
    buttonZoomIn = make_button(panelZoom, "buttonZoomIn", QStringLiteral("+"), tr("Zoom In (+)"));
    sliderZoom = new QSliderClickNGo(Qt::Horizontal, panelZoom);
    sliderZoom->setObjectName(QStringLiteral("sliderZoom"));
    sliderZoom->setRange(0, 100);
    sliderZoom->setToolTip(tr("Zoom"));
    sliderZoom->setFocusPolicy(Qt::ClickFocus);
    sliderZoom->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    spinboxZoom = make_spinbox(panelZoom, "spinboxZoom", SpinboxStepMode::Exponential, tr("Zoom"));
    // Provisional, like the slider's 0 to 100: PainterInitializationFinished sets the working
    // ranges.
    spinboxZoom->setRange(5, 100);
    spinboxZoom->setValue(100);
    spinboxZoom->setSuffix(QStringLiteral("%"));
    buttonZoomReset =
        make_button(panelZoom, "buttonZoomReset", QStringLiteral("1"), tr("Reset Zoom to 100% (0)"));
    buttonZoomToFit = make_button(panelZoom, "buttonZoomToFit", QStringLiteral("F"), tr("Fit to Screen (.)"));
    zoomRow->addWidget(buttonZoomOut);
    zoomRow->addWidget(buttonZoomIn);
    zoomRow->addWidget(sliderZoom);
    zoomRow->addWidget(spinboxZoom);
    zoomRow->addSpacerItem(new QSpacerItem(2, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    zoomRow->addWidget(buttonZoomReset);
    zoomRow->addWidget(buttonZoomToFit);
    vertical->addWidget(panelZoom);

    auto* panelRotation = new QWidget(this);
    panelRotation->setObjectName(QStringLiteral("panelRotation"));
    auto* rotationRow = new QHBoxLayout(panelRotation);
    rotationRow->setSpacing(0);
    rotationRow->setContentsMargins(0, 0, 0, 0);
    buttonRotationAngleDec = make_button(panelRotation, "buttonRotationAngleDec", QStringLiteral("<"),
                                         tr("Rotate Counterclockwise"));
    buttonRotationAngleInc =
        make_button(panelRotation, "buttonRotationAngleInc", QStringLiteral(">"), tr("Rotate Clockwise"));
    sliderRotationAngle = new QSliderClickNGo(Qt::Horizontal, panelRotation);
    sliderRotationAngle->setObjectName(QStringLiteral("sliderRotationAngle"));
    sliderRotationAngle->setRange(-180, 180);
    sliderRotationAngle->setToolTip(tr("Rotation"));
    sliderRotationAngle->setFocusPolicy(Qt::ClickFocus);
    sliderRotationAngle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    spinboxRotationAngle =
        make_spinbox(panelRotation, "spinboxRotationAngle", SpinboxStepMode::Cyclic, tr("Rotation"));
    spinboxRotationAngle->setRange(-180, 180);
    spinboxRotationAngle->setSingleStep(3);
    spinboxRotationAngle->setValue(0);
    spinboxRotationAngle->setSuffix(QStringLiteral("\u00b0"));
    buttonRotationAngleReset =
        make_button(panelRotation, "buttonRotationAngleReset", QStringLiteral("0"), tr("Reset Rotation"));
    buttonFlip = make_button(panelRotation, "buttonFlip", QStringLiteral("M"), tr("Flip"));
    // A click changes the checked state by itself; OnViewChanged then corrects it from the view if
    // the two differ.
    buttonFlip->setCheckable(true);
    rotationRow->addWidget(buttonRotationAngleDec);
    rotationRow->addWidget(buttonRotationAngleInc);
    rotationRow->addWidget(sliderRotationAngle);
    rotationRow->addWidget(spinboxRotationAngle);
    rotationRow->addSpacerItem(new QSpacerItem(2, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    rotationRow->addWidget(buttonRotationAngleReset);
    rotationRow->addWidget(buttonFlip);
    vertical->addWidget(panelRotation);

    // Every control is one view operation; nothing happens before a viewport exists.
    auto onViewport = [this](std::function<void(Viewport*)> f) {
        // f is copied into the inner lambda, because the connections run after the constructor's
        // locals are gone.
        return [this, f]() {
            if (Viewport* v = GetViewport())
                f(v);
        };
    };
    connect(buttonZoomIn, &QPushButton::clicked, this, onViewport([](Viewport* v) { v->ZoomIn(); }));
    connect(buttonZoomOut, &QPushButton::clicked, this, onViewport([](Viewport* v) { v->ZoomOut(); }));
    connect(buttonZoomReset, &QPushButton::clicked, this, onViewport([](Viewport* v) { v->Zoom100(); }));
    connect(buttonZoomToFit, &QPushButton::clicked, this, onViewport([](Viewport* v) { v->FitToWindow(); }));
    connect(buttonRotationAngleDec, &QPushButton::clicked, this,
            onViewport([](Viewport* v) { v->RotateCounterclockwise(); }));
    connect(buttonRotationAngleInc, &QPushButton::clicked, this,
            onViewport([](Viewport* v) { v->RotateClockwise(); }));
    connect(buttonRotationAngleReset, &QPushButton::clicked, this,
            onViewport([](Viewport* v) { v->ResetRotation(); }));
    connect(buttonFlip, &QPushButton::clicked, this, onViewport([](Viewport* v) { v->Flip(); }));
    // The slider goes through the zoom curve, while the spin box below holds plain percent: 150
    // means scale 1.5.
    connect(sliderZoom, &QSlider::valueChanged, this, [this](int value) {
        if (Viewport* v = GetViewport())
            v->SetScale(ScaleFromSlider(float(value)));
    });
    connect(spinboxZoom, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        if (Viewport* v = GetViewport())
            v->SetScale(float(value) * 0.01f);
    });
    connect(sliderRotationAngle, &QSlider::valueChanged, this, [this](int value) {
        if (Viewport* v = GetViewport())
            v->SetRotation(float(value));
    });
    connect(spinboxRotationAngle, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        if (Viewport* v = GetViewport())
            v->SetRotation(float(value));
    });

    // Canvas changes arrive many times a second while paint dries: one rebuild per quarter second.
    mpThumbnailTimer = new QTimer(this);
    // Single shot, and started by canvas changes only while idle, so a steady stream of them
    // cannot keep pushing the rebuild back.
    mpThumbnailTimer->setSingleShot(true);
    mpThumbnailTimer->setInterval(250);
    connect(mpThumbnailTimer, &QTimer::timeout, this, &PanelNavigator::UpdateCanvasThumbnail);

    DpiManager::Instance().AddCallback(
        this,
        [this](int, int) {
            // Docks stacked beside the navigator on a small screen would otherwise squeeze the thumbnail
            // to nothing.
            mpNavigatorWidget->setMinimumHeight(DpiManager::Scale(mCompact ? kCompactPictureHeight : 64));
            // Forced, so that the layout calls run again even if the new width limit leaves the
            // mode as it was.
            UpdateLayout(true);
        },
        true);
}

// Changes only the thumbnail's least height; the DPI callback works it out again from mCompact
// when the scale changes.
void PanelNavigator::SetCompact(bool compact)
{
    if (compact == mCompact)
        return;
    mCompact = compact;
    mpNavigatorWidget->setMinimumHeight(DpiManager::Scale(mCompact ? kCompactPictureHeight : 64));
}

PanelNavigator::~PanelNavigator()
{
    // Goes first: callbacks that arrive from here on find the weak pointer expired and leave the
    // panel alone.
    mAlive.reset();
    ReleasePainter();
    // Comes after ReleasePainter, which still uses the widget. Deleting a child takes it out of
    // its parent's list, so the QWidget destructor does not delete it again.
    delete mpNavigatorWidget;
}

void PanelNavigator::ReleasePainter()
{
    // The remembered viewport is only compared until the painter confirms that it is still the
    // current one; a pointer to a replaced viewport could dangle. On a second call, as from the
    // destructor after an explicit release, the pointers are null and nothing is removed.
    if (mpRegisteredViewport && mpPainter && mpPainter->GetViewport() == mpRegisteredViewport) {
        mpRegisteredViewport->RemoveChangedCallback(mChangedRegistration);
        mpRegisteredViewport->RemoveResizedCallback(mResizedRegistration);
    }
    mpRegisteredViewport = nullptr;
    // A rebuild still waiting must not fire once the painter is dropped.
    mpThumbnailTimer->stop();
    mpPainter = nullptr;
    if (mpNavigatorWidget)
        mpNavigatorWidget->SetPainter(nullptr);
}

// Asked of the painter anew each time, so the controls act on the current viewport; null without a
// painter.
Viewport* PanelNavigator::GetViewport() const
{
    return mpPainter ? mpPainter->GetViewport() : nullptr;
}

void PanelNavigator::SetPainter(PainterInterface* painter)
{
    mpPainter = painter;
}

// Needs SetPainter before it and a single call per painter: a second one would register the
// callbacks and connect the thumbnail's signals again.
void PanelNavigator::PainterInitializationFinished()
{
    // Must come before the slider's maximum is computed: on the identity curve scale 20 would give
    // position 20 instead of 400.
    mZoomMapping.SetUp();
    {
        // Unblocked, the new range and value would count as user input and set the view's scale.
        QSignalBlocker block(spinboxZoom);
        spinboxZoom->setRange(1, 2000);
        spinboxZoom->setValue(100);
    }
    {
        QSignalBlocker block(sliderZoom);
        sliderZoom->setMinimum(0);
        // Float rounding can put the end slightly past 400; taking off a thousandth keeps ceil
        // from turning that into 401.
        sliderZoom->setMaximum(int(std::ceil(SliderFromScale(20.0f) - 1e-3f)));
    }
    Viewport* viewport = GetViewport();
    if (viewport) {
        std::weak_ptr<int> alive = mAlive;
        mpRegisteredViewport = viewport;
        mChangedRegistration = viewport->AddChangedCallback(
            thread(),
            [this, alive]() {
                if (!alive.expired())
                    OnViewChanged();
            },
            true);
        mResizedRegistration = viewport->AddResizedCallback(
            thread(),
            [this, alive]() {
                if (!alive.expired())
                    OnViewResized();
            },
            true);
    }
    mpNavigatorWidget->SetPainter(mpPainter);
    if (Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr) {
        std::weak_ptr<int> alive = mAlive;
        QTimer* timer = mpThumbnailTimer;
        PainterInterface* painter = mpPainter;
        canvas->GetImage()->AddChangedCallback(
            thread(),
            [alive, timer, painter](const BoundingBox<int>&) {
                // The order of the tests matters: the timer is the panel's child, so its pointer
                // may be used only while the panel lives. A timer already running will cover this
                // change too.
                if (alive.expired() || timer->isActive())
                    return;
                // During a stroke the canvas changes every pass; its end rebuilds the thumbnail once.
                ToolManager* tools = painter->GetToolManager();
                // Loaded once into a local, so the null test and IsDrawing see the same brush even
                // if the selection changes in between.
                Brush* brush = tools ? tools->mSelectedBrush.load() : nullptr;
                if (brush && brush->IsDrawing())
                    return;
                // A layer being placed changes the canvas with every move; the thumbnail waits for the end.
                if (auto* overlay = qobject_cast<TransformOverlay*>(transform_overlay());
                    overlay && overlay->isVisible())
                    return;
                timer->start();
            },
            false);
    }
    if (ToolManager* tools = mpPainter ? mpPainter->GetToolManager() : nullptr) {
        std::weak_ptr<int> alive = mAlive;
        NavigatorWidget* navigator = mpNavigatorWidget;
        // Runs in the painter thread; the refresh job runs there at once.
        tools->AddStrokeFinishedCallback(
            kAnyThread,
            [alive, navigator](ToolId::Enum) {
                if (!alive.expired())
                    navigator->UpdateCanvasThumbnail();
            },
            false);
    }
    connect(mpNavigatorWidget, &NavigatorWidget::Moved, this, &PanelNavigator::MoveViewport);
    connect(mpNavigatorWidget, &NavigatorWidget::Scaled, this, &PanelNavigator::ScaleViewport);
    // Closes the move that MoveViewport opened; without an open move there is nothing to end.
    connect(mpNavigatorWidget, &NavigatorWidget::MovingFinished, this, [this]() {
        if (Viewport* v = GetViewport())
            if (v->IsMoving())
                v->MovingEnd();
    });
    UpdateCanvasRect();
}

// The thumbnail widget gets a copy of the canvas size, so this must run again when the canvas
// changes size.
void PanelNavigator::UpdateCanvasRect()
{
    Canvas* canvas = mpPainter ? mpPainter->GetCanvas() : nullptr;
    if (mpNavigatorWidget && canvas)
        mpNavigatorWidget->SetCanvasRect(QRect(0, 0, canvas->GetWidth(), canvas->GetHeight()));
}

void PanelNavigator::UpdateCanvasThumbnail()
{
    if (mpNavigatorWidget)
        mpNavigatorWidget->UpdateCanvasThumbnail();
}

void PanelNavigator::OnDpiChanged(int)
{
    UpdateLayout(true);
}

// The drag arrives as two canvas points, while the viewport is moved by view points, so both go
// through the forward matrix. At scale 2 without rotation or offset, a drag from 10,10 to 15,10
// becomes one from 20,20 to 30,20.
void PanelNavigator::MoveViewport(int x, int y, int previous_x, int previous_y)
{
    Viewport* viewport = GetViewport();
    if (!viewport)
        return;
    // The first step of a drag opens the move, and later steps continue it until MovingFinished.
    if (!viewport->IsMoving())
        viewport->MovingStart();
    // Copied once, so that both points are mapped by the same view, the one before Move changes
    // it.
    const AffineTransformMapper::Matrix m = viewport->GetMapper().forward;
    double nx, ny, px, py;
    m.Map(x, y, &nx, &ny);
    m.Map(previous_x, previous_y, &px, &py);
    viewport->Move(int(float(px)), int(float(py)), int(float(nx)), int(float(ny)));
}

void PanelNavigator::ScaleViewport(float steps)
{
    if (Viewport* v = GetViewport())
        v->AddScale(int(steps));
}

void PanelNavigator::OnViewChanged()
{
    Viewport* viewport = GetViewport();
    if (!viewport)
        return;
    const AffineTransformMapper mapper = viewport->GetMapper();
    const float s = float(mapper.scale_x);
    const int percent = int(std::round(100.0f * s));
    const int position = int(std::round(SliderFromScale(s)));
    if (sliderZoom->value() != position) {
        // Scale 1 rounds to position 239, which itself stands for about 1.0055. With signals on,
        // merely showing 100% would push the view to that scale.
        QSignalBlocker block(sliderZoom);
        sliderZoom->setValue(position);
    }
    if (spinboxZoom->value() != percent) {
        QSignalBlocker block(spinboxZoom);
        spinboxZoom->setValue(percent);
    }
    const float angle = normalize_angle(float(mapper.angle));
    if (float(sliderRotationAngle->value()) != angle) {
        QSignalBlocker block(sliderRotationAngle);
        // Cut toward zero, so 12.7 degrees show as 12. The view keeps its fraction, since the
        // blocked signal does not send the 12 back.
        sliderRotationAngle->setValue(int(angle));
    }
    if (float(spinboxRotationAngle->value()) != angle) {
        QSignalBlocker block(spinboxRotationAngle);
        spinboxRotationAngle->setValue(int(angle));
    }
    // One flipped axis gives a mirror image; two flips multiply to a positive number and amount to
    // a half turn.
    const bool mirrored = mapper.flip_x * mapper.flip_y < 0.0;
    // toggle() emits toggled but not clicked, and Flip hangs on clicked alone, so no signal
    // blocker is needed.
    if (buttonFlip->isChecked() != mirrored)
        buttonFlip->toggle();
    const AffineTransformMapper::Matrix& f = mapper.forward;
    // The affine matrix in Qt's order: the last column is 0, 0, 1 and the last row holds the
    // translation.
    mpNavigatorWidget->SetTransform(QTransform(f.m11, f.m12, 0, f.m21, f.m22, 0, f.dx, f.dy, 1));
}

void PanelNavigator::OnViewResized()
{
    Viewport* viewport = GetViewport();
    if (viewport)
        mpNavigatorWidget->SetViewportRect(QRectF(0, 0, viewport->GetViewWidth(), viewport->GetViewHeight()));
}

// Below the width limit the sliders disappear and the spin boxes widen and show a value bar; from
// the limit up it is the other way round. With a DPI scale of one, a width of 183 is narrow and
// 184 is wide.
void PanelNavigator::UpdateLayout(bool force)
{
    if (width() <= 0 || height() <= 0)
        return;
    const int threshold = std::max(1, DpiManager::Scale(184));
    if (width() < threshold) {
        // Each resize ends up here, so an unchanged mode returns early unless the caller forces
        // the calls.
        if (mLayoutMode == 1 && !force)
            return;
        mLayoutMode = 1;
        sliderZoom->hide();
        sliderRotationAngle->hide();
        spinboxZoom->SetHorizontalPolicyMinimumExpanding();
        spinboxRotationAngle->SetHorizontalPolicyMinimumExpanding();
        spinboxZoom->SetValueBarEnabled(true);
        spinboxRotationAngle->SetValueBarEnabled(true);
    } else {
        if (mLayoutMode == 2 && !force)
            return;
        mLayoutMode = 2;
        sliderZoom->show();
        sliderRotationAngle->show();
        spinboxZoom->SetHorizontalPolicyFixed();
        spinboxRotationAngle->SetHorizontalPolicyFixed();
        spinboxZoom->SetValueBarEnabled(false);
        spinboxRotationAngle->SetValueBarEnabled(false);
    }
}

void PanelNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayout(false);
}

// Buttons are looked up by object name among the panel's children. A row whose button or action is
// not found keeps its present tooltip. Call it again after shortcuts change, because the hint is
// copied into the text.
void PanelNavigator::UpdateTooltips()
{
    for (const ButtonRow& row : kButtons) {
        auto* button = findChild<QPushButton*>(QLatin1String(row.name));
        const KeyboardActionManager::ActionPtr action =
            KeyboardActionManager::Instance().GetAction(QLatin1String(row.action));
        if (button && action)
            button->setToolTip(tr(row.tooltip) + QLatin1Char(' ') + action->GetShortcutHint());
    }
}

// Needs a dock title bar with a menu around the panel; without one it does nothing and can be
// called again later.
void PanelNavigator::AddTitleBarAction()
{
    TitlebarWidget* titlebar = TitlebarWidget::OfDockAround(this);
    if (!titlebar || !titlebar->GetMenu())
        return;
    const auto action =
        KeyboardActionManager::Instance().GetAction(QStringLiteral("menuView_greyscale_view"));
    // A null action stays null through the cast, and an action of another type becomes null, so
    // one test below covers both.
    auto* menuAction = dynamic_cast<KeyboardActionMenu*>(action.get());
    QAction* greyscale = menuAction ? menuAction->GetAction() : nullptr;
    // The menu shows the existing QAction itself, so its state is shared with the other places
    // that show it, and addAction does not take ownership. The contains test makes a repeated call
    // harmless.
    if (greyscale && !titlebar->GetMenu()->actions().contains(greyscale))
        titlebar->GetMenu()->addAction(greyscale);
}
