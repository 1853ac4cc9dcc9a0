/*
 * Keeps a picture that the painter draws a new brush's icon into, and lets the user save it under
 * a name. For display, a copy is made in the painter thread, stored under a mutex and handed out
 * by GetShownPicture. SetActive starts and ends a capture. Save turns its button off and sends the
 * name out; AllowSaveAgain or the next SetActive(true) turns the button on again.
 */
#include "qt/canvas/gui_new_brush_icon.h"

#include "core/exec_in_thread.h"
#include "core/user_messages.h"
#include "model/frames/image_one_frame_vorle.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/layers/canvas.h"
#include "model/painter_interface.h"
#include "qt/widgets/cursors.h"
#include "view/viewport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cstring>

bool GuiNewBrushIcon::sSelectOnRelease = false;

namespace {

// Both floats travel in one 64-bit value, x in the high half and y in the low, so a single atomic
// store or load moves the pair and no reader gets the x of one view size with the y of another.
uint64_t new_brush_icon_pack(float x, float y)
{
    uint32_t a = 0, b = 0;
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, &y, sizeof b);
    return (uint64_t(a) << 32) | b;
}

QPointF new_brush_icon_unpack(uint64_t packed)
{
    const uint32_t a = uint32_t(packed >> 32), b = uint32_t(packed & 0xFFFFFFFFu);
    float x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return QPointF(x, y);
}

} // namespace

GuiNewBrushIcon::GuiNewBrushIcon(QWidget* view, PainterQtInterface* painter)
    : QObject(view), mPainter(painter)
{
    mCanvas = std::make_unique<Canvas>(float(kSide), float(kSide), QString());
    mCanvas->GetImage()->Fill(ColorAPremul(0, 0, 0, 255));
    mFrameImage = std::make_unique<ImageOneFrameVorle>(kSide, kSide, nullptr);

    mSaveButton = new QPushButton(QCoreApplication::translate("GuiNewBrushIcon", "Save"), view);
    mCancelButton = new QPushButton(QCoreApplication::translate("GuiNewBrushIcon", "Cancel"), view);
    connect(mSaveButton, &QPushButton::clicked, this, [this](bool) { Save(); });
    connect(mCancelButton, &QPushButton::clicked, this, [this](bool) { Cancel(); });
    mNameEdit = new QLineEdit(QStringLiteral("brush name"), view);
    mNameEdit->setAutoFillBackground(false);
    QPalette palette = mNameEdit->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QColor(255, 0, 0, 255));
    mNameEdit->setPalette(palette);
    mNameEdit->installEventFilter(this);
    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(mNameEdit);
    layout->addWidget(mSaveButton);
    layout->addWidget(mCancelButton);
    mControls = new QWidget(view);
    mControls->setObjectName(QStringLiteral("mpNewBrushControls"));
    // setLayout makes mControls the parent of the field and both buttons, so showing or hiding
    // this one widget covers the whole row.
    mControls->setLayout(layout);
    mControls->hide();
    // Shown under the pointer, the name field and buttons have the plain arrow.
    CursorManager::Instance().ApplyUnderMouse(CursorId::BASIC, mControls, QTransform());
}

GuiNewBrushIcon::~GuiNewBrushIcon() = default;

Canvas* GuiNewBrushIcon::GetCaptureCanvas()
{
    return mCanvas.get();
}

ImageOneFrame* GuiNewBrushIcon::GetCaptureFrame()
{
    return mFrameImage.get();
}

void GuiNewBrushIcon::SetActive(bool active)
{
    mActive.store(active);
    if (active) {
        Image* image = mCanvas->GetImage();
        image->Fill(image->GetFillColor());
        image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
    }
    // The widgets may be gone with the view when the queued work runs; the guarded pointers then
    // read as null and the step is skipped.
    QPointer<QWidget> controls(mControls);
    QPointer<QPushButton> save(mSaveButton);
    exec_in_thread(
        QCoreApplication::instance()->thread(),
        [controls, save, active] {
            // Save leaves the button disabled after a capture that was kept; a new capture must
            // start with it usable.
            if (save && active)
                save->setEnabled(true);
            if (controls)
                controls->setVisible(active);
        },
        true, "");
}

void GuiNewBrushIcon::FillCapture(unsigned char grey)
{
    Image* image = mCanvas->GetImage();
    image->Fill(ColorAPremul(grey, grey, grey, 255));
    image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
}

