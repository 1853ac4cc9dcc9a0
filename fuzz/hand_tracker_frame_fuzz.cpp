// One text frame of the hand tracker read from arbitrary bytes.
#include "fuzz_support.h"

#include "input/hand_tracker_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    static HandTracker::Frame frame;
    HandTracker::ReadFrame(QString::fromUtf8(reinterpret_cast<const char*>(data), int(size)), frame);
    return 0;
}
