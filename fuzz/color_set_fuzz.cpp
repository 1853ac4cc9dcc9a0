// A palette file read from arbitrary bytes: the swatch picture with its "Colors" text, and the same
// bytes as the colour list text the colour panels keep.
#include "fuzz_ui_support.h"

#include "qt/colors/color_set_files.h"
#include "qt/colors/colors_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString folder = fuzz::setup_widgets().path();
    const QString palette = folder + "/input.png";
    fuzz::write_file(palette, data, size);
    ColorSet set;
    if (load_color_set_file(palette, set))
        (void)render_color_set_pixmap(set.GetColors(), QSize(64, 64));
    const QString list = folder + "/input.colors";
    fuzz::write_file(list, data, size);
    ColorsModel model;
    try {
        model.LoadFromFile(list, false);
    } catch (const std::exception&) {
    }
    return 0;
}
