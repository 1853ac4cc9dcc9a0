/*
 * Draws one tile of random and edge-case cells through the render program into a byte colour map
 * and a float height map, then renders the same cells on the CPU and asks for equal results. Both
 * sides start from one TileMaps and one opacity table: the GPU gets them as textures, the CPU loop
 * picks its values out of the vectors by hand. A difference therefore comes from the arithmetic,
 * the channel order or a texture bound to the wrong uniform.
 */
#include "gl/gl_helpers.h"
#include "gl/gl_readback.h"
#include "gl/shader.h"
#include "gl_test_context.h"

#include "model/fluid/fluid_engine.h"
#include "model/fluid/fluid_render_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// The tile's maps in the renderer's layout: four-channel maps are sent blue first.
struct TileMaps {
    int w, h;
    // Per cell four, four, three and two floats; the two in structure are added to give the cell's
    // height.
    std::vector<float> densBGRA, midBGRA, velBGR, structure;
    std::vector<std::uint8_t> changeFlow;
};

// The tile needs at least six cells, since the special amounts are written into cells 0 to 5
// without a check.
TileMaps RandomTile(int w, int h)
{
    std::mt19937 random(34);
    // Amounts run below 0 and above 3000, so that both ends of the table lookup are met by random
    // cells too.
    std::uniform_real_distribution<float> colour(0.0f, 300.0f), amount(-5.0f, 3200.0f), mass(0.0f, 2.0f),
        height(-1.0f, 1.0f);
    TileMaps t{w, h, {}, {}, {}, {}, {}};
    // velBGR holds Mass, V, U per cell: sent blue first, so that the texture reads U, V, Mass.
    for (int i = 0; i < w * h; ++i) {
        t.densBGRA.insert(t.densBGRA.end(), {colour(random), colour(random), colour(random), amount(random)});
        t.midBGRA.insert(t.midBGRA.end(), {colour(random), colour(random), colour(random), amount(random)});
        t.velBGR.insert(t.velBGR.end(), {mass(random), height(random), height(random)});
        t.structure.insert(t.structure.end(), {height(random), height(random)});
        t.changeFlow.insert(t.changeFlow.end(), {std::uint8_t(random() & 1), std::uint8_t(random() % 256)});
    }
    // Cells the renderer meets at the edges of paint: nothing, only settled, only moving, amounts past
    // the table, a NaN amount.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float special[][2] = {{0, 0}, {500, 0}, {0, 500}, {5000, 40000}, {nan, 100}, {1e-30f, 0.5f}};
    // The amount is the fourth channel, so cell 2 has its amounts at index 2 * 4 + 3 = 11. The
    // first number of a pair goes to mid, the second to dens.
    for (int i = 0; i < 6; ++i) {
        t.midBGRA[std::size_t(i) * 4 + 3] = special[i][0];
        t.densBGRA[std::size_t(i) * 4 + 3] = special[i][1];
    }
    t.changeFlow[1] = 0;
    t.velBGR[0] = 0.0f; // cell 0: no water either
    return t;
}

using RenderBlend = GlContextFixture;

