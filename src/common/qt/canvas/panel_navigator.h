#pragma once

#include "core/callbacks.h"

#include <QWidget>

#include <memory>

class NavigatorWidget;
class PainterInterface;
class QPushButton;
class QSlider;
class QTimer;
class Spinbox;
class Viewport;

// The curve between zoom-slider positions and view scales: close to logarithmic once set up, the
// identity before.
struct ZoomSliderMapping {
    float power = 1.0f;
    float inversePower = 1.0f;
    float factor = 1.0f;
    float inverseFactor = 1.0f;
    float valueShift = 0.0f;
    float scaleShift = 0.0f;
    float positionOffset = 0.0f;

    // The working curve: scales 0.01 to 20 over 400 positions.
    void SetUp();
    float ScaleFromSlider(float position) const;
    float SliderFromScale(float scale) const;
};

// The navigator dock's content: the canvas thumbnail with the visible area, a zoom row and a rotation
// row. Every control is one view operation, and every view change flows back into the controls without
// firing them again.
class PanelNavigator : public QWidget {
    Q_OBJECT

public:
    explicit PanelNavigator(QWidget* parent = nullptr);
    ~PanelNavigator() override;

    QSize sizeHint() const override { return QSize(50, 300); }

    // The painter must outlive the panel's registrations; the panel removes them when destroyed.
    void SetPainter(PainterInterface* painter);
    // Drops the painter while it still lives (before its thread stops): the view registrations go, and
    // nothing of the panel reaches the painter afterwards.
    void ReleasePainter();
    // Puts the main window's greyscale view into the dock's title-bar menu.
    void AddTitleBarAction();
    void PainterInitializationFinished();
    void UpdateCanvasRect();
    // The buttons' tooltips name the current shortcuts of their keyboard actions.
    void UpdateTooltips();
    void UpdateLayout(bool force);
    // On a short screen the thumbnail gives up most of its least height, so that the lists below keep
    // their rows; its zoom and rotation rows stay whole.
    void SetCompact(bool compact);

    float ScaleFromSlider(float position) const { return mZoomMapping.ScaleFromSlider(position); }
    float SliderFromScale(float scale) const { return mZoomMapping.SliderFromScale(scale); }
    NavigatorWidget* GetNavigatorWidget() const { return mpNavigatorWidget; }
    int GetLayoutMode() const { return mLayoutMode; }
    bool IsCompact() const { return mCompact; }

    QPushButton* buttonZoomIn = nullptr;
    QPushButton* buttonZoomOut = nullptr;
    QPushButton* buttonZoomReset = nullptr;
    QPushButton* buttonZoomToFit = nullptr;
    QSlider* sliderZoom = nullptr;
    Spinbox* spinboxZoom = nullptr;
    QPushButton* buttonRotationAngleDec = nullptr;
    QPushButton* buttonRotationAngleInc = nullptr;
    QPushButton* buttonRotationAngleReset = nullptr;
    QPushButton* buttonFlip = nullptr;
    QSlider* sliderRotationAngle = nullptr;
    Spinbox* spinboxRotationAngle = nullptr;

public slots:
    void UpdateCanvasThumbnail();
    void OnDpiChanged(int dpi);
    void MoveViewport(int x, int y, int previous_x, int previous_y);
    void ScaleViewport(float steps);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Viewport* GetViewport() const;
    void OnViewChanged();
    void OnViewResized();

    PainterInterface* mpPainter = nullptr;
    ZoomSliderMapping mZoomMapping;
    NavigatorWidget* mpNavigatorWidget = nullptr;
    int mLayoutMode = 2;
    bool mCompact = false;
    QTimer* mpThumbnailTimer = nullptr;
    Viewport* mpRegisteredViewport = nullptr;
    Callbacks_Impl<CALLBACKS_THREADED>::CallbackWeakPtr mChangedRegistration;
    Callbacks_Impl<CALLBACKS_THREADED>::CallbackWeakPtr mResizedRegistration;
    std::shared_ptr<int> mAlive;
};
