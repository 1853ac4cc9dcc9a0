#include "qt/canvas/scalable_image.h"

#include "actions/actions.h"
#include "core/user_messages.h"
#include "model/brushes/tool_manager.h"
#include "model/fluid/layer_fluid.h"
#include "model/image/image.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"
#include "painter/painter_aquarelle.h"
#include "painter/painter_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using painter_test::SignalCount;
using painter_test::ThreadedPainter;
using painter_test::Watchdog;

namespace {

constexpr int kW = 96, kH = 64;

// A painter thread with a small canvas, the layers model the window gives it, and a picture object over
// a canvas widget.
struct Rig {
    Watchdog watchdog;
    ThreadedPainter painter;
    std::unique_ptr<LayersModel> model;
    QWidget canvas;
    std::unique_ptr<ScalableImage> image;

    Rig()
    {
        painter_test::set_engine_setting("CPP");
        EXPECT_TRUE(painter.InitializeSmall(kW, kH));
        model = std::make_unique<LayersModel>(painter.painter);
        painter.painter->SetLayersModel(model.get());
        canvas.resize(320, 240);
        image = std::make_unique<ScalableImage>(painter.painter, &canvas);
    }
    ~Rig()
    {
        painter.Run([] {}); // no job of the picture object may still wait
        image.reset();
        painter.painter->SetLayersModel(nullptr);
    }
    LayerManager* layers() { return painter.painter->GetLayerManager(); }
    bool ToolsEnabled() { return painter.painter->GetToolManager()->mEnabled.load(); }
    int UndoSteps()
    {
        int n = 0;
        painter.Run([&] { n = painter.painter->GetActions()->GetCount(); });
        return n;
    }
    int LayerCount()
    {
        int n = 0;
        painter.Run([&] { n = layers()->GetLayerCount(); });
        return n;
    }
    // Presses a button of the bar and waits for the signal it ends with.
    void Press(QPushButton* button, SignalCount& signal)
    {
        const int before = signal.count();
        button->click();
        ASSERT_TRUE(test_support::wait_until([&] { return signal.count() > before; }));
    }
    bool WaitPrepared()
    {
        return test_support::wait_until([this] { return image->HasImage() && !ToolsEnabled(); });
    }
};

struct Pixels {
    std::vector<unsigned char> rgba;
    std::vector<std::uint8_t> flow;
    std::vector<float> midA;
};

Pixels read_layer(ThreadedPainter& painter, LayerFluid* layer)
{
    Pixels p;
    painter.Run([&] {
        const Image* image = layer->GetImage();
        const std::size_t n = std::size_t(image->GetWidth()) * image->GetHeight();
        p.rgba.assign(image->GetPixels(), image->GetPixels() + n * 4);
        p.flow.assign(layer->mpFlow.get(), layer->mpFlow.get() + n);
        p.midA.assign(layer->mpMidA.get(), layer->mpMidA.get() + n);
    });
    return p;
}

int alpha_at(const Pixels& p, int x, int y)
{
    return p.rgba[(std::size_t(y) * kW + x) * 4 + 3];
}

} // namespace

// A picture placed with "Ok" lands resampled into the rounded box of a new first, current layer named
// after the file, and one undo step takes the whole layer away again.
TEST(ScalableImageJobs, APlacedPictureIsANewLayerInItsRoundedBoxUndoneInOneStep)
{
    Rig rig;
    SignalCount placed(rig.image.get(), &ScalableImage::ImagePlaced);
    const int layersBefore = rig.LayerCount(), stepsBefore = rig.UndoSteps();

    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(qRgb(200, 40, 20));
    rig.image->InitImage(picture, "/somewhere/dot.png");
    EXPECT_TRUE(rig.image->IsActive());
    ASSERT_TRUE(rig.WaitPrepared());
    ASSERT_EQ(rig.image->GetBoundingBox(), BoundingBox<float>(38, 27, 58, 37)); // centred, own size
    // Half as wide, then to x 10.5 .. 20.5: columns 11 to 20.
    rig.image->ScaleAxis(2.0f, 0, 0.0f, 38.0f, 0.0f);
    rig.image->Translate(-27.5f, 0.0f);
    ASSERT_EQ(rig.image->GetBoundingBox(), BoundingBox<float>(10.5f, 27, 20.5f, 37));

    rig.Press(rig.image->GetOkButton(), placed);
    EXPECT_TRUE(rig.ToolsEnabled());
    EXPECT_FALSE(rig.image->IsActive());
    EXPECT_FALSE(rig.image->HasImage());
    EXPECT_TRUE(
        test_support::wait_until([&] { return !rig.image->GetControls()->isVisibleTo(&rig.canvas); }));
    ASSERT_EQ(rig.LayerCount(), layersBefore + 1);
    EXPECT_EQ(rig.UndoSteps(), stepsBefore + 1);

    LayerFluid* placedLayer = nullptr;
    QString name;
    rig.painter.Run([&] {
        placedLayer = dynamic_cast<LayerFluid*>(rig.layers()->GetLayerByIndex(0));
        if (placedLayer) {
            name = QString::fromStdString(placedLayer->GetName());
            EXPECT_EQ(rig.layers()->GetCurrentLayerId(), placedLayer->GetId());
        }
    });
    ASSERT_NE(placedLayer, nullptr);
    EXPECT_EQ(name.toStdString(), "dot");
    const Pixels p = read_layer(rig.painter, placedLayer);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside = x >= 11 && x <= 20 && y >= 27 && y <= 36;
            ASSERT_EQ(alpha_at(p, x, y), inside ? 255 : 0) << x << "," << y;
            if (inside) {
                const unsigned char* px = &p.rgba[(std::size_t(y) * kW + x) * 4];
                ASSERT_EQ(int(px[2]), 200);
                ASSERT_EQ(int(px[0]), 20);
            }
        }
    EXPECT_GT(p.midA[std::size_t(30) * kW + 15], 0.0f) << "the paint's amount follows the placed alpha";

    rig.painter.Run([&] { rig.painter.painter->GetActions()->Undo(); });
    EXPECT_EQ(rig.LayerCount(), layersBefore);
}