void GuiNewBrushIcon::ClearCapture()
{
    Image* image = mCanvas->GetImage();
    image->Fill(image->GetFillColor());
    image->NotifyChanged(BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
}

QPointF GuiNewBrushIcon::GetOffset() const
{
    return new_brush_icon_unpack(mOffset.load());
}

QPointF GuiNewBrushIcon::MapFromView(const QPointF& view) const
{
    return view - GetOffset();
}

void GuiNewBrushIcon::SetViewSize(int width, int height)
{
    // A view of 800 x 600 gives (800 - 256) / 2 = 272 and (600 - 256) / 2 = 172. A view smaller
    // than the capture gives a negative offset: a width of 200 gives -28.
    const float x = float(width - mCanvas->GetImage()->GetWidth()) * 0.5f;
    const float y = float(height - mCanvas->GetImage()->GetHeight()) * 0.5f;
    mOffset.store(new_brush_icon_pack(x, y));
}

void GuiNewBrushIcon::SetFillAreas(const QRect& white, const QRect& black)
{
    mWhiteFillRect = white;
    mBlackFillRect = black;
}

bool GuiNewBrushIcon::PointerPress(const QPoint& position)
{
    // White is tested first and wins where the two areas overlap. A press in neither returns false
    // and changes nothing.
    unsigned char grey = 0;
    if (mWhiteFillRect.contains(position))
        grey = 255;
    else if (!mBlackFillRect.contains(position))
        return false;
    // The painter may be drawing into the capture: the fill runs there.
    if (mPainter)
        mPainter->ExecuteInPainterThread([this, grey] { FillCapture(grey); }, "");
    return true;
}

QImage GuiNewBrushIcon::CopyCapturePicture()
{
    Image* image = mCanvas->GetImage();
    return image_to_qimage(*image, BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1));
}

void GuiNewBrushIcon::ResetCapture()
{
    FillCapture(0);
}

QImage GuiNewBrushIcon::GetShownPicture() const
{
    mShownMutex.lock();
    // QImage shares its pixels by reference count, so the lock covers only a cheap handle copy,
    // and the returned picture stays valid when mShownPicture is replaced.
    QImage copy = mShownPicture;
    mShownMutex.unlock();
    return copy;
}

void GuiNewBrushIcon::RefreshShownPicture()
{
    // One copy under way at a time, however often the view paints.
    if (!mPainter || mShownRequested.exchange(true))
        return;
    mPainter->ExecuteInPainterThread(
        [this] {
            // The conversion runs before the lock is taken, so a view painting meanwhile waits
            // only for the assignment. The request flag is cleared last, once the new picture can
            // be read.
            QImage picture = CopyCapturePicture();
            mShownMutex.lock();
            mShownPicture = picture;
            mShownMutex.unlock();
            mShownRequested.store(false);
        },
        "");
}

void GuiNewBrushIcon::Save()
{
    // Only while capturing, and once per capture: a second press would reach a canvas that is
    // already the document's again.
    if (!IsActive() || !mSaveButton->isEnabled())
        return;
    const QString name = mNameEdit->text();
    if (name.isEmpty()) {
        show_warning(QCoreApplication::translate("GuiNewBrushIcon", "Please fill out the brush name."));
        return;
    }
    // The button goes off before the signal: a directly connected receiver that fails at once can
    // call AllowSaveAgain and the button stays on.
    mSaveButton->setEnabled(false);
    emit SaveRequested(name);
    if (mPainter) {
        PainterQtInterface* painter = mPainter;
        mPainter->ExecuteInPainterThread(
            [painter] {
                if (Viewport* viewport = painter->GetViewport())
                    viewport->FitToWindow();
            },
            "");
    }
}

void GuiNewBrushIcon::AllowSaveAgain()
{
    if (IsActive())
        mSaveButton->setEnabled(true);
}

void GuiNewBrushIcon::Cancel()
{
    if (!mPainter)
        return;
    mPainter->SetIsDrawingBrushIcon(false);
    if (Viewport* viewport = mPainter->GetViewport())
        viewport->FitToWindow();
}

bool GuiNewBrushIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mNameEdit)
        return false;
    // QLineEdit moves its cursor on the press, which would undo a selection made when focus
    // arrives. So focus only arms the flag and the release selects the text; later clicks without
    // a new focus place the cursor as usual.
    if (event->type() == QEvent::FocusIn) {
        sSelectOnRelease = true;
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (sSelectOnRelease) {
            sSelectOnRelease = false;
            mNameEdit->selectAll();
        }
        return QObject::eventFilter(watched, event);
    }
    return false;
}
