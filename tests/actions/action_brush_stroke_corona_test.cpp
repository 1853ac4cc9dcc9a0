#include "actions/action_brush_stroke_bitmap.h"
#include "actions/action_brush_stroke_corona.h"
#include "actions/actions.h"
#include "actions_test_support.h"
#include "model/corona/layer_corona.h"
#include "model/image/image.h"
#include "model/layers/layer_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const Image& image)
{
    return Bytes(image.GetPixels(), image.GetPixels() + image.GetByteCount());
}

// A document with a bitmap layer and a corona layer above it, and a history that never trims.
struct CoronaDocument {
    CoronaDocument() : doc(96, 64)
    {
        bitmap = doc.manager.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        doc.manager.AddLayer(bitmap, 0);
        Layer* made = doc.manager.CreateNewLayer(LayerType::CORONA, ColorA<unsigned char>(0, 0, 0, 0));
        doc.manager.AddLayer(made, 0);
        corona = dynamic_cast<LayerCorona*>(made);
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        history.SetMemoryStatus(calm);
    }
    Image& image() { return *corona->GetImage(); }
    // A finished render of the fields as the layer shows it: its picture rewritten, its count of renders
    // set, the render asked for (the new layer's first) done.
    void Render(const std::function<void(Image&)>& draw, int iterations)
    {
        draw(image());
        image().NotifyChanged(BoundingBox<int>(0, 0, image().GetWidth() - 1, image().GetHeight() - 1));
        corona->iterations = iterations;
        corona->render_requested = false;
        corona->picture_unfinished = false;
    }

    layer_test::Document doc;
    LayerBitmap* bitmap = nullptr;
    LayerCorona* corona = nullptr;
    Actions history;
};

// A corona in the middle of transparency, as a few fields give it.
void blob(Image& image, int seed)
{
    image.Fill(ColorAPremul(0, 0, 0, 0));
    const int w = image.GetWidth(), h = image.GetHeight();
    layer_test::fill_pattern(image, seed, BoundingBox<int>(w / 3, h / 3, 2 * w / 3, 2 * h / 3));
}

// Landings all over, every other pixel empty: no run of transparency pays for its token.
void speckle(Image& image, int seed)
{
    layer_test::fill_pattern(image, seed);
    ColorAPremul* px = image.GetColors();
    for (int i = 0; i < image.GetPixelCount(); i += 2)
        px[i] = ColorAPremul(0, 0, 0, 0);
    for (int i = 1; i < image.GetPixelCount(); i += 2)
        if (px[i].a == 0)
            px[i] = ColorAPremul(1, 2, 3, 4);
}

} // namespace

