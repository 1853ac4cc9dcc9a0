#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

// The title bar every dock shows in place of the toolkit's: collapse button, title, layout switch button
// and menu button in one row. The look comes from the application style sheet (class and object names).
class TitlebarWidget : public QWidget {
    Q_OBJECT
public:
    // Made as a child of the dock; the first title is the dock's window title.
    explicit TitlebarWidget(QWidget* parent);
    ~TitlebarWidget() override;

    void SetTitle(const QString& title);
    QString GetTitle() const { return mTitle; }
    void SetContentsMargins(int left, int top, int right, int bottom);

    QPushButton* GetCollapseButton() const { return mCollapseButton; }
    QPushButton* GetSwitchButton() const { return mSwitchButton; }
    QPushButton* GetMenuButton() const { return mMenuButton; }
    QLabel* GetTitleLabel() const { return mTitleLabel; }
    QMenu* GetMenu() const { return mMenu; }
    // The title bar of the dock that holds the widget (also through a scroll area); null when none.
    static TitlebarWidget* OfDockAround(QWidget* widget);

signals:
    void SwitchLayoutClicked();

public slots:
    void HideSwitchButton(bool hide);
    void HideCollapseButton(bool hide);
    void ButtonSwitchClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnMenuButtonPressed(QWidget* owner);
    // The style's title-bar glyphs drawn in the title's text colour, so that they show on any background.
    void UpdateGlyphs();

    QPushButton* mSwitchButton;
    QHBoxLayout* mLayout;
    QMenu* mMenu;
    QLabel* mTitleLabel;
    QPushButton* mCollapseButton;
    QPushButton* mMenuButton;
    QString mTitle;
    bool mMenuPopulated = false;
    QElapsedTimer mMenuHideTimer;
    bool mMenuHideTimerStarted = false;
};
