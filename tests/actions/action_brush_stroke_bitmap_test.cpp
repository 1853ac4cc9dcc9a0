/*
 * Exercises undo records of bitmap brush strokes against a real document, history and brush. A
 * record takes its before state from the one shared BitmapSnapshot and its after state from the
 * layer's image, so each case refreshes the snapshot, changes pixels, names the changed box and
 * then calls Finish. The history undoes and redoes the record, and the results are compared byte
 * for byte. Other cases cover how small boxes are stored, when records merge, and refusal when the
 * layer, the snapshot or the memory does not fit.
 */
#include "actions/action_brush_stroke_bitmap.h"
#include "actions/actions.h"
#include "actions_test_support.h"
#include "model/brushes/brush_simple.h"
#include "model/brushes/brush_test_support.h"
#include "model/image/color_mix_mode.h"
#include "model/image/pixel_diff_codec.h"
#include "model/layers/layer_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The bytes are copied out, so a capture keeps its values while later steps rewrite the image.
Bytes bytes_of(const Image& image)
{
    return Bytes(image.GetPixels(), image.GetPixels() + image.GetByteCount());
}

// A document with two bitmap layers, a history that never trims, and the snapshot taken.
struct BitmapDocument {
    // Boxes in the tests count on the default size: (0, 0, 95, 63) is the whole canvas and (80,
    // 50, 95, 63) its bottom right corner.
    BitmapDocument(int w = 96, int h = 64) : doc(w, h)
    {
        layer = doc.manager.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        other = doc.manager.CreateLayerBitmap(ColorA<unsigned char>(0, 0, 0, 0));
        doc.manager.AddLayer(layer, 0);
        doc.manager.AddLayer(other, 0);
        layer_test::fill_pattern(*layer->GetImage(), 3);
        // Channels at both ends, so that differences cross 0 and 255.
        ColorAPremul* px = layer->GetImage()->GetColors();
        // Every third pixel is set, in turn transparent and opaque white: pixel 0 gets 0, pixel 3
        // gets 255, pixel 6 gets 0 again.
        for (int i = 0; i < layer->GetImage()->GetPixelCount(); i += 3)
            px[i] = (i / 3) % 2 ? ColorAPremul(255, 255, 255, 255) : ColorAPremul(0, 0, 0, 0);
        // The snapshot is a single instance that outlives each test, so a new document has to
        // replace what the one before it left there.
        BitmapSnapshot::Instance().CopyFromWhole(layer->GetImage());
        ActionsMemoryStatus calm;
        calm.totalPhysical = [] { return std::uint64_t(0); };
        history.SetMemoryStatus(calm);
    }
    Image& image() { return *layer->GetImage(); }

    // Changes the box by hand and records it.
    ActionBrushStrokeBitmap* Record(const BoundingBox<int>& box,
                                    const std::function<void(unsigned char*)>& change, int kind = 0,
                                    LayerBitmap* target = nullptr)
    {
        // Without a target the first layer is changed. The snapshot must be taken from the same
        // layer before the change: taken afterwards, it would equal the image and the record would
        // hold no change.
        LayerBitmap* l = target ? target : layer;
        BitmapSnapshot::Instance().CopyFromWhole(l->GetImage());
        Image& im = *l->GetImage();
        // Both ends of the box belong to it, so (0, 0, 0, 0) is one pixel and (0, 0, 2, 0) is
        // three.
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x)
                change(im.GetPixels() + (std::size_t(y) * im.GetWidth() + x) * 4);
        auto* record = new ActionBrushStrokeBitmap(l->GetId(), &doc.manager, kind, {});
        record->AddBoundingBox(box);
        record->Finish();
        // The caller gets a bare pointer, and either hands it to the history or deletes it.
        return record;
    }

    // Declared before the history, so it is destroyed after it: the records point at this
    // document's manager.
    layer_test::Document doc;
    LayerBitmap* layer = nullptr;
    LayerBitmap* other = nullptr;
    Actions history;
};

} // namespace

