#pragma once

// The canvas's transform overlay: what the tool options read and set (position, size, angle, mirror)
// and the callback after every change of the transformation.
#include "qt/canvas/transform_overlay_interface.h"

// The shape of the next selection.
struct SelectionShapeType {
    enum Type { RECTANGLE = 1, ELLIPSE = 2, POLYGON = 3, FREE_HAND = 4 };
};

// How the next shape joins the selection.
struct SelectionJoinType {
    enum Type { APPEND = 0, SUBTRACT = 1, NEW = 2 };
};
