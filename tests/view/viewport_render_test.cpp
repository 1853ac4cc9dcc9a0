#include "viewport_fixture.h"

#include "core/settings.h"

#include <QPainter>
#include <QTemporaryDir>

namespace {

QColor view_pixel(const Viewport& v, int x, int y)
{
    const Image* image = v.GetRenderImage();
    const unsigned char* p = image->GetPixels() + (std::size_t(y) * image->GetWidth() + x) * 4;
    return QColor(p[2], p[1], p[0], p[3]);
}

ColorA<unsigned char> rgba(int r, int g, int b, int a)
{
    ColorA<unsigned char> c;
    c.r = static_cast<unsigned char>(r);
    c.g = static_cast<unsigned char>(g);
    c.b = static_cast<unsigned char>(b);
    c.a = static_cast<unsigned char>(a);
    return c;
}

// What Viewport::Updated announced.
struct UpdatedRecorder {
    explicit UpdatedRecorder(Viewport* v)
    {
        QObject::connect(v, &Viewport::Updated, [this](QRectF r) { rects.push_back(r); });
    }
    std::vector<QRectF> rects;
};

QImage widget_copy(Viewport& v, int w, int h, bool checkerboard)
{
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::magenta);
    QPainter p(&out);
    v.CopyToWidget(&p, QRectF(0, 0, w, h), checkerboard);
    return out;
}

} // namespace