// A taken fluid layer is hidden while it is placed; "Ok" with the initial box gives back the same pixels,
// flow and amount (and so records no undo step), a mirrored box mirrors all three in one undo step, and the
// layer becomes current.
TEST(ScalableImageJobs, ATakenLayerIsResampledWithItsMapsAsOneUndoStep)
{
    Rig rig;
    SignalCount placed(rig.image.get(), &ScalableImage::ImagePlaced);
    LayerFluid* layer = nullptr;
    int otherId = -1;
    rig.painter.Run([&] {
        layer = dynamic_cast<LayerFluid*>(rig.model->CreateNewLayer(LayerType::FLUID, 0, false));
        ASSERT_NE(layer, nullptr);
        // Another layer current first: leaving the current layer stores the engine's state into it.
        otherId = rig.model->CreateNewLayer(LayerType::FLUID, 0, false)->GetId();
        // The left half painted, its amount from its alpha as after a load, and a flow of its own.
        Image* image = layer->GetImage();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW / 2; ++x) {
                unsigned char* px = image->GetPixels() + (std::size_t(y) * kW + x) * 4;
                px[0] = 30, px[1] = 60, px[2] = 90, px[3] = 255;
            }
        layer->UpdateMidAFromImage();
        std::vector<std::uint8_t> flow(std::size_t(kW) * kH);
        for (std::size_t i = 0; i < flow.size(); ++i)
            flow[i] = std::uint8_t(i % kW < kW / 2 ? 100 : 0);
        layer->CopyFlowFromBuffer(flow.data(), 0, 0, kW);
    });
    ASSERT_NE(layer, nullptr);
    const Pixels before = read_layer(rig.painter, layer);
    ASSERT_EQ(alpha_at(before, 0, 20), 255);
    ASSERT_EQ(alpha_at(before, kW - 1, 20), 0);
    const int stepsBefore = rig.UndoSteps();

    rig.image->InitImage(QImage(), "", layer);
    ASSERT_TRUE(rig.WaitPrepared());
    EXPECT_EQ(rig.image->GetLayer(), layer);
    EXPECT_EQ(rig.image->GetBoundingBox(), BoundingBox<float>(0, 0, kW, kH));
    rig.Press(rig.image->GetOkButton(), placed);
    const Pixels same = read_layer(rig.painter, layer);
    EXPECT_EQ(same.rgba, before.rgba);
    EXPECT_EQ(same.flow, before.flow);
    EXPECT_EQ(same.midA, before.midA);
    // Nothing changed, so nothing to undo.
    EXPECT_EQ(rig.UndoSteps(), stepsBefore);
    EXPECT_EQ(rig.image->GetLayer(), nullptr);
    rig.painter.Run([&] { EXPECT_EQ(rig.layers()->GetCurrentLayerId(), layer->GetId()); });

    rig.painter.Run([&] { rig.layers()->SetCurrentLayerById(otherId, true); });
    rig.image->InitImage(QImage(), "", layer);
    ASSERT_TRUE(rig.WaitPrepared());
    rig.image->ScaleAxis(-1.0f, 0, 0.0f, kW / 2.0f, 0.0f); // through the middle: mirrored left to right
    ASSERT_TRUE(rig.image->IsMirroredX());
    rig.Press(rig.image->GetOkButton(), placed);
    const Pixels mirrored = read_layer(rig.painter, layer);
    for (int x : {0, 10, kW / 2 - 1, kW / 2, 70, kW - 1}) {
        const std::size_t at = std::size_t(20) * kW + x, from = std::size_t(20) * kW + (kW - 1 - x);
        EXPECT_EQ(alpha_at(mirrored, x, 20), alpha_at(before, kW - 1 - x, 20)) << x;
        EXPECT_EQ(mirrored.flow[at], before.flow[from]) << x;
        EXPECT_EQ(mirrored.midA[at], before.midA[from]) << x;
    }
    EXPECT_EQ(rig.UndoSteps(), stepsBefore + 1);
    rig.painter.Run([&] { EXPECT_EQ(rig.layers()->GetCurrentLayerId(), layer->GetId()); });

    // Undo works on the engine; leaving the layer stores the engine's state into it.
    rig.painter.Run([&] {
        rig.painter.painter->Undo();
        rig.layers()->SetCurrentLayerById(otherId, true);
    });
    const Pixels undone = read_layer(rig.painter, layer);
    EXPECT_EQ(undone.rgba, before.rgba) << "one undo step brings the layer back";
    EXPECT_EQ(undone.flow, before.flow);
}

