#pragma once

#include <QCheckBox>
#include <QLabel>

// A question mark beside an option: a left click opens a popup with the hint text next to it; a press
// anywhere else closes it.
class HelpHintWidget : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString hint READ hint WRITE setHint)
public:
    explicit HelpHintWidget(QWidget* parent = nullptr);
    ~HelpHintWidget() override;

    QString hint() const;
    void setHint(const QString& text);
    QLabel* GetPopup() const { return mPopup; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* mPopup;
};

// A check box that changes its state the moment a button goes down; the release neither clicks nor
// toggles again.
class CheckboxOnPress : public QCheckBox {
public:
    explicit CheckboxOnPress(const QString& text = QString(), QWidget* parent = nullptr);
    explicit CheckboxOnPress(QWidget* parent);
    ~CheckboxOnPress() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
