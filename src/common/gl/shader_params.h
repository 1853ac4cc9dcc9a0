/*
 * Holds the ordered identifier lists of the GPU programs, one parameter struct per program, each
 * reached through its Singleton. Shader::Setup passes the output and uniform lists to the linking
 * step, and a name's position becomes the index that drawing code uses from then on. Reordering or
 * inserting a name therefore changes the meaning of every later index, and the code using those
 * indices has to change with it.
 */
#pragma once

#include "core/shader_name.h"

#include <initializer_list>
#include <string>
#include <vector>

// The identifiers of each GPU program, addressed by index: the code sets uniform i, binds output i to
// colour number i and rewrites define i, and never spells the names where it uses them. The shader
// sources under resources/shaders declare exactly these names.

class ShaderParams {
public:
    virtual ~ShaderParams() = default;
    const std::vector<std::string>& GetNames() const { return mNames; }
    // Throws std::out_of_range past the end.
    const std::string& GetName(unsigned index) const { return mNames.at(index); }

protected:
    // Copies the literals into strings in list order, so the first name written gets index 0.
    explicit ShaderParams(std::initializer_list<const char*> names) : mNames(names.begin(), names.end()) {}

private:
    std::vector<std::string> mNames;
};

// The one P of the process, built on first use (thread-safe).
template <class P> class Singleton {
public:
    using Params = P;
    // Each P has its own static object, so two programs never share tables even where their names
    // coincide.
    static P& Instance()
    {
        static P params;
        return params;
    }
};

// A program's three tables; a program without define constants has one empty define name.
#define TAVRINE_SHADER_PARAMS(Program, SourceName, UniformNames, OutNames, DefineNames)                      \
    struct Shader_##Program##_Params {                                                                       \
        struct Uniforms : ShaderParams {                                                                     \
            Uniforms() : ShaderParams UniformNames {}                                                        \
        };                                                                                                   \
        struct Outs : ShaderParams {                                                                         \
            Outs() : ShaderParams OutNames {}                                                                \
        };                                                                                                   \
        struct Defines : ShaderParams {                                                                      \
            Defines() : ShaderParams DefineNames {}                                                          \
        };                                                                                                   \
        static constexpr ShaderName::Enum kSource = ShaderName::SourceName;                                  \
        static const char* ProgramName() { return #Program; }                                                \
        Uniforms uniforms;                                                                                   \
        Outs outs;                                                                                           \
        Defines defines;                                                                                     \
    }

namespace detail {

// The parentheses around each list keep its commas from splitting the macro arguments, and then
// serve as the call parentheses of the base constructor: ({"A", "B"}) becomes ShaderParams({"A",
// "B"}).
TAVRINE_SHADER_PARAMS(Test, test, ({"A", "B"}), ({"C", "D"}), ({""}));
// The order is not alphabetical: index 0 is E and index 5 is A, so Location(5) gives the location
// of A.
TAVRINE_SHADER_PARAMS(BrushOne, brush_one, ({"E", "C", "D", "B", "H", "A", "I", "F", "G"}), ({"J"}), ({""}));
// The single define S sits at index 0; its value comes from Shader_BrushLine_Defines.
TAVRINE_SHADER_PARAMS(BrushLine, brush_line,
                      ({"F", "H", "J", "A", "B", "G", "I", "C", "K", "E", "D", "N", "M", "O", "L"}), ({"R"}),
                      ({"S"}));
TAVRINE_SHADER_PARAMS(BrushPick, brush_pick,
                      ({"D", "G", "F", "E", "A", "H", "C", "I", "B", "J", "K", "M", "L"}), ({"P"}), ({""}));
// The five outputs take colour numbers 0 to 4, AK first. The defines are picked by index too:
// Shader_BrushPaint_Defines reads entries 4, 3, 0, 1 and 2, which gives AP, AQ, AR, AS and AT.
// Moving a name here would hand its value to another constant. A new define must not begin with an
// existing name, because shader_apply_defines would rewrite its line as well.
TAVRINE_SHADER_PARAMS(BrushPaint, brush_paint,
                      ({"AD", "S", "U", "X", "W", "V", "T", "AC", "AE", "R", "Y", "AB", "Q", "Z", "P", "AA",
                        "A",  "F", "C", "D", "B", "K", "G", "I",  "H",  "J", "M", "O",  "E", "L", "N"}),
                      ({"AK", "AL", "AM", "AN", "AO"}), ({"AR", "AS", "AT", "AQ", "AP"}));
TAVRINE_SHADER_PARAMS(BrushPaintUV, brush_paint_uv, ({"D", "E", "F", "A", "C", "B", "H", "G"}), ({"M"}),
                      ({""}));
// Has eight uniforms like BrushPaintUV and also starts with D and E, but index 2 is A here and F
// there, so indices cannot be shared between the two.
TAVRINE_SHADER_PARAMS(BrushPickInit, brush_pick_init, ({"D", "E", "A", "C", "B", "F", "G", "H"}), ({"I"}),
                      ({""}));
// The renderer names its program "RenderBlend".
struct Shader_BrushRenderBlend_Params {
    struct Uniforms : ShaderParams {
        Uniforms() : ShaderParams({"J", "H", "I", "F", "B", "D", "C", "E", "G"}) {}
    };
    // U goes to colour number 0 and V to 1, so a framebuffer for this program needs two colour
    // attachments to receive both.
    struct Outs : ShaderParams {
        Outs() : ShaderParams({"U", "V"}) {}
    };
    struct Defines : ShaderParams {
        Defines() : ShaderParams({""}) {}
    };
    static constexpr ShaderName::Enum kSource = ShaderName::brush_renderblend;
    // The macro derives the struct name and this string from one argument and would return
    // "BrushRenderBlend", which is why this struct is written out by hand.
    static const char* ProgramName() { return "RenderBlend"; }
    Uniforms uniforms;
    Outs outs;
    Defines defines;
};

} // namespace detail

#undef TAVRINE_SHADER_PARAMS
