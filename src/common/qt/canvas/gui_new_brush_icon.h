#pragma once

#include "core/named_mutex.h"
#include "painter/new_brush_capture_interface.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <memory>

class Canvas;
class ImageOneFrameVorle;
class PainterQtInterface;
class QLineEdit;
class QPushButton;
class QWidget;

// The canvas view's capture for a new brush's icon: while on, the painter paints into a 256 x 256
// canvas of its own, shown centred in the view, and a row with a name field, "Save" and "Cancel" sits at
// the view's top-left corner. The painter switches it (SetActive, painter thread); the view reports its
// size and presses; the name goes out through SaveRequested. The flag and the offset are read across
// threads and are atomics; every change of the capture picture runs in the painter thread.
class GuiNewBrushIcon : public QObject, public NewBrushCaptureInterface {
    Q_OBJECT
public:
    static constexpr int kSide = 256;

    GuiNewBrushIcon(QWidget* view, PainterQtInterface* painter);
    ~GuiNewBrushIcon() override;

    // NewBrushCaptureInterface, for the painter.
    bool IsActive() const override { return mActive.load(); }
    void SetActive(bool active) override;
    Canvas* GetCaptureCanvas() override;
    ImageOneFrame* GetCaptureFrame() override;
    void ClearCapture() override;

    Canvas* GetCanvas() { return GetCaptureCanvas(); }
    ImageOneFrameVorle* GetFrameImage() { return mFrameImage.get(); }
    // The capture canvas's top-left corner in the view, in view pixels.
    QPointF GetOffset() const;
    // A view position on the capture canvas: no scaling, only the offset.
    QPointF MapFromView(const QPointF& view) const;

    // GUI thread: the view's new size, and a press there (true: used by a fill area).
    void SetViewSize(int width, int height);
    bool PointerPress(const QPoint& position);
    void SetFillAreas(const QRect& white, const QRect& black);

    // Painter thread: a copy of the drawn picture, and the capture emptied to black for the next one
    // (only once the picture is kept: a failed save must leave the drawing for a retry).
    QImage CopyCapturePicture();
    void ResetCapture();

    // What the view shows of the capture: the last copy taken in the painter thread. The view asks for a
    // fresh copy each time it paints, so that the drawing follows within a frame.
    QImage GetShownPicture() const;
    void RefreshShownPicture();

    // After a save that failed: the same drawing may be saved again.
    void AllowSaveAgain();

    QWidget* GetControls() const { return mControls; }
    QLineEdit* GetNameEdit() const { return mNameEdit; }
    QPushButton* GetSaveButton() const { return mSaveButton; }

signals:
    void SaveRequested(QString name);

public slots:
    void Save();
    void Cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillCapture(unsigned char grey);

    PainterQtInterface* mPainter;
    std::atomic<uint64_t> mOffset{0};
    std::atomic<bool> mActive{false};
    QRect mWhiteFillRect;
    QRect mBlackFillRect;
    std::unique_ptr<Canvas> mCanvas;
    std::unique_ptr<ImageOneFrameVorle> mFrameImage;
    QWidget* mControls = nullptr;
    QPushButton* mSaveButton = nullptr;
    QPushButton* mCancelButton = nullptr;
    QLineEdit* mNameEdit = nullptr;
    mutable NamedMutex mShownMutex{QStringLiteral("GuiNewBrushIcon_shown_mutex")};
    QImage mShownPicture;
    std::atomic<bool> mShownRequested{false};
    // The first click into the name field selects it whole; one flag for every capture of the program.
    static bool sSelectOnRelease;
};