TEST(ActionBrushStrokeBitmapTest, SimpleBrushStrokeUndoesAndRedoesToTheByteManyTimes)
{
    BitmapDocument d;
    // Each mode paints over the result of the one before, because the last round ends with a redo.
    // Only the first mode meets the original pattern.
    for (int mode : {int(ColorMixMode::NORMAL), int(ColorMixMode::DIFFERENCE), int(ColorMixMode::ADDITIVE)}) {
        Mouse mouse;
        brush_test::TestColors colors;
        colors.color = ColorA<unsigned char>(40, 200, 250, 230);
        BrushSimple brush(&mouse, d.image().GetWidth(), d.image().GetHeight(), &colors);
        brush.SetLayerImage(&d.image());
        brush.GetParameters().GetFloat(BrushSimpleParameterIds::SIZE)->SetValue(14.0f);
        brush.GetParameters().GetEnum(BrushSimpleParameterIds::BLENDING_MODE)->SetValue(mode);

        BitmapSnapshot::Instance().CopyFromWhole(&d.image());
        const Bytes before = bytes_of(d.image());
        auto* record = new ActionBrushStrokeBitmap(d.layer->GetId(), &d.doc.manager, 0, {});
        brush_test::run_stroke(brush, mouse, {{5, 10, 0.5f}, {40, 40, 1.0f}, {90, 20, 0.8f}, {60, 63, 1.0f}});
        record->AddBoundingBox(brush.GetStrokeBox());
        record->Finish();
        const Bytes after = bytes_of(d.image());
        ASSERT_NE(before, after);
        ASSERT_TRUE(d.history.Add(record));
        // The snapshot now holds the state after the stroke, so the check inside the loop shows
        // that undo itself brings the snapshot back to the state before.
        BitmapSnapshot::Instance().CopyFromWhole(&d.image());

        for (int round = 0; round < 25; ++round) {
            // Another layer is made current first; otherwise the check that undo selects the
            // record's layer would pass without undo doing anything.
            d.doc.manager.SetCurrentLayerById(d.other->GetId(), true);
            ASSERT_EQ(d.history.Undo(), record);
            ASSERT_EQ(bytes_of(d.image()), before) << "mode " << mode << " round " << round;
            EXPECT_EQ(bytes_of(*BitmapSnapshot::Instance().GetImage()), before);
            EXPECT_EQ(d.doc.manager.GetCurrentLayerId(), d.layer->GetId());
            ASSERT_EQ(d.history.Redo(), record);
            ASSERT_EQ(bytes_of(d.image()), after) << "mode " << mode << " round " << round;
        }
    }
}

TEST(ActionBrushStrokeBitmapTest, UndoAfterTheLayerWasResizedOrRemovedChangesNothing)
{
    BitmapDocument d;
    actions_test::MessageCatcher messages;
    // An exclusive or with a nonzero value alters the byte whatever it was, so every pixel in the
    // box is a real change.
    d.history.Add(d.Record(BoundingBox<int>(80, 50, 95, 63), [](unsigned char* p) { p[0] ^= 0x5a; }));
    d.history.Add(d.Record(
        BoundingBox<int>(0, 0, 9, 9), [](unsigned char* p) { p[3] += 7; }, 0, d.other));

    // The first layer shrinks below the rectangle of its record.
    d.layer->GetImage()->Resize(40, 30);
    const Bytes shrunk = bytes_of(d.image());
    ASSERT_NE(d.history.Undo(), nullptr); // the other layer's record
    EXPECT_EQ(d.history.Undo(), nullptr);
    EXPECT_EQ(bytes_of(d.image()), shrunk);
    // The index was 1 with two records and 0 after the one undo that worked. A refused undo must
    // not move it.
    EXPECT_EQ(d.history.GetCurrentIndex(), 0);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].startsWith("Unable to undo your action.\n\nError: "))
        << messages.messages[0].toStdString();

    // Grown instead: the rectangle fits, but the rows are longer now; still refused.
    d.layer->GetImage()->Resize(200, 100);
    const Bytes grown = bytes_of(d.image());
    EXPECT_EQ(d.history.Undo(), nullptr);
    EXPECT_EQ(bytes_of(d.image()), grown);
    EXPECT_EQ(messages.messages.size(), 2);
    messages.messages.clear();
    // This entry takes place 0, so the next failure is expected at place 1 with a count of 2.
    messages.messages.push_back("");

    // A record whose layer has gone.
    d.history.Redo();
    d.doc.manager.RemoveLayerById(d.other->GetId());
    d.other = nullptr;
    EXPECT_EQ(d.history.Undo(), nullptr);
    ASSERT_EQ(messages.messages.size(), 2);
    EXPECT_TRUE(messages.messages[1].startsWith("Unable to undo your action."))
        << messages.messages[1].toStdString();
    EXPECT_EQ(d.history.GetCurrentIndex(), 1);
}