// The GPU render of the tile gives the CPU cell renderer's bytes, with and without the water shown: the
// program follows the CPU's arithmetic step by step, and llvmpipe computes in the same single precision
// without fused operations.
TEST_F(RenderBlend, MatchesTheCpuCellRendererByteForByte)
{
    const int w = 16, h = 8;
    const TileMaps t = RandomTile(w, h);
    std::vector<float> toOpacity(kAmountTableSize), toAmount(kAmountTableSize);
    FluidEngine::BuildAmountTables(toOpacity.data(), toAmount.data());

    auto texture = [&](int channels, GLenum type, const void* data) {
        const GLuint name = NewTexture();
        gl_create_texture_2d(name, w, h, channels, type, data);
        return name;
    };
    // The vectors are packed without gaps. With an alignment of 4, a two-byte map of odd width
    // would be read as if its rows were padded.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint dens = texture(4, GL_FLOAT, t.densBGRA.data());
    const GLuint mid = texture(4, GL_FLOAT, t.midBGRA.data());
    const GLuint vel = texture(3, GL_FLOAT, t.velBGR.data());
    const GLuint flow = texture(2, GL_UNSIGNED_BYTE, t.changeFlow.data());
    const GLuint structure = texture(2, GL_FLOAT, t.structure.data());
    const GLuint table = NewTexture();
    gl_create_texture_1d(table, 3000, 1, GL_FLOAT, toOpacity.data());
    const GLuint colourOut = texture(4, GL_UNSIGNED_BYTE, nullptr);
    const GLuint heightOut = texture(1, GL_FLOAT, nullptr);
    // The order matters: output 0 of the program is the colour, output 1 the height.
    NewFramebuffer({colourOut, heightOut});

    auto program = make_shader<ShaderBrushRenderBlend>();
    const float water[3] = {30.0f, 140.0f, 250.0f};
    for (int showWater : {0, 1}) {
        gl_set_ortho(w, h);
        // Blending would mix the second pass with the first one's colours, and the bytes could not
        // match.
        f->glDisable(GL_BLEND);
        program->bind();
        // Location takes the index in the program's uniform table, not a GL location. The uniform
        // values need the program bound.
        program->setUniformValue(program->Location(0), water[0], water[1], water[2]);
        program->setUniformValue(program->Location(1), showWater);
        program->setUniformValue(program->Location(2), float(w), float(h));
        bind_texture_uniform_2d(f, program->Location(4), 1, dens);
        bind_texture_uniform_2d(f, program->Location(6), 2, mid);
        bind_texture_uniform_2d(f, program->Location(7), 3, vel);
        bind_texture_uniform_2d(f, program->Location(3), 4, flow);
        bind_texture_uniform_2d(f, program->Location(5), 5, structure);
        bind_texture_uniform_1d(f, program->Location(8), 7, table);
        f->glActiveTexture(GL_TEXTURE0);
        f->glDrawBuffers(GLsizei(program->GetDrawBuffers().size()), program->GetDrawBuffers().data());
        gl_draw_rect(BoundingBox<int>(0, 0, w - 1, h - 1));
        program->release();

        const auto bgra = gl_read_texture<std::uint8_t>(colourOut, 4, w, h);
        const auto heights = gl_read_texture<float>(heightOut, 1, w, h);
        int differing = 0;
        for (int i = 0; i < w * h; ++i) {
            const std::size_t c = std::size_t(i);
            // The maps are blue first, so red is read at + 2 and blue at + 0; mid comes before
            // dens.
            const FluidCellPaint paint{t.midBGRA[c * 4 + 2], t.midBGRA[c * 4 + 1],  t.midBGRA[c * 4],
                                       t.midBGRA[c * 4 + 3], t.densBGRA[c * 4 + 2], t.densBGRA[c * 4 + 1],
                                       t.densBGRA[c * 4],    t.densBGRA[c * 4 + 3]};
            // The water amount passed below is flow * 0.7 + mass * 100: flow 200 and mass 0.5 give
            // 140 + 50 = 190.
            unsigned char expected[4];
            fluid_render_cell(expected, paint, showWater != 0,
                              float(t.changeFlow[c * 2 + 1]) * 0.7f + t.velBGR[c * 3] * 100.0f, water[0],
                              water[1], water[2], [&](float amount) {
                                  // Written as a negation so that NaN, which fails every
                                  // comparison, gives 0 like a negative amount.
                                  if (!(amount >= 0.0f))
                                      return 0.0f;
                                  // The index is cut, not rounded: 2999.9 reads entry 2999, and
                                  // from 3000 on the opacity is 1.
                                  return amount >= 3000.0f ? 1.0f : toOpacity[std::size_t(int(amount))];
                              });
            for (int k = 0; k < 4; ++k)
                if (bgra[c * 4 + std::size_t(k)] != expected[k]) {
                    // Five differing bytes are reported in detail; the count goes on for the check
                    // after the loop.
                    if (++differing <= 5)
                        ADD_FAILURE() << "cell " << i << " byte " << k << " water " << showWater << ": GPU "
                                      << int(bgra[c * 4 + std::size_t(k)]) << ", CPU " << int(expected[k]);
                }
            EXPECT_EQ(heights[c], t.structure[c * 2] + t.structure[c * 2 + 1]) << i;
        }
        EXPECT_EQ(differing, 0) << "water " << showWater;
    }
}

} // namespace
