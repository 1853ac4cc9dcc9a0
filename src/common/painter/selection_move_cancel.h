#pragma once
// What giving up a selection move does to the document; called in the GUI thread when the move's overlay
// is cancelled or dropped.

#include <functional>

class Action;
class Painter;

// The returned function closes the history's open group at once, so that nothing later joins it, and then,
// in the painter thread, undoes the cut (the history entry cutEntry, null when nothing was cut) only while
// it is still the current step, shows the layer layerId again when nothing was cut, and derives the tools'
// state. cutEntry is only compared: it may be gone by then. A painter already gone or stopped takes nothing.
std::function<void()> selection_move_cancel(Painter* painter, const Action* cutEntry, int layerId);
