#pragma once
// What giving up a selection move does to the document; called in the GUI thread when the move's overlay
// is cancelled or dropped.

#include <cstdint>
#include <functional>

class Painter;

// The returned function closes the history's open group at once, so that nothing later joins it, and then,
// in the painter thread, undoes the cut (the history entry of serial number cutEntry, 0 when nothing was
// cut) only while it is still the current step and puts back the redo steps set aside for the move, shows the
// layer layerId again when nothing was cut, and derives the tools' state. The entry may be gone by then. A
// painter already gone or stopped takes nothing.
std::function<void()> selection_move_cancel(Painter* painter, std::uint64_t cutEntry, int layerId);