TEST(ActionBrushStrokeBitmapTest, CodingOfSmallRectangles)
{
    BitmapDocument d;
    struct Case {
        BoundingBox<int> box;
        bool change;
        bool raw;
        std::size_t stream; // bytes of the kept stream
    };
    // Raw storage takes four bytes a pixel, and an unchanged box codes to 9 bytes whatever its
    // size. The turning point therefore lies between two pixels (8 bytes, raw) and three (12
    // bytes, coded).
    const Case cases[] = {
        {BoundingBox<int>(0, 0, 0, 0), false, true, 4},  // 1 pixel unchanged: 9 > 4, raw
        {BoundingBox<int>(0, 0, 1, 0), false, true, 8},  // 2 pixels: 9 > 8, raw
        {BoundingBox<int>(0, 0, 2, 0), false, false, 9}, // 3 pixels: one fill run
        {BoundingBox<int>(3, 3, 9, 9), false, false, 9}, // 49 pixels, still one run
        {BoundingBox<int>(3, 3, 5, 3), true, true, 12},  // every pixel changed: 9 + 12 > 12
        {BoundingBox<int>(10, 10, 14, 12), true, true, 60},
    };
    for (const Case& c : cases) {
        // The addition wraps at 256, so 100 becomes 231 but 200 becomes 75. No value maps to
        // itself, and differences of both signs can occur.
        auto* r = d.Record(c.box, [&](unsigned char* p) {
            if (c.change)
                p[1] = static_cast<unsigned char>(p[1] + 131);
        });
        EXPECT_EQ(r->IsStoredRaw(), c.raw) << c.box;
        EXPECT_EQ(r->IsStoredRaw() ? r->GetDifferences().size() : r->GetCompressed().size(), c.stream)
            << c.box;
        // Just one of the two streams is kept; the other must be empty.
        EXPECT_TRUE(r->IsStoredRaw() ? r->GetCompressed().empty() : r->GetDifferences().empty());
        EXPECT_EQ(r->ChangesNoPixel(), !c.change);
        if (!c.change) {
            // All sign bits 1 (before >= after everywhere).
            const std::size_t bits = PixelDiffCodec::pixel_count(c.box) * 4;
            // There is one sign bit for each channel, highest bit first: channel 0 is 0x80 of byte
            // 0, and channel 9 is 0x40 of byte 1.
            for (std::size_t i = 0; i < bits; ++i)
                EXPECT_TRUE(r->GetSigns()[i / 8] & (0x80 >> (i % 8)));
        }
        delete r;
    }
}

TEST(ActionBrushStrokeBitmapTest, OddPixelCountsAndBeforeAboveAfter)
{
    BitmapDocument d;
    // Fifteen pixels have 60 channels, so their sign bits end in the middle of the eighth byte.
    const BoundingBox<int> box(20, 20, 24, 22); // 15 pixels
    const Bytes before = bytes_of(d.image());
    auto* r = d.Record(box, [](unsigned char* p) {
        // Values move both ways, some by wrapping: 0 rises to 77, 255 falls to 55, and 150 minus
        // 200 wraps up to 206.
        for (int c = 0; c < 4; ++c)
            p[c] = static_cast<unsigned char>(p[c] > 128 ? p[c] - 200 : p[c] + 77);
    });
    const Bytes after = bytes_of(d.image());
    d.history.Add(r);
    for (int i = 0; i < 3; ++i) {
        d.history.Undo();
        ASSERT_EQ(bytes_of(d.image()), before);
        d.history.Redo();
        ASSERT_EQ(bytes_of(d.image()), after);
    }
}