// Taking a second layer while one is taken gives the first back: it renders again and the canvas shows
// it. A picture taken after a layer gives that layer back the same way.
TEST(ScalableImageJobs, TakingAnotherLayerOrAPictureGivesTheTakenLayerBack)
{
    Rig rig;
    LayerFluid* first = nullptr;
    LayerFluid* second = nullptr;
    rig.painter.Run([&] {
        first = dynamic_cast<LayerFluid*>(rig.model->CreateNewLayer(LayerType::FLUID, 0, false));
        second = dynamic_cast<LayerFluid*>(rig.model->CreateNewLayer(LayerType::FLUID, 0, false));
        rig.model->CreateNewLayer(LayerType::FLUID, 0, false); // current, so the two keep their pixels
        ASSERT_TRUE(first && second);
        // The first layer paints the left half pure red, the second the right half pure blue.
        for (LayerFluid* layer : {first, second})
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW / 2; ++x) {
                    const int column = layer == first ? x : kW / 2 + x;
                    unsigned char* px = layer->GetImage()->GetPixels() + (std::size_t(y) * kW + column) * 4;
                    px[0] = layer == first ? 0 : 255, px[1] = 0, px[2] = layer == first ? 255 : 0,
                    px[3] = 255;
                }
        rig.layers()->RedrawCurrentLayer();
    });
    ASSERT_TRUE(first && second);
    auto canvas_at = [&](int x, int y) {
        ColorAPremul c;
        rig.painter.Run([&] {
            const Image* canvas = rig.painter.painter->GetCanvas()->GetImage();
            c = canvas->GetColors()[std::size_t(y) * canvas->GetFullWidth() + x];
        });
        return c;
    };
    // The paper is near white: green stays low only where a layer's paint covers it.
    auto first_shows = [&] { return canvas_at(10, 20).g < 100; };
    auto second_shows = [&] { return canvas_at(kW - 10, 20).g < 100; };
    auto redraw = [&] { rig.painter.Run([&] { rig.layers()->RedrawCurrentLayer(); }); };
    // Read in the painter thread, after the job that took the layer.
    auto renders = [&](LayerFluid* layer) {
        bool on = false;
        rig.painter.Run([&] { on = layer->mDoRender; });
        return on;
    };
    ASSERT_TRUE(first_shows());
    ASSERT_TRUE(second_shows());

    rig.image->InitImage(QImage(), "", first);
    ASSERT_TRUE(rig.WaitPrepared());
    redraw();
    EXPECT_FALSE(renders(first));
    EXPECT_FALSE(first_shows()) << "a taken layer shows only in the box";

    rig.image->InitImage(QImage(), "", second);
    ASSERT_TRUE(rig.WaitPrepared());
    EXPECT_TRUE(renders(first));
    EXPECT_FALSE(renders(second));
    rig.painter.Run([&] { EXPECT_EQ(rig.image->GetLayer(), second); });
    EXPECT_TRUE(rig.image->IsActive());
    redraw();
    EXPECT_TRUE(first_shows()) << "the first layer shows again";
    EXPECT_FALSE(second_shows());

    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    rig.image->InitImage(picture, "dot");
    ASSERT_TRUE(rig.WaitPrepared());
    EXPECT_TRUE(renders(second));
    rig.painter.Run([&] { EXPECT_EQ(rig.image->GetLayer(), nullptr); });
    // Given back with a redraw of its own, not only at the next one.
    EXPECT_TRUE(second_shows()) << "the second layer shows again";
    EXPECT_TRUE(first_shows());

    SignalCount canceled(rig.image.get(), &ScalableImage::ImageCanceled);
    rig.Press(rig.image->GetCancelButton(), canceled);
    EXPECT_TRUE(renders(first));
    EXPECT_TRUE(renders(second));
}