// A stroke's undo gives the corona's picture from before the press back exactly, and its redo the stroke's,
// also when the fields rendered another picture in between (an edit, another frame of the timeline): the
// record puts pictures back, not a difference. The count of renders follows the picture; a render asked
// for before the step is dropped; the picture put back counts as one from elsewhere; the current layer
// becomes the corona layer; the bitmap snapshot is left alone. A picture mostly transparent is kept coded,
// one of landings all over as it is.
TEST(ActionBrushStrokeCoronaTest, UndoAndRedoPutThePicturesBackWhateverWasRenderedMeanwhile)
{
    struct Case {
        const char* what;
        void (*draw)(Image&, int);
        bool coded;
    };
    const Case cases[] = {{"a corona amid transparency", blob, true}, {"landings all over", speckle, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoronaDocument d;
        d.Render([&](Image& i) { c.draw(i, 3); }, 40);
        const Bytes before = bytes_of(d.image());
        BitmapSnapshot::Instance().CopyFromWhole(d.bitmap->GetImage());
        const Bytes snapshot = bytes_of(*BitmapSnapshot::Instance().GetImage());

        auto* record = new ActionBrushStrokeCorona(d.corona->GetId(), &d.doc.manager);
        ASSERT_TRUE(record->TakeBefore());
        d.Render([&](Image& i) { c.draw(i, 4); }, 85);
        record->Finish();
        const Bytes after = bytes_of(d.image());
        ASSERT_NE(after, before);
        ASSERT_TRUE(record->HasChanges());
        EXPECT_FALSE(record->LostChanges());
        EXPECT_EQ(record->IsPictureCoded(true), c.coded);
        EXPECT_EQ(record->IsPictureCoded(false), c.coded);
        const std::size_t picture = std::size_t(d.image().GetPixelCount()) * 4;
        if (c.coded)
            EXPECT_LT(record->GetDataSize(), picture) << "two coded pictures take more than one plain";
        else
            EXPECT_EQ(record->GetDataSize(), 2 * picture);
        ASSERT_TRUE(d.history.Add(record));

        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            d.doc.manager.SetCurrentLayerById(d.bitmap->GetId(), true);
            d.Render([&](Image& i) { c.draw(i, 10 + round); }, 7);
            // A render the fields asked for meanwhile would replace the picture put back.
            d.corona->render_requested = true;
            ASSERT_EQ(d.history.Undo(), record);
            EXPECT_FALSE(d.corona->render_requested);
            EXPECT_EQ(bytes_of(d.image()), before);
            EXPECT_EQ(d.corona->iterations.load(), 40);
            EXPECT_FALSE(d.corona->IsBuiltFromRaw());
            EXPECT_EQ(d.doc.manager.GetCurrentLayerId(), d.corona->GetId());
            d.Render([&](Image& i) { c.draw(i, 20 + round); }, 7);
            ASSERT_EQ(d.history.Redo(), record);
            EXPECT_EQ(bytes_of(d.image()), after);
            EXPECT_EQ(d.corona->iterations.load(), 85);
            EXPECT_EQ(bytes_of(*BitmapSnapshot::Instance().GetImage()), snapshot);
        }
    }
}

// A stroke that left the picture as it was is no step. A layer resized during the stroke keeps nothing and
// says that it lost the change; one resized after the step refuses its undo and keeps its pixels; a layer
// gone, or one of another kind, has no picture to take.
TEST(ActionBrushStrokeCoronaTest, NoChangeALayerResizedOrGoneAndAnotherKind)
{
    CoronaDocument d;
    actions_test::MessageCatcher messages;
    d.Render([](Image& i) { blob(i, 5); }, 40);

    auto* unchanged = new ActionBrushStrokeCorona(d.corona->GetId(), &d.doc.manager);
    ASSERT_TRUE(unchanged->TakeBefore());
    unchanged->Finish();
    EXPECT_FALSE(unchanged->HasChanges());
    EXPECT_EQ(unchanged->GetDataSize(), 0u);
    EXPECT_FALSE(d.history.Add(unchanged));

    ActionBrushStrokeCorona resizedDuring(d.corona->GetId(), &d.doc.manager);
    ASSERT_TRUE(resizedDuring.TakeBefore());
    d.corona->Resize(50, 30, false, 0, 0);
    d.Render([](Image& i) { blob(i, 6); }, 3);
    resizedDuring.Finish();
    EXPECT_TRUE(resizedDuring.LostChanges());
    EXPECT_FALSE(resizedDuring.HasChanges());
    EXPECT_EQ(resizedDuring.GetDataSize(), 0u);

    auto* recorded = new ActionBrushStrokeCorona(d.corona->GetId(), &d.doc.manager);
    ASSERT_TRUE(recorded->TakeBefore());
    d.Render([](Image& i) { blob(i, 7); }, 9);
    recorded->Finish();
    ASSERT_TRUE(d.history.Add(recorded));
    d.corona->Resize(70, 40, false, 0, 0);
    d.Render([](Image& i) { blob(i, 8); }, 2);
    const Bytes resized = bytes_of(d.image());
    EXPECT_EQ(d.history.Undo(), nullptr);
    EXPECT_EQ(bytes_of(d.image()), resized);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("Unable to undo your action."))
        << messages.messages[0].toStdString();

    ActionBrushStrokeCorona gone(9999, &d.doc.manager);
    EXPECT_FALSE(gone.TakeBefore());
    gone.Finish();
    EXPECT_FALSE(gone.HasChanges());
    EXPECT_FALSE(gone.LostChanges());
    ActionBrushStrokeCorona bitmap(d.bitmap->GetId(), &d.doc.manager);
    EXPECT_FALSE(bitmap.TakeBefore());
}