TEST(ActionBrushStrokeBitmapTest, OnlyRecordsWithoutAPixelChangeMerge)
{
    BitmapDocument d;
    // 10 -> 20, then 20 -> 30 with byte-equal streams: two entries, two undo steps back to 10.
    const BoundingBox<int> box(30, 30, 39, 39);
    // A uniform start makes both additions of 10 give the same differences, so a merge decided by
    // comparing streams would wrongly join them.
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            std::memset(d.image().GetPixels() + (std::size_t(y) * d.image().GetWidth() + x) * 4, 10, 4);
    const Bytes ten = bytes_of(d.image());
    auto plus10 = [](unsigned char* p) {
        for (int c = 0; c < 4; ++c)
            p[c] = static_cast<unsigned char>(p[c] + 10);
    };
    EXPECT_TRUE(d.history.Add(d.Record(box, plus10)));
    EXPECT_TRUE(d.history.Add(d.Record(box, plus10)));
    EXPECT_EQ(d.history.GetCount(), 2);

    // Two clears of different layers (kind 1) both stay.
    EXPECT_TRUE(d.history.Add(d.Record(
        BoundingBox<int>(0, 0, 95, 63), [](unsigned char* p) { std::memset(p, 0, 4); }, 1)));
    EXPECT_TRUE(d.history.Add(d.Record(
        BoundingBox<int>(0, 0, 95, 63), [](unsigned char* p) { std::memset(p, 0xff, 4); }, 1, d.other)));
    EXPECT_EQ(d.history.GetCount(), 4);

    // A repeated clear that changes nothing folds into the entry before it.
    EXPECT_TRUE(d.history.Add(d.Record(
        BoundingBox<int>(0, 0, 95, 63), [](unsigned char*) {}, 1, d.other)));
    // Add returned true although no entry was added: true means the record was accepted, not that
    // the count grew.
    EXPECT_EQ(d.history.GetCount(), 4);

    // Four undos take back everything, since the folded clear needs no step of its own.
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(d.history.Undo(), nullptr);
    EXPECT_EQ(bytes_of(d.image()), ten);
}

TEST(ActionBrushStrokeBitmapTest, EmptyRectangleIsDroppedAndSnapshotFollowsTheLayerSize)
{
    BitmapDocument d;
    auto* r = new ActionBrushStrokeBitmap(d.layer->GetId(), &d.doc.manager, 0, {});
    // A default box is empty, so Finish has nothing to compare.
    r->AddBoundingBox(BoundingBox<int>());
    r->Finish();
    EXPECT_FALSE(r->HasChanges());
    EXPECT_FALSE(d.history.Add(r));

    BitmapSnapshot::Instance().Resize(3, 3);
    // Only a 2 x 2 box is asked for, but the snapshot has the wrong size, so it must take the
    // layer's size and its whole picture. Copying just the box would leave the rest without the
    // layer's pixels.
    BitmapSnapshot::Instance().CopyFrom(&d.image(), BoundingBox<int>(0, 0, 1, 1));
    EXPECT_EQ(BitmapSnapshot::Instance().GetImage()->GetWidth(), d.image().GetWidth());
    EXPECT_EQ(bytes_of(*BitmapSnapshot::Instance().GetImage()), bytes_of(d.image()));

    // A snapshot of another size gives no record rather than one read beyond it.
    BitmapSnapshot::Instance().Resize(3, 3);
    auto* stale = new ActionBrushStrokeBitmap(d.layer->GetId(), &d.doc.manager, 0, {});
    stale->AddBoundingBox(BoundingBox<int>(0, 0, 50, 50));
    stale->Finish();
    EXPECT_FALSE(stale->HasChanges());
    // This record was never given to the history, so the test deletes it.
    delete stale;
}

TEST(ActionBrushStrokeBitmapTest, FailedAllocationLeavesNoHalfRecord)
{
    actions_test::Document other; // outlives the history, whose actions point at it
    BitmapDocument d;
    for (int i = 0; i < 3; ++i)
        d.history.Add(new actions_test::AddToValue(other, 0, 1));
    // Finish reaches the history through this callback when memory runs out: the first attempt
    // throws, the callback frees the oldest entry, and the second attempt throws out to the
    // caller.
    ActionsHolder::Set([&d] { return d.history.FreeOldestActions(); });
    int attempts = 0;
    ActionBrushStrokeBitmap::SetFinishHookForTest([&] {
        ++attempts;
        throw std::bad_alloc();
    });
    auto* r = new ActionBrushStrokeBitmap(d.layer->GetId(), &d.doc.manager, 0, {});
    r->AddBoundingBox(BoundingBox<int>(0, 0, 20, 20));
    EXPECT_THROW(r->Finish(), std::bad_alloc);
    // The hook and the callback are held outside this test and refer to its local variables, so
    // both must be cleared before it ends.
    ActionBrushStrokeBitmap::SetFinishHookForTest({});
    ActionsHolder::Clear();
    EXPECT_EQ(attempts, 2) << "one retry after the history freed its oldest entry";
    // Three entries less the one freed for the single retry.
    EXPECT_EQ(d.history.GetCount(), 2);
    EXPECT_FALSE(r->HasChanges());
    EXPECT_TRUE(r->GetSigns().empty());
    EXPECT_TRUE(r->GetCompressed().empty());
    delete r;
}
