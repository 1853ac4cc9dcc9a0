// A brush preset file read from arbitrary bytes: Load, then the deferred default images, and the
// brush's clamped copy of what was read.
#include "fuzz_support.h"

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brushes/brush_aquarelle.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::setup();
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), int(size));
    buffer.open(QIODevice::ReadOnly);
    BrushPresetAquarelle preset;
    QString error;
    if (preset.Load(&buffer, &error)) {
        buffer.seek(0);
        preset.LoadDefaultImages(&buffer);
        const BrushAquarellePreset handed(preset);
        (void)handed;
    }
    return 0;
}
