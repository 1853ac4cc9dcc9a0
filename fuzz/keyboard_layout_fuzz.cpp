// A keyboard layout document read from arbitrary bytes, each binding then parsed as a key sequence as
// the shortcut manager does.
#include "fuzz_ui_support.h"

#include "qt/keyboard/keyboard_layout_file.h"

#include <QBuffer>
#include <QKeySequence>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup_widgets();
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), int(size));
    buffer.open(QIODevice::ReadOnly);
    const KeyboardLayoutReadResult result = read_keyboard_layout(buffer);
    for (const KeyboardLayoutEntry& entry : result.entries)
        (void)QKeySequence::fromString(entry.shortcut, QKeySequence::PortableText);
    return 0;
}
