#pragma once

#include <QBoxLayout>
#include <QMenu>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class WidgetSettings;

// The small floating tool bar over the canvas: a header with a move handle and a menu button, a row or
// column of action buttons and a size grip. Dragged by its handle inside a boundary widget, it turns
// vertical near the left and right edges and horizontal near the top and bottom. Its place, orientation
// and shown buttons are remembered in its widget-state entry ("ToolBar").
class ToolBar : public QWidget {
    Q_OBJECT
public:
    ToolBar(QWidget* parent, QWidget* boundary);
    ~ToolBar() override;

    // Appends a button of the group; fn runs at the press.
    void Add(const QString& icon, const QString& group, const QString& name, const std::function<void()>& fn);
    // After the last Add and the entry's load: drops the load-time handlers and applies the stored keys.
    void Reload();

    QBoxLayout::Direction GetDirection() const { return mMainLayout->direction(); }
    int GetVisibleButtonCount() const { return mVisibleButtonCount; }
    QMenu* GetMenu() const { return mMenu; }
    QPushButton* GetMoveButton() const { return mButtonMove; }
    QPushButton* GetMenuButton() const { return mButtonMenu; }
    QBoxLayout* GetActionsLayout() const { return mActionsLayout; }
    // Moves the top-left corner by the offset (tool bar coordinates), kept inside the boundary.
    void MoveTo(const QPoint& offset);
    void SetDirection(QBoxLayout::Direction direction);

signals:
    void VisibilityChanged(bool visible);

public slots:
    void setVisible(bool visible) override;
    void OnBoundaryWidgetResized(QSize size);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateSizes();
    void UpdateGroupSpacers();
    void LoadSettings();
    void SaveSettings();
    std::shared_ptr<WidgetSettings> Entry() const;
    void OnMenuButtonPressed();

    QVBoxLayout* mMainLayout;
    QHBoxLayout* mButtonsLayout;
    QPushButton* mButtonMove;
    QSpacerItem* mHeaderSpacer;
    QPushButton* mButtonMenu;
    QVBoxLayout* mActionsLayout;
    QWidget* mBoundaryWidget;
    QMenu* mMenu;
    QPoint mPressPosition;
    bool mVisibleRequested = true;
    bool mMenuJustClosed = false;
    int mVisibleButtonCount = 0;
    int mButtonMinimumSize = 24;
    int mButtonMaximumSize = 48;
    int mThickness = 48;
    std::map<QString, QMenu*> mGroupMenus;
    std::vector<QMetaObject::Connection> mToggledConnections;
};
