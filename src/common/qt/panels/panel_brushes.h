#pragma once

#include <QWidget>

struct LayoutOrientation {
    enum Enum { ROW = 0, COLUMN = 1, BLOCK = 2 };
};

// The panel of tool buttons in the tools dock, as far as the dock needs it: its button arrangement and
// the flag that keeps the arrangement while the user holds the dock's title bar.
class PanelBrushes : public QWidget {
    Q_OBJECT
public:
    explicit PanelBrushes(QWidget* parent = nullptr, bool layoutFrozen = false)
        : QWidget(parent), mLayoutFrozen(layoutFrozen)
    {
    }

    int mOrientation = LayoutOrientation::BLOCK;
    bool mLayoutFrozen;
};
