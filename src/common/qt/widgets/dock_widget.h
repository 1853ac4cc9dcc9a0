#pragma once

#include <QDockWidget>
#include <QPoint>
#include <QPointF>

class QSizeGrip;
class TitlebarWidget;

// The base of every dock panel: a QDockWidget with the program's own title bar whose collapse button
// folds the content up to the title bar, an optional size grip shown while floating, a layout lock, and a
// default size taken when the dock is torn off. The collapse state is remembered in the dock's widget-state
// entry, filed under the dock's object name (which must not change).
class DockWidget : public QDockWidget {
    Q_OBJECT
public:
    DockWidget(const QString& name, const QString& title, QWidget* parent = nullptr,
               Qt::WindowFlags flags = Qt::WindowFlags());
    ~DockWidget() override;

    virtual QSize DefaultSize() const;

    void SetTitlebar(TitlebarWidget* titlebar);
    TitlebarWidget* GetTitlebar() const { return mTitlebar; }
    void SetWidget(QWidget* content, bool sizeGrip);
    QWidget* GetContent() const { return mContent; }
    QWidget* GetPlaceholder() const { return mPlaceholder; }
    QSizeGrip* GetSizeGrip() const { return mSizeGrip; }
    void UpdateSizeGrip();
    void LockLayout();
    void UnlockLayout();
    bool IsLocked() const { return mLocked; }
    // True keeps the dock's states from being written when widget states are saved.
    void DisableStateSaving(bool disable);
    void ResetSavedState();
    // False without content. A request for the state the dock already has changes nothing.
    bool SetCollapsed(bool collapse);
    bool IsExpanded() const { return mExpanded; }
    void ShowContent();
    void ShowPlaceholder();
    Qt::DockWidgetArea GetDockArea() const { return mDockArea; }
    // A floating dock shown lies within the available area of its screen, its title bar too: as large as
    // its content needs but no larger than the area, and moved into it. Run when it shows, when it is
    // torn off and at a change of scale.
    void KeepFloatingOnScreen();

    // Where a dock torn off to a narrower window is held: the grab point keeps its relative place, at
    // least margin pixels inside the left edge and, when the window got narrower, the right edge.
    static QPoint CorrectedPressPosition(int oldWidth, int newWidth, QPointF press, double margin);
    // The dock that holds a panel, directly or through the scroll area a tall panel sits in.
    static QDockWidget* Around(const QWidget* panel);

signals:
    void PanelCollapsed(bool collapsed);
    void TitlebarReset();

public slots:
    void OnLocationChanged(Qt::DockWidgetArea area);
    void OnTitlebarCollapsePressed();
    void OnTitlebarCollapseToggled(bool checked);
    void Undock(bool floating);

protected:
    // The toolkit keeps the point at which a dragged floating dock is held to itself; the dock keeps its
    // own and moves the window by it after the toolkit has.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Collapse();
    void Expand();
    bool InTopOrBottomArea() const;
    void SetCollapseButtonChecked(bool checked);

    TitlebarWidget* mTitlebar = nullptr;
    QWidget* mContent = nullptr;
    QWidget* mPlaceholder;
    QSizeGrip* mSizeGrip = nullptr;
    QDockWidget::DockWidgetFeatures mSavedFeatures =
        QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    Qt::DockWidgetAreas mSavedAllowedAreas = Qt::NoDockWidgetArea;
    Qt::DockWidgetArea mDockArea = Qt::NoDockWidgetArea;
    bool mLocked = false;
    bool mExpanded = true;
    int mSavedHeight = 0;
    int mSavedMinimumHeight = 0;
    int mSavedMaximumHeight = 0;
    bool mCollapsePressed = false;
    QPoint mPressPosition;
    bool mDragAnchorActive = false;
    QPoint mDragAnchor;
};

class DockWidgetLayers : public DockWidget {
    Q_OBJECT
public:
    using DockWidget::DockWidget;
    ~DockWidgetLayers() override;
    QSize DefaultSize() const override;
};

// Its content area is square below the title bar.
class DockWidgetNavigator : public DockWidget {
    Q_OBJECT
public:
    using DockWidget::DockWidget;
    ~DockWidgetNavigator() override;
    QSize DefaultSize() const override;
};

class DockWidgetGradients : public DockWidget {
    Q_OBJECT
public:
    using DockWidget::DockWidget;
    ~DockWidgetGradients() override;
    QSize DefaultSize() const override;
};

class DockWidgetTilt : public DockWidget {
    Q_OBJECT
public:
    using DockWidget::DockWidget;
    ~DockWidgetTilt() override;
    QSize DefaultSize() const override;
};

class DockWidgetBrushEditor : public DockWidget {
    Q_OBJECT
public:
    using DockWidget::DockWidget;
    ~DockWidgetBrushEditor() override;
    QSize DefaultSize() const override;
};