TEST(ViewportRender, CanvasChangesBeforeASizeAccumulateAndRenderAtTheFirstResize)
{
    ViewportFixture f(200, 100);
    f.canvas->FillBox(BoundingBox<int>(0, 0, 199, 99), rgba(255, 0, 0, 255));
    f.canvas->GetImage()->NotifyChanged(BoundingBox<int>(0, 0, 199, 99));
    UpdatedRecorder spy(f.viewport.get());
    f.Settle();
    EXPECT_EQ(spy.rects.size(), 0u);
    f.viewport->Resize(400, 300, 0, 0);
    f.viewport->Update();
    ASSERT_GE(spy.rects.size(), 1u);
    EXPECT_EQ(spy.rects.back(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(view_pixel(*f.viewport, 10, 10), QColor(255, 0, 0, 255));
    EXPECT_EQ(view_pixel(*f.viewport, 250, 10), QColor(110, 110, 110, 255));

    // A later change renders only its own box, announced in view pixels.
    spy.rects.clear();
    f.canvas->FillBox(BoundingBox<int>(10, 20, 19, 29), rgba(0, 0, 255, 255));
    f.canvas->GetImage()->NotifyChanged(BoundingBox<int>(10, 20, 19, 29));
    ASSERT_EQ(spy.rects.size(), 1u);
    EXPECT_EQ(spy.rects.front(), QRectF(10, 20, 10, 10));
    EXPECT_EQ(view_pixel(*f.viewport, 15, 25), QColor(0, 0, 255, 255));
}

TEST(ViewportRender, RotatedViewsAreClearedAndTransparentCanvasesShowTheCheckerboard)
{
    ViewportFixture f(200, 200);
    f.canvas->FillBox(BoundingBox<int>(0, 0, 199, 199), rgba(255, 255, 255, 255));
    f.Show(400, 400);
    // Pan away, leaving canvas pixels at the view's corner, then rotate: the corner is cleared.
    EXPECT_EQ(view_pixel(*f.viewport, 2, 2), QColor(255, 255, 255, 255));
    f.viewport->Move(100, 100);
    f.viewport->SetRotation(45);
    f.Settle();
    EXPECT_EQ(view_pixel(*f.viewport, 2, 2), QColor(110, 110, 110, 255));

    // A transparent canvas: checkerboard under the canvas only, background elsewhere.
    ViewportFixture t(200, 200);
    t.Show(400, 400);
    const QImage copy = widget_copy(*t.viewport, 400, 400, true);
    const QColor inside = copy.pixelColor(5, 5);
    EXPECT_TRUE(inside == QColor(102, 102, 102) || inside == QColor(153, 153, 153));
    EXPECT_NE(copy.pixelColor(5, 5), copy.pixelColor(15, 5));
    EXPECT_EQ(copy.pixelColor(300, 300), QColor(110, 110, 110));
    // Not allowed, or opaque: no checkerboard.
    const QImage plain = widget_copy(*t.viewport, 400, 400, false);
    EXPECT_EQ(plain.pixelColor(5, 5).alpha(), 0);
    const QImage opaque = widget_copy(*f.viewport, 400, 400, true);
    EXPECT_EQ(opaque.pixelColor(390, 390), QColor(110, 110, 110));
    opaque.save(test_support::output_dir() + "/viewport_rotated_copy.png");
    copy.save(test_support::output_dir() + "/viewport_checkerboard_copy.png");
}

TEST(ViewportRender, SafeBoundaryHiddenShowsBackgroundInTheMarginShownTintsIt)
{
    Settings().setValue("safe_boundary/visible", false);
    ViewportFixture f(200, 200);
    f.canvas->mSafeBoundary = 20;
    f.canvas->FillBox(BoundingBox<int>(0, 0, 199, 199), rgba(255, 255, 255, 255));
    f.canvas->GetImage()->NotifyChanged(BoundingBox<int>(0, 0, 199, 199));
    f.Show(200, 200);
    // A stroke in the margin does not reach the view image.
    EXPECT_EQ(view_pixel(*f.viewport, 25, 25), QColor(255, 255, 255, 255));
    f.canvas->FillBox(BoundingBox<int>(0, 0, 9, 9), rgba(0, 0, 0, 255));
    f.canvas->GetImage()->NotifyChanged(BoundingBox<int>(0, 0, 9, 9));
    EXPECT_EQ(view_pixel(*f.viewport, 5, 5), QColor(110, 110, 110, 255));
    QImage hidden = widget_copy(*f.viewport, 200, 200, true);
    EXPECT_EQ(hidden.pixelColor(5, 5), QColor(110, 110, 110));
    EXPECT_EQ(hidden.pixelColor(100, 100), QColor(255, 255, 255));

    f.viewport->SetSafeBoundaryVisible(true);
    f.canvas->GetImage()->NotifyChanged(BoundingBox<int>(0, 0, 9, 9));
    EXPECT_EQ(view_pixel(*f.viewport, 5, 5), QColor(0, 0, 0, 255));
    QImage shown = widget_copy(*f.viewport, 200, 200, true);
    // The tint (#666666 at 0.8) over black, and the inside untouched.
    const QColor tinted = shown.pixelColor(5, 5);
    EXPECT_NEAR(tinted.red(), 82, 2);
    EXPECT_EQ(shown.pixelColor(100, 100), QColor(255, 255, 255));
    shown.save(test_support::output_dir() + "/viewport_safe_boundary.png");
    Settings().remove("safe_boundary/visible");
}

TEST(ViewportRender, CopyOutsideTheCanvasOnlyFillsAndDumpsFollowTheirCounter)
{
    ViewportFixture f(100, 100);
    f.Show(300, 300);
    QImage out(300, 300, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::magenta);
    {
        QPainter p(&out);
        f.viewport->CopyToWidget(&p, QRectF(200, 200, 50, 50), true);
    }
    EXPECT_EQ(out.pixelColor(200, 200), QColor(110, 110, 110));
    EXPECT_EQ(out.pixelColor(249, 249), QColor(110, 110, 110));
    // Only the area is painted.
    EXPECT_EQ(out.pixelColor(50, 50), QColor(Qt::magenta));
    EXPECT_EQ(out.pixelColor(250, 250), QColor(Qt::magenta));

    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    f.viewport->DumpViewImage(false);
    f.viewport->DumpViewImage(false);
    QDir::setCurrent(old);
    const QStringList files = QDir(dir.path()).entryList(QStringList("viewport_*.png"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QImage(dir.filePath(files[0])).size(), QSize(300, 300));
}

TEST(ViewportRender, SmoothingStopsAtTwoViewPixelsPerCanvasPixel)
{
    // A 2 x 1 canvas, black and white: smoothed, the boundary gets grey; crisp, it stays hard.
    auto middle = [](float scale) {
        ViewportFixture f(2, 1);
        f.canvas->FillBox(BoundingBox<int>(0, 0, 0, 0), rgba(0, 0, 0, 255));
        f.canvas->FillBox(BoundingBox<int>(1, 0, 1, 0), rgba(255, 255, 255, 255));
        f.Show(100, 100);
        // Fitted, the canvas centre lies at the view centre, and zooming keeps it there.
        f.viewport->FitToWindow();
        f.viewport->SetScale(scale);
        f.Settle();
        const AffineTransformMapper m = f.viewport->GetMapper();
        double x, y;
        m.forward.Map(1.0, 0.5, &x, &y);
        EXPECT_NEAR(x, 50.0, 1e-6);
        return view_pixel(*f.viewport, 49, 50).red();
    };
    EXPECT_EQ(middle(2.0f), 0);
    EXPECT_GT(middle(1.99f) + middle(1.5f), 0);
}

TEST(ViewportRender, AFailedAllocationKeepsRenderingInsideTheOldImage)
{
    ViewportFixture f(100, 100);
    f.Show(500, 500);
    // Beyond what an image may hold: the old 1024 x 1024 image stays and nothing runs past it.
    f.viewport->Resize(1 << 20, 1 << 20, 0, 0);
    f.Settle();
    EXPECT_EQ(f.viewport->GetRenderImageSize(), QSize(1024, 1024));
    QImage out(1100, 1100, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    f.viewport->CopyToWidget(&p, QRectF(0, 0, 1100, 1100), true);
    p.end();
    EXPECT_EQ(out.pixelColor(1090, 1090), QColor(110, 110, 110));
    f.viewport->Resize(600, 600, 0, 0);
    f.Settle();
    EXPECT_EQ(f.viewport->GetViewWidth(), 600);
}

// With the lock on guides the canvas widget repaints only what a render announces. A render that lays the
// guides out anew (turned on after the view changed) announces the whole view; one that changes nothing
// announces nothing.
TEST(ViewportRender, GuidesLaidOutAnewAnnounceTheWholeView)
{
    ViewportFixture f(1000, 1000);
    f.Show(800, 700);
    f.viewport->SetScale(0.5f);
    f.Settle();
    UpdatedRecorder spy(f.viewport.get());
    f.viewport->SetLockOnGuides(true);
    f.viewport->Update();
    ASSERT_EQ(spy.rects.size(), 1u);
    EXPECT_EQ(spy.rects.front(), QRectF(0, 0, 800, 700));
    spy.rects.clear();
    f.viewport->Update();
    EXPECT_TRUE(spy.rects.empty());
    // A canvas change announces its own box only.
    f.canvas->FillBox(BoundingBox<int>(10, 20, 19, 29), rgba(0, 0, 255, 255));
    f.canvas->GetImage()->NotifyChanged(BoundingBox<int>(10, 20, 19, 29));
    f.viewport->Update();
    ASSERT_FALSE(spy.rects.empty());
    for (const QRectF& r : spy.rects)
        EXPECT_LT(r.width() * r.height(), 100.0)
            << r.x() << ", " << r.y() << " " << r.width() << " x " << r.height();
}

// Closing prints the separator and the viewport's own table, which nothing fills, so the second line ends
// with an empty one; the process-wide timings, which the painter prints at its own close, stay out.
TEST(ViewportRender, ClosingPrintsItsOwnStatisticsAfterTheSeparator)
{
    const Statistics global = GetGlobalStatistics();
    GetGlobalStatistics().minmax[QStringLiteral("timer_brush_vorle_update_paint")].Add(2.5f);
    auto fixture = std::make_unique<ViewportFixture>(40, 30);
    testing::internal::CaptureStderr();
    fixture.reset();
    const std::string text = testing::internal::GetCapturedStderr();
    GetGlobalStatistics() = global;
    const std::string separator(58, '=');
    const std::size_t line = text.find(separator + "\n");
    ASSERT_NE(line, std::string::npos) << text;
    const std::size_t table = text.find("Viewport statistics:\n\n", line);
    EXPECT_NE(table, std::string::npos) << text;
    EXPECT_EQ(text.find("timer_brush_vorle"), std::string::npos) << text;
}

namespace {

// The view's pixels, one byte each, and how many of them differ between two copies and by how much.
std::vector<unsigned char> view_bytes(const Viewport& v)
{
    const Image* image = v.GetRenderImage();
    return std::vector<unsigned char>(image->GetPixels(), image->GetPixels() + image->GetByteCount());
}

std::string view_difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                            int width, int tolerance)
{
    int count = 0, most = 0, firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        if (d <= tolerance)
            continue;
        if (count++ == 0) {
            firstX = int(i / 4) % width;
            firstY = int(i / 4) / width;
        }
        most = std::max(most, d);
    }
    if (count == 0)
        return std::string();
    return std::to_string(count) + " bytes differ, by up to " + std::to_string(most) + ", the first at " +
           std::to_string(firstX) + "," + std::to_string(firstY);
}

} // namespace

// Zoomed out, each view pixel is smoothed from the canvas pixels around it. A change drawn again over its
// own box must leave the view as a whole redraw leaves it, also along the box's edges, which fall between
// view pixels: a grained paper under the box shows the difference. Boxes at several offsets, scales and
// turns, of which one is a single pixel, one reaches the canvas's edge and one is zoomed in past the view.
// Turned, the canvas's own edge is antialiased, and the clipped rows may round its coverage a level apart.
TEST(ViewportRender, ABoxDrawnAgainZoomedOutMatchesTheWholeRedrawAlongItsEdges)
{
    struct Case {
        float scale;
        float degrees;
        BoundingBox<int> box;
        int tolerance;
    };
    const Case cases[] = {
        {0.33f, 0.0f, BoundingBox<int>(101, 53, 187, 121), 0},
        {0.5f, 0.0f, BoundingBox<int>(40, 40, 40, 40), 0},
        {0.71f, 0.0f, BoundingBox<int>(0, 10, 63, 90), 0},
        {1.37f, 0.0f, BoundingBox<int>(77, 31, 150, 140), 0},
        {0.25f, 0.0f, BoundingBox<int>(3, 5, 299, 199), 0},
        {0.6f, 30.0f, BoundingBox<int>(90, 60, 170, 130), 1},
    };
    for (const Case& c : cases) {
        ViewportFixture f(300, 200);
        Image* image = f.canvas->GetImage();
        // A paper's grain: every pixel differs from its neighbours.
        auto grain = [image](int seed) {
            for (int y = 0; y < image->GetHeight(); ++y)
                for (int x = 0; x < image->GetWidth(); ++x) {
                    unsigned char* p = image->GetPixels() + (std::size_t(y) * image->GetWidth() + x) * 4;
                    const int v = (x * 37 + y * 91 + seed * 53 + (x * y) % 29) % 97;
                    p[0] = static_cast<unsigned char>(150 + v);
                    p[1] = static_cast<unsigned char>(140 + (v * 3) % 97);
                    p[2] = static_cast<unsigned char>(130 + (v * 7) % 97);
                    p[3] = 255;
                }
        };
        grain(0);
        image->NotifyChanged(BoundingBox<int>(0, 0, 299, 199));
        f.Show(240, 180);
        f.viewport->FitToWindow();
        f.viewport->SetScale(c.scale);
        if (c.degrees != 0.0f)
            f.viewport->SetRotation(c.degrees);
        f.Settle();
        // Paint inside the box changes, and the box is told.
        for (int y = c.box.y0; y <= c.box.y1; ++y)
            for (int x = c.box.x0; x <= c.box.x1; ++x) {
                unsigned char* p = image->GetPixels() + (std::size_t(y) * image->GetWidth() + x) * 4;
                p[0] = static_cast<unsigned char>(p[0] / 2);
                p[2] = static_cast<unsigned char>(255 - p[2] / 3);
            }
        image->NotifyChanged(c.box);
        f.Settle();
        const std::vector<unsigned char> boxed = view_bytes(*f.viewport);
        f.viewport->InvalidateAll();
        f.Settle();
        const std::vector<unsigned char> whole = view_bytes(*f.viewport);
        EXPECT_EQ(view_difference(boxed, whole, f.viewport->GetRenderImage()->GetWidth(), c.tolerance), "")
            << "scale " << c.scale << ", turned " << c.degrees << ", box " << c.box;
    }
}
