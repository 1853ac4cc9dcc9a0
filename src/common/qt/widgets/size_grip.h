#pragma once

#include <QBoxLayout>
#include <QSizeGrip>

#include <memory>

struct DMSizeGripPrivate;

// A size grip that scales its parent by one factor for both sides (the larger one the pointer asks for),
// within the room the parent's own parent offers. Every move is measured from the press.
class DMSizeGrip : public QSizeGrip {
    Q_OBJECT
public:
    explicit DMSizeGrip(QWidget* parent);
    ~DMSizeGrip() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<DMSizeGripPrivate> d;
};

// Lines its items up without stretching them; items that expand along the direction become square.
class DMBoxLayout : public QBoxLayout {
public:
    explicit DMBoxLayout(QBoxLayout::Direction direction, QWidget* parent = nullptr);
    ~DMBoxLayout() override;
    void setGeometry(const QRect& rect) override;
};
