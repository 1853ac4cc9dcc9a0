#pragma once

class PainterQtInterface;
class QImage;

// Holds the painter's main loop still for a scope on a thread other than the painter thread, with the
// tools' drawing switched off meanwhile. On the painter thread it does nothing, so code that may run on
// either thread can hold it without pausing the loop that runs it.
class PainterMainLoopLock {
public:
    explicit PainterMainLoopLock(PainterQtInterface* painter);
    ~PainterMainLoopLock();
    PainterMainLoopLock(const PainterMainLoopLock&) = delete;
    PainterMainLoopLock& operator=(const PainterMainLoopLock&) = delete;

private:
    PainterQtInterface* mPainter;
    bool mActive = false;
    bool mSavedDrawingPermission = true;
};

// One process-wide pair of ARGB32 images of the canvas size, reused wherever a temporary full-canvas
// QImage is needed: the inner one of the artwork, the outer one with the safe-boundary margin.
class ScratchImagePair {
public:
    static ScratchImagePair& Instance();

    // Throws std::bad_alloc when an image cannot be made (or a side is not positive).
    void Allocate(int fullWidth, int fullHeight, int margin);
    QImage* GetInnerImage() { return mInner; }
    // The outer image, or the inner one when there is no margin.
    QImage* GetOuterImage() { return mOuter ? mOuter : mInner; }

    ScratchImagePair() = default;
    ~ScratchImagePair();
    ScratchImagePair(const ScratchImagePair&) = delete;
    ScratchImagePair& operator=(const ScratchImagePair&) = delete;

private:
    QImage* mInner = nullptr;
    QImage* mOuter = nullptr;
};
