#pragma once

#include "core/affine_transform_mapper.h"

#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QVector>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QTransform;

// The two pens of a dashed outline: a solid one under a dashed one, both cosmetic 1-pixel lines.
class OutlinePens {
public:
    OutlinePens(const QColor& solid, const QColor& dash);
    void Draw(QPainter* painter, const QPainterPath& path) const;
    // White under black: the committed selection.
    static const OutlinePens& ForSelection();
    // White under red: shapes being drawn and selections being transformed.
    static const OutlinePens& ForShape();

private:
    QPen mSolid;
    QPen mDash;
};

// A selection shape the user draws: gets the pointer in canvas coordinates, builds its path and ends by
// calling finish or cancel, inside which its owner deletes it (so it touches nothing afterwards).
class SelectionShapeInterface {
public:
    SelectionShapeInterface(const std::function<void()>& finish, const std::function<void()>& cancel,
                            int kind);
    virtual ~SelectionShapeInterface();

    virtual void MouseMove(QMouseEvent* event, const QPointF& p) = 0;
    virtual void MousePress(QMouseEvent* event, const QPointF& p) = 0;
    virtual void MouseRelease(QMouseEvent* event, const QPointF& p) = 0;
    virtual void Paint(QPaintEvent* event, QPainter* painter) = 0;
    virtual bool KeyPress(QKeyEvent* event) = 0;
    virtual bool KeyRelease(QKeyEvent*) { return false; }
    virtual bool GetCursor(int*, QTransform*) { return false; }
    void SetMappers(const AffineTransformMapper& canvasToView, const AffineTransformMapper& viewToCanvas);

    void Finish();
    void Cancel();
    int GetKind() const { return mKind; }
    const QPainterPath& GetPath() const { return mPath; }

protected:
    // Esc cancels, Return and Enter finish: true for those keys.
    bool FinishOrCancelOnKey(QKeyEvent* event);
    void DrawKeyPoints(QPainter* painter, const QVector<QPointF>& points, int count, int highlighted) const;

    std::function<void()> mFinish;
    std::function<void()> mCancel;
    QPainterPath mPath;
    int mKind;
    AffineTransformMapper mCanvasToView;
    AffineTransformMapper mViewToCanvas;
    QPixmap mKeyPixmap;
    QPixmap mKeyPixmapLight;
};

class SelectionShapeRectangle : public SelectionShapeInterface {
public:
    SelectionShapeRectangle(const std::function<void()>& finish, const std::function<void()>& cancel,
                            int kind = 1);
    void MouseMove(QMouseEvent* event, const QPointF& p) override;
    void MousePress(QMouseEvent* event, const QPointF& p) override;
    void MouseRelease(QMouseEvent* event, const QPointF& p) override;
    void Paint(QPaintEvent* event, QPainter* painter) override;
    bool KeyPress(QKeyEvent* event) override;

protected:
    QPointF mStart;
    QPointF mCurrent;
};

class SelectionShapeEllipse : public SelectionShapeRectangle {
public:
    SelectionShapeEllipse(const std::function<void()>& finish, const std::function<void()>& cancel);
    void MouseMove(QMouseEvent* event, const QPointF& p) override;
    void Paint(QPaintEvent* event, QPainter* painter) override;
};

class SelectionShapePolygon : public SelectionShapeInterface {
public:
    SelectionShapePolygon(const std::function<void()>& finish, const std::function<void()>& cancel);
    void MouseMove(QMouseEvent* event, const QPointF& p) override;
    void MousePress(QMouseEvent* event, const QPointF& p) override;
    void MouseRelease(QMouseEvent* event, const QPointF& p) override;
    void Paint(QPaintEvent* event, QPainter* painter) override;
    bool KeyPress(QKeyEvent* event) override;
    int GetVertexCount() const { return mCount; }

private:
    QPointF mFirst;
    QPointF mLast;
    QPointF mPointer;
    bool mClosing = false;
    int mCount = 0;
    float mCloseDistance = 4.0f;
    QVector<QPointF> mVertices;
};

class SelectionShapeFree : public SelectionShapeInterface {
public:
    SelectionShapeFree(const std::function<void()>& finish, const std::function<void()>& cancel);
    void MouseMove(QMouseEvent* event, const QPointF& p) override;
    void MousePress(QMouseEvent* event, const QPointF& p) override;
    void MouseRelease(QMouseEvent* event, const QPointF& p) override;
    void Paint(QPaintEvent* event, QPainter* painter) override;
    bool KeyPress(QKeyEvent* event) override;

private:
    QPointF mLastSample;
};

// A finished polygon whose vertices can still be dragged: a press away from every vertex or Return
// accepts it, Esc drops it. The polygon is closed (its last point repeats the first).
class SelectionShapePolygonTransform : public SelectionShapeInterface {
public:
    SelectionShapePolygonTransform(const std::function<void()>& finish, const std::function<void()>& cancel,
                                   const QPolygonF& polygon);
    void MouseMove(QMouseEvent* event, const QPointF& p) override;
    void MousePress(QMouseEvent* event, const QPointF& p) override;
    void MouseRelease(QMouseEvent*, const QPointF&) override {}
    void Paint(QPaintEvent* event, QPainter* painter) override;
    bool KeyPress(QKeyEvent* event) override;
    bool GetCursor(int* cursorId, QTransform* cursorTransform) override;
    // The vertex nearest to the canvas point within the grab distance (view pixels), or -1.
    int FindVertexAt(const QPolygonF& polygon, const QPointF& p) const;
    const QPolygonF& GetPolygon() const { return mPolygon; }
    int GetActiveVertex() const { return mActiveVertex; }

private:
    int mActiveVertex = -1;
    QPolygonF mPolygon;
    QPointF mLastPointer;
    float mGrabDistance = 12.0f;
    int mCursorId = 0;
};

// Stands in the overlay's shape slot while a finished rectangle or ellipse waits in its transform
// overlay: finishing it confirms that overlay, cancelling it cancels it.
class SelectionShapeEllipseRectTrans : public SelectionShapeInterface {
public:
    SelectionShapeEllipseRectTrans(const std::function<void()>& finish, const std::function<void()>& cancel);
    void MouseMove(QMouseEvent*, const QPointF&) override {}
    void MousePress(QMouseEvent*, const QPointF&) override {}
    void MouseRelease(QMouseEvent*, const QPointF&) override {}
    void Paint(QPaintEvent*, QPainter*) override {}
    bool KeyPress(QKeyEvent* event) override;
};