// A picture that cannot be taken says why, switches the tools back on and leaves the object active
// without a picture: "Ok" then writes nothing, "Cancel" ends it, and the buttons of an inactive object
// only switch the tools on and signal.
TEST(ScalableImageJobs, FailedPreparationsSayWhyAndPlaceNothing)
{
    Rig rig;
    SignalCount placed(rig.image.get(), &ScalableImage::ImagePlaced);
    SignalCount canceled(rig.image.get(), &ScalableImage::ImageCanceled);
    QStringList messages;
    const UserMessagePresenter previous = set_user_message_presenter(
        [&](UserMessageKind::Enum kind, const QString& text) { messages << QString::number(kind) + text; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("missing.png");
    LayerFluid empty(9999); // a layer without pixels
    // A picture whose header reads and whose data do not decode: one text, naming the file once.
    const QString cut = QFileInfo(dir.filePath("cut.png")).absoluteFilePath();
    {
        // Noise, so that the pixel data are most of the file; cut in their middle.
        QImage picture(64, 48, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x * 37 % 256, y * 91 % 256, (x * y * 13) % 256, 255));
        ASSERT_TRUE(picture.save(cut));
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 2));
    }

    struct Case {
        QString name;
        LayerBitmap* layer;
        QString expectedStart;
    };
    const Case cases[] = {
        {missing, nullptr, "0Unable to import the file '" + missing + "'.\n\nError: "},
        {cut, nullptr, "0Unable to import the file '" + cut + "'.\n\nError: "},
        {dir.filePath("art.PSD"), nullptr,
         "1PSD file can not be imported as a single layer.\nPlease use \"File -> Open...\" instead."},
        {"", &empty, "0Unable to move the layer.\n\nError: "},
    };
    const int layersBefore = rig.LayerCount(), stepsBefore = rig.UndoSteps();
    for (const Case& c : cases) {
        messages.clear();
        rig.painter.painter->GetToolManager()->mEnabled.store(false);
        rig.image->InitImage(QImage(), c.name, c.layer);
        ASSERT_TRUE(test_support::wait_until([&] { return !messages.isEmpty(); })) << c.name.toStdString();
        EXPECT_TRUE(messages.first().startsWith(c.expectedStart)) << messages.first().toStdString();
        EXPECT_LE(messages.first().count("Error:"), 1) << messages.first().toStdString();
        if (!c.name.isEmpty()) {
            EXPECT_LE(messages.first().count(c.name), 1) << messages.first().toStdString();
        }
        EXPECT_EQ(messages.size(), 1);
        EXPECT_TRUE(rig.ToolsEnabled());
        EXPECT_TRUE(rig.image->IsActive());
        EXPECT_FALSE(rig.image->HasImage());
        EXPECT_TRUE(rig.image->GetControls()->isVisibleTo(&rig.canvas));
    }
    // "Ok" after the failure: nothing is written.
    rig.Press(rig.image->GetOkButton(), placed);
    EXPECT_FALSE(rig.image->IsActive());
    EXPECT_EQ(rig.LayerCount(), layersBefore);
    EXPECT_EQ(rig.UndoSteps(), stepsBefore);

    rig.image->InitImage(QImage(), missing);
    ASSERT_TRUE(test_support::wait_until([&] { return messages.size() > 1; }));
    rig.Press(rig.image->GetCancelButton(), canceled);
    EXPECT_FALSE(rig.image->IsActive());
    for (QPushButton* button : {rig.image->GetOkButton(), rig.image->GetCancelButton()}) {
        rig.painter.painter->GetToolManager()->mEnabled.store(false);
        rig.Press(button, button == rig.image->GetOkButton() ? placed : canceled);
        EXPECT_TRUE(rig.ToolsEnabled());
    }
    EXPECT_EQ(placed.count(), 2);
    EXPECT_EQ(canceled.count(), 2);
    EXPECT_EQ(rig.LayerCount(), layersBefore);
    EXPECT_EQ(rig.UndoSteps(), stepsBefore);
    set_user_message_presenter(previous);
}
