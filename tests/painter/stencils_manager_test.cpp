// The stencils manager: placing new stencils, the collection order, opening by id, the mask it hands
// to the engine, and every editing step with its undo and redo, the history running in a real painter
// thread while the manager's work arrives in the GUI thread.

#include "actions/action_stencils.h"
#include "archive_test_support.h"
#include "message_recorder.h"
#include "model/stencils/stencil_files.h"
#include "model/stencils/stencil_overlay_host.h"
#include "painter/stencils_test_support.h"
#include "test_settings.h"
#include "thread_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace stencils_test;

namespace {

// The canvas widget's side as far as the manager talks to it.
struct RecordingHost : StencilOverlayHost {
    // The host keeps the same shared content the manager passes, not a copy, so a test can compare
    // pointers to see which stencil is shown.
    void OpenStencilOverlay(const std::shared_ptr<StencilContent>& c, const AffineTransform& t) override
    {
        content = c;
        placement = t;
        ++opens;
    }
    void CloseStencilOverlay() override
    {
        // Lets go of the host's share of the content, so a null content means that no overlay is
        // open.
        content.reset();
        ++closes;
    }
    void SetStencilOverlayTransform(const AffineTransform& t) override { placement = t; }
    std::shared_ptr<StencilContent> content;
    AffineTransform placement;
    int opens = 0;
    int closes = 0;
};

// Runs one manager against a painter whose history works in the worker thread, while the test's
// own thread plays the GUI thread. The members at the end are destroyed in reverse order: the
// rig's hold on the manager first, then the host, the painter, the worker and the folder.
struct ManagerRig {
    explicit ManagerRig(int w = 200, int h = 100) : painter(w, h)
    {
        manager = std::make_shared<StencilsManager>();
        painter.stencils = manager;
        manager->SetPainter(&painter);
        manager->SetOverlayHost(&host);
    }
    // The manager holds a plain pointer to the host and was also handed to painter.stencils, so
    // the host is taken out before it is destroyed. A test may have reset the manager itself,
    // hence the null check; it then has to detach the host on its own.
    ~ManagerRig()
    {
        if (manager)
            manager->SetOverlayHost(nullptr);
    }

    // Writes the picture into the rig's temporary folder and returns what write_rect_picture
    // gives, for use as the stencil's path. Leaving covered out gives a null rectangle, which
    // stands for the whole picture; a smaller one leaves the rest uncovered, as QRect(0, 0, 5, 10)
    // does with the right half of a 10 x 10 picture.
    QString Picture(const QString& name, int w, int h, QRect covered = QRect())
    {
        return write_rect_picture(dir.filePath(name), w, h, covered.isNull() ? QRect(0, 0, w, h) : covered);
    }
    // Undo or redo in the painter thread, then the GUI work it posted.
    void Undo()
    {
        exec_in_thread(
            &worker.thread, [this] { painter.actions.Undo(); }, false, "");
        Settle();
    }
    void Redo()
    {
        exec_in_thread(
            &worker.thread, [this] { painter.actions.Redo(); }, false, "");
        Settle();
    }
    // The order matters: the worker must finish the undo or redo first, because only that posts
    // the work for the GUI thread. Drained the other way round, the GUI queue could still be empty
    // and the test would look at the old state.
    void Settle()
    {
        test_support::drain(&worker.thread);
        test_support::drain(QThread::currentThread());
    }
    // Counts the canvas pixels where paint is held back: a mask byte of 0 blocks, 255 lets paint
    // through. No mask at all means nothing is blocked, so that counts as 0 too. A 10 x 10 stencil
    // fully covered, unscaled and inside the canvas gives 100.
    int Blocked() const
    {
        const auto mask = manager->GetComposedMask();
        if (!mask)
            return 0;
        int n = 0;
        // Goes row by row through constScanLine because QImage may pad its rows, so the bytes of
        // the mask are not one unbroken run of pixels.
        for (int y = 0; y < mask->height(); ++y)
            for (int x = 0; x < mask->width(); ++x)
                n += mask->constScanLine(y)[x] == 0;
        return n;
    }

    QTemporaryDir dir;
    test_support::Worker worker;
    StencilsPainter painter;
    RecordingHost host;
    std::shared_ptr<StencilsManager> manager;
};

// Placements equal up to the rounding of a flip done twice.
::testing::AssertionResult same_place(const AffineTransform& a, const AffineTransform& b)
{
    // Seven numbers describe a placement: rotation, two scales, two flips and two translations.
    // Each pair may differ by 1e-9 at most, since flipping a rotated stencil and flipping it back
    // need not give bit-equal translations.
    const double v[2][7] = {{a.GetRotation(), a.GetScaleX(), a.GetScaleY(), a.GetFlipX(), a.GetFlipY(),
                             a.GetTranslationX(), a.GetTranslationY()},
                            {b.GetRotation(), b.GetScaleX(), b.GetScaleY(), b.GetFlipX(), b.GetFlipY(),
                             b.GetTranslationX(), b.GetTranslationY()}};
    for (int i = 0; i < 7; ++i)
        if (std::abs(v[0][i] - v[1][i]) > 1e-9)
            return ::testing::AssertionFailure() << a << " is not " << b;
    return ::testing::AssertionSuccess();
}

// The ids in the manager's own order, front first; the tests compare whole lists, so a wrong order
// fails as surely as a missing stencil.
std::vector<int> ids(StencilsManager& m)
{
    std::vector<int> out;
    for (const auto& s : m.GetStencils())
        out.push_back(s.id);
    return out;
}

} // namespace

TEST(StencilsManager, PlacesNewStencilsCentredAndScalesOnlyPicturesFarLargerThanTheCanvas)
{
    ManagerRig rig(200, 100);
    // The pairs sit on the edge of the rule for a 200 x 100 canvas: a width of 340 keeps its size,
    // 341 is scaled so that the longer side becomes 50. For 341 x 100 that gives a height of about
    // 14.7 and a corner at x = (200 - 50) / 2 = 75, y about 42.7. The last case does the same by
    // height.
    struct Case {
        int w, h;
        double scale;
    } cases[] = {{40, 20, 1.0}, {340, 100, 1.0}, {341, 100, 50.0 / 341.0}, {200, 241, 50.0 / 241.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // Only the first stencil of an empty collection lands exactly in the centre, so every case
        // starts from an empty one.
        rig.manager->Clear();
        ASSERT_TRUE(rig.manager->AddStencil(rig.Picture(QString("p%1.png").arg(c.w), c.w, c.h), QString()));
        const AffineTransform t = rig.manager->GetStencils().front().transform;
        EXPECT_DOUBLE_EQ(t.GetScaleX(), c.scale);
        EXPECT_DOUBLE_EQ(t.GetScaleY(), c.scale);
        EXPECT_DOUBLE_EQ(t.GetTranslationX(), (200 - c.w * c.scale) / 2);
        EXPECT_DOUBLE_EQ(t.GetTranslationY(), (100 - c.h * c.scale) / 2);
    }
    // Further stencils land within a quarter of the canvas of the centre.
    for (int i = 0; i < 20; ++i) {
        // The collection still holds the last case's stencil, so each of these is a further one.
        // Centred, a 40 x 20 picture has its corner at (80, 40); a quarter of the canvas is 50
        // across and 25 down. The place is checked as a range, over twenty tries, not as a fixed
        // value.
        ASSERT_TRUE(rig.manager->AddStencil(rig.Picture("small.png", 40, 20), QString()));
        const AffineTransform t = rig.manager->GetStencils().front().transform;
        EXPECT_LE(std::abs(t.GetTranslationX() - 80.0), 50.0);
        EXPECT_LE(std::abs(t.GetTranslationY() - 40.0), 25.0);
    }
    // A drop puts the picture's centre on the drop point.
    ASSERT_TRUE(rig.manager->AddStencilFromFile(rig.Picture("drop.png", 40, 20), QString(), QPointF(30, 70)));
    // The translation is the corner, not the centre: 30 - 40 / 2 = 10 and 70 - 20 / 2 = 60.
    const AffineTransform t = rig.manager->GetStencils().front().transform;
    EXPECT_DOUBLE_EQ(t.GetTranslationX(), 10.0);
    EXPECT_DOUBLE_EQ(t.GetTranslationY(), 60.0);
}

TEST(StencilsManager, KeepsTheCollectionOrderAndOpensOnlyStencilsThatExist)
{
    ManagerRig rig;
    ASSERT_TRUE(rig.manager->AddStencil(rig.Picture("a.png", 10, 10), QString()));
    ASSERT_TRUE(rig.manager->AddStencil(rig.Picture("b.png", 10, 10), QString()));
    ASSERT_TRUE(rig.manager->AddStencil(rig.Picture("c.png", 10, 10), QString()));
    // Ids count up from 0 and a new stencil goes to the front, opened at once.
    EXPECT_EQ(ids(*rig.manager), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(rig.manager->GetOpenedId(), 2);
    EXPECT_EQ(rig.host.content, rig.manager->GetStencils().front().content);

    // Opening another deselects the opened one, which moves to the front.
    EXPECT_TRUE(rig.manager->OpenStencil(0));
    // Stencil 2 was at the front already, so its return there changes nothing, and stencil 0 keeps
    // its place at the back while it is opened.
    EXPECT_EQ(ids(*rig.manager), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(rig.manager->GetOpenedId(), 0);
    // Opening answers false both for the stencil already opened and for an id that does not exist,
    // and leaves the opened one alone.
    EXPECT_FALSE(rig.manager->OpenStencil(0));
    EXPECT_FALSE(rig.manager->OpenStencil(7));
    EXPECT_EQ(rig.manager->GetOpenedId(), 0);
    rig.manager->OnOverlayClosed();
    EXPECT_EQ(rig.manager->GetOpenedId(), -1);
    // Closing is what moves a stencil: 0 goes from the back to the front and the other two keep
    // their order.
    EXPECT_EQ(ids(*rig.manager), (std::vector<int>{0, 2, 1}));

    // By-id steps of a stencil that is gone change nothing, not even the opened one.
    EXPECT_TRUE(rig.manager->OpenStencil(1));
    for (const auto& step : std::vector<std::function<bool()>>{
             [&] { return rig.manager->RemoveStencil(9); }, [&] { return rig.manager->InvertStencil(9); },
             [&] { return rig.manager->FlipStencil(9, true); },
             [&] { return rig.manager->TransformStencil(9, AffineTransform(0, 2, 2, 1, 1, 0, 0)); }})
        EXPECT_FALSE(step());
    EXPECT_EQ(rig.manager->GetCount(), 3);
    EXPECT_EQ(rig.manager->GetOpenedId(), 1);
    // The last in the list is stencil 1, the opened one: an invert with an unknown id must not
    // fall back on it.
    EXPECT_FALSE(rig.manager->GetStencils().back().content->IsInverted());
}

TEST(StencilsManager, AnUnreadablePictureAddsNothingAndSaysWhy)
{
    ManagerRig rig;
    test_support::MessageRecorder messages;
    QFile bad(rig.dir.filePath("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    EXPECT_FALSE(rig.manager->AddStencil(bad.fileName(), QString()));
    EXPECT_FALSE(rig.manager->AddStencil(rig.dir.filePath("missing.png"), QString()));
    EXPECT_EQ(rig.manager->GetCount(), 0);
    // A failed add must leave no step in the history, or the next undo would take back something
    // that never happened.
    EXPECT_EQ(rig.painter.actions.GetCount(), 0);
    ASSERT_EQ(messages.messages.size(), 2);
    // Each names the file it could not read, by its absolute path.
    EXPECT_EQ(messages.messages[0], "Unable to create stencil.\n\nError: Cannot load image from file '" +
                                        QFileInfo(bad.fileName()).absoluteFilePath() + "'.");
    // QFileInfo gives an absolute path for a file that does not exist as well, so both messages
    // can be built the same way.
    EXPECT_EQ(messages.messages[1], "Unable to create stencil.\n\nError: Cannot load image from file '" +
                                        QFileInfo(rig.dir.filePath("missing.png")).absoluteFilePath() + "'.");
}

// A failure's box runs its own event loop: while it shows, the manager's lock is free, so that a save, the
// autosave or a set-up in another thread goes on. Every road that can fail says so once, unlocked.
TEST(StencilsManager, AFailureIsShownWithTheLockFree)
{
    ManagerRig rig;
    QFile bad(rig.dir.filePath("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    const QString missing = rig.dir.filePath("missing.png");
    struct Road {
        const char* name;
        std::function<void(StencilsManager&)> run;
        const char* text;
    };
    // Each road fails on a picture that is broken or not there. Adding and restoring report with
    // different opening words, so the text also shows which kind of failure was reported.
    const Road roads[] = {
        {"AddStencil", [&](StencilsManager& m) { m.AddStencil(bad.fileName(), QString()); },
         "Unable to create stencil."},
        {"AddStencilFromFile",
         [&](StencilsManager& m) { m.AddStencilFromFile(bad.fileName(), QString(), {}); },
         "Unable to create stencil."},
        {"AddStencilShowingHidden",
         [&](StencilsManager& m) { m.AddStencilShowingHidden(bad.fileName(), QString()); },
         "Unable to create stencil."},
        {"AddStencilImpl",
         [&](StencilsManager& m) { m.AddStencilImpl(std::make_shared<StencilInfo>(missing, QString(), 7)); },
         "The stencil could not be restored."},
        {"RestoreStencils",
         [&](StencilsManager& m) {
             m.RestoreStencils({std::make_shared<StencilInfo>(missing, QString(), 8)}, 8, true);
         },
         "The stencil could not be restored."},
    };
    // The presenter runs inside the failing call, where the message box would. It asks for the
    // count from another thread, since a lock held by the calling thread stops that one for
    // certain; if no answer comes within 20 seconds, false is noted.
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        std::vector<std::future<int>> others;
        std::vector<bool> lockFree;
        QStringList texts;
        const UserMessagePresenter previous = set_user_message_presenter([&](UserMessageKind::Enum,
                                                                             const QString& text) {
            texts.append(text);
            // Another thread asks the manager something that takes its lock, as a save does.
            others.push_back(std::async(std::launch::async, [&] { return rig.manager->GetCount(); }));
            lockFree.push_back(others.back().wait_for(std::chrono::seconds(20)) == std::future_status::ready);
        });
        road.run(*rig.manager);
        // Put back before the first ASSERT, which may leave the test: the presenter refers to
        // locals of this loop and must not stay installed after them.
        set_user_message_presenter(previous);
        for (auto& other : others)
            other.get();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts[0].startsWith(road.text)) << texts[0].toStdString();
        // Comparing with a list of one true value demands both a single call and a free lock.
        EXPECT_EQ(lockFree, std::vector<bool>{true}) << "the box showed while the manager held its lock";
    }
}

TEST(StencilsManager, TheMaskFollowsHidingKeepActiveAndInverting)
{
    ManagerRig rig(60, 40);
    const AffineTransform at(0, 1, 1, 1, 1, 5, 5);
    ASSERT_TRUE(rig.manager->AddStencil(rig.Picture("block.png", 10, 10), QString(), &at));
    EXPECT_EQ(rig.Blocked(), 100);
    const auto mask = rig.manager->GetComposedMask();
    // The stencil's corner is at (5, 5), so row 5, column 5 is its first blocked pixel and the one
    // in row 4 just above is free.
    EXPECT_EQ(mask->constScanLine(5)[5], 0);
    EXPECT_EQ(mask->constScanLine(4)[5], 255);

    rig.manager->HideStencils(true);
    EXPECT_EQ(rig.manager->GetComposedMask(), nullptr);
    // Hiding alone drops the mask, so painting is free again; with keep-active set the hidden
    // stencils go on blocking the same 100 pixels.
    rig.manager->SetKeepActiveWhenHidden(true);
    EXPECT_EQ(rig.Blocked(), 100);
    rig.manager->SetKeepActiveWhenHidden(false);
    rig.manager->HideStencils(false);
    EXPECT_EQ(rig.manager->GetOpenedId(), 0); // reopened on showing

    rig.manager->InvertOpenedStencil();
    EXPECT_EQ(rig.Blocked(), 0); // the picture's own area is free now; the rest of the canvas is not
                                 // covered by the picture at all
    rig.manager->TransformStencil(0, AffineTransform(0, 1, 1, 1, 1, 0, 0));
    // The inversion has to survive a move: were it lost, the 100 covered pixels would block again.
    EXPECT_EQ(rig.Blocked(), 0);
}

TEST(StencilsManager, EveryStepUndoesAndRedoesFromThePainterThread)
{
    ManagerRig rig;
    Actions& history = rig.painter.actions;
    // Looks the opened stencil up by id, as its place in the list varies. With none opened it
    // returns an empty Stencil without content, so the checks that go through content need an
    // opened one.
    auto opened = [&] {
        for (const auto& s : rig.manager->GetStencils())
            if (s.id == rig.manager->GetOpenedId())
                return s;
        return StencilsManager::Stencil();
    };
    const QString a = rig.Picture("a.png", 20, 10, QRect(0, 0, 10, 10));
    const AffineTransform start(0, 1, 1, 1, 1, 10, 10);
    ASSERT_TRUE(rig.manager->AddStencil(a, QString(), &start));
    ASSERT_TRUE(rig.manager->AddStencil(rig.Picture("b.png", 10, 10), QString(), &start));
    const AffineTransform moved(30, 2, 2, 1, 1, 40, 20);
    rig.manager->OpenStencil(0);
    // A change during the drag is shown but makes no step; the finished drag makes one whose undo
    // goes back to start, not to this halfway place.
    rig.manager->OnOverlayTransformChanged(AffineTransform(10, 1, 1, 1, 1, 12, 12));
    rig.manager->OnTransformationFinished(moved);
    rig.manager->OnTransformationFinished(moved); // no change: no step
    rig.manager->InvertOpenedStencil();
    rig.manager->FlipOpenedStencil(true);
    const AffineTransform flipped = opened().transform;
    rig.manager->HideStencils(true);
    rig.manager->HideStencils(true); // already hidden: no step
    rig.manager->HideStencils(false);
    rig.manager->RemoveOpenedStencil();
    EXPECT_EQ(rig.manager->GetCount(), 1);
    rig.manager->RemoveAllStencils();
    EXPECT_EQ(rig.manager->GetCount(), 0);
    // Removing everything also resets the id counter, so the undo has to bring back the counter as
    // well as the stencils.
    EXPECT_EQ(rig.manager->GetLastId(), -1);
    // The nine steps are two adds, the drag, invert, flip, hide, show, remove and remove all.
    // Opening a stencil is not a step.
    ASSERT_EQ(history.GetCount(), 9);

    rig.Undo(); // remove all: back with its id counter
    EXPECT_EQ(ids(*rig.manager), (std::vector<int>{1}));
    EXPECT_EQ(rig.manager->GetLastId(), 1);
    rig.Undo(); // remove: stencil 0 back, opened, inverted and flipped as it was
    EXPECT_EQ(rig.manager->GetOpenedId(), 0);
    EXPECT_TRUE(opened().content->IsInverted());
    EXPECT_TRUE(opened().content->IsFlippedHorizontally());
    EXPECT_TRUE(same_place(opened().transform, flipped));
    rig.Undo(); // show
    EXPECT_TRUE(rig.manager->IsHidden());
    rig.Undo(); // hide
    EXPECT_FALSE(rig.manager->IsHidden());
    rig.Undo(); // flip
    EXPECT_FALSE(opened().content->IsFlippedHorizontally());
    EXPECT_TRUE(same_place(opened().transform, moved));
    rig.Undo(); // invert
    EXPECT_FALSE(opened().content->IsInverted());
    rig.Undo(); // the drag
    EXPECT_EQ(opened().transform, start);
    rig.Undo(); // add b
    EXPECT_EQ(ids(*rig.manager), (std::vector<int>{0}));
    rig.Undo(); // add a
    EXPECT_EQ(rig.manager->GetCount(), 0);

    // Seven redos lead from the first add to the show, which is the state just before the removal.
    for (int i = 0; i < 7; ++i)
        rig.Redo();
    // Adding b opened stencil 1 and opening is not recorded, yet the redone steps must end with
    // stencil 0 opened, as it was when they were made.
    EXPECT_EQ(opened().id, 0);
    EXPECT_TRUE(opened().content->IsInverted());
    EXPECT_TRUE(opened().content->IsFlippedHorizontally());
    EXPECT_TRUE(same_place(opened().transform, flipped));
    EXPECT_FALSE(rig.manager->IsHidden());
    rig.Redo(); // remove
    rig.Redo(); // remove all
    EXPECT_EQ(rig.manager->GetCount(), 0);
    // Undo right after redo keeps their order although both only post their work.
    exec_in_thread(
        &rig.worker.thread,
        [&] {
            // All three run in one job of the worker. The last undo must win and bring stencil 1
            // back; if the redo's work landed last, the collection would be empty.
            history.Undo();
            history.Redo();
            history.Undo();
        },
        false, "");
    rig.Settle();
    EXPECT_EQ(ids(*rig.manager), (std::vector<int>{1}));
}

TEST(StencilsManager, UndoingAHideRestoresTheStateBeforeItWhateverHappenedUnrecorded)
{
    ManagerRig rig;
    ASSERT_TRUE(rig.manager->AddStencil(rig.Picture("a.png", 10, 10), QString()));
    rig.manager->HideStencils(true);  // recorded
    rig.manager->RemoveAllStencils(); // recorded
    rig.manager->HideStencils(false); // empty collection: not recorded
    rig.Undo();                       // the stencils come back
    rig.Undo();                       // the hide: shown, as before it
    // The stencils were already set to show before this undo, so it has to set the earlier state
    // outright; one that merely toggled could hide them.
    EXPECT_FALSE(rig.manager->IsHidden());
}

TEST(StencilsManager, UndoStepsOutliveTheManagerHarmlessly)
{
    auto rig = std::make_unique<ManagerRig>();
    ASSERT_TRUE(rig->manager->AddStencil(rig->Picture("a.png", 10, 10), QString()));
    // Once the painter's and the rig's references are gone this must expire, which proves that the
    // recorded steps do not keep the manager alive.
    std::weak_ptr<StencilsManager> weak = rig->manager;
    rig->painter.stencils.reset();
    rig->manager->SetOverlayHost(nullptr);
    rig->manager.reset();
    EXPECT_TRUE(weak.expired());
    // Nothing is expected but that the steps run without their manager and do no harm.
    rig->Undo();
    rig->Redo();
}

TEST(StencilCacheFolder, IsPrivateToTheProcessAndNamesFilesOnlyByWellFormedHashes)
{
    QTemporaryDir parent;
    // The parent has to be set before the first call of Path, so that the folder is made inside
    // the test's own directory.
    StencilCacheFolder::SetParentForTests(parent.path());
    const QString folder = StencilCacheFolder::Path();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(parent.path()));
    // 0x0077 takes in Qt's read, write and execute bits for group and others; none of them may be
    // set.
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(folder) & QFileDevice::ReadOwner, QFileDevice::ReadOwner);
    const QString good = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(StencilCacheFolder::FileForHash(good), folder + "/" + good + ".png");
    // A good hash is exactly 32 lower-case hex digits. The bad ones are empty, in capitals, a path
    // leading out of the folder, 33 digits, 31 digits and a slash, and plain text. The one with
    // the slash is 32 characters long, so the length alone does not decide.
    for (const QString& bad : {QString(), QString("0123456789ABCDEF0123456789abcdef"),
                               QString("../../../../tmp/x0123456789abcdef0123"), QString(good + "0"),
                               QString(good.left(31) + "/"), QString("x' locked='1")})
        EXPECT_EQ(StencilCacheFolder::FileForHash(bad), QString()) << bad.toStdString();
    StencilCacheFolder::Remove();
    EXPECT_FALSE(QDir(folder).exists());
    // The setting is process-wide, while the temporary directory is deleted at the end of this
    // test.
    StencilCacheFolder::SetParentForTests(QString());
}

// A painter with real layers: the alpha of the current layer blocks paint while its alpha is locked.
TEST(StencilsManager, TheLockedAlphaOfTheCurrentLayerBlocksItsTransparentPixels)
{
    archive_test::TestPainter painter(30, 20);
    LayerBitmap* layer = painter.AddBitmap("drawing");
    painter.mManager.SetCurrentLayerByIndex(0, true);
    ColorAPremul* px = layer->GetImage()->GetColors();
    // Columns 0 to 9 are transparent and 10 to 29 opaque, so the edge of the mask must fall
    // between 9 and 10 in every row.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            px[y * 30 + x] = x < 10 ? ColorAPremul(0, 0, 0, 0) : ColorAPremul(10, 20, 30, 255);
    auto manager = std::make_shared<StencilsManager>();
    manager->SetPainter(&painter);
    // With neither a stencil nor a locked alpha there is no mask at all, rather than one that is
    // free everywhere.
    EXPECT_EQ(manager->GetComposedMask(), nullptr);

    layer->SetLockedAlpha(true);
    manager->UpdateLayerAlphaMask();
    auto mask = manager->GetComposedMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->constScanLine(5)[9], 0);
    EXPECT_EQ(mask->constScanLine(5)[10], 255);
    FluidEngine& engine = *painter.mpEngine;
    const auto* cells = static_cast<const unsigned char*>(engine.GetLayer(FluidEngine_LayerType::Stencils));
    // The engine's grid has a border around the canvas, so the pixel at column 9, row 5 is found
    // by adding mBorder[0] across and mBorder[2] down. If both were 1, that would be column 10,
    // row 6 of the grid.
    EXPECT_EQ(cells[(5 + engine.mBorder[2]) * engine.mGridWidth + 9 + engine.mBorder[0]], 0);

    layer->SetLockedAlpha(false);
    manager->UpdateLayerAlphaMask();
    EXPECT_EQ(manager->GetComposedMask(), nullptr);
    // Reads through the pointer taken before the unlock: dropping the mask must also clear the
    // engine's cells back to 255, or the paint would stay blocked there.
    EXPECT_EQ(cells[(5 + engine.mBorder[2]) * engine.mGridWidth + 9 + engine.mBorder[0]], 255);
    manager->SetPainter(nullptr);
}

TEST(StencilsManager, ReadsTheLookFromTheSettingsWithinItsRanges)
{
    // The defaults can only be read from empty settings; the same call at the end keeps the stored
    // values out of later tests.
    test_support::clear_settings();
    EXPECT_EQ(StencilsManager::GetStencilsColor(), QColor(245, 40, 0));
    EXPECT_EQ(StencilsManager::GetInactiveColor(), QColor(245, 40, 0).lighter(115));
    EXPECT_NEAR(StencilsManager::GetStencilsOpacity(), 0.596f, 0.001f);
    struct Case {
        QVariant stored;
        float opacity;
    } cases[] = {{1, 0.2f}, {100, 1.0f}, {0, 0.2f}, {200, 1.0f}, {-5, 0.2f}, {"x", 0.596f}};
    // Numbers outside 1 to 100 count as the nearer end, so -5 gives 0.2 and 200 gives 1.0, while a
    // value that is no number gives the default. The inner scope ends the writing Settings object
    // before the opacity is read.
    for (const Case& c : cases) {
        {
            Settings settings;
            settings.beginGroup("stencils");
            settings.setValue("opacity", c.stored);
        }
        EXPECT_NEAR(StencilsManager::GetStencilsOpacity(), c.opacity, 0.001f)
            << c.stored.toString().toStdString();
    }
    {
        Settings settings;
        settings.beginGroup("stencils");
        settings.setValue("color", QString("not a colour"));
    }
    EXPECT_EQ(StencilsManager::GetStencilsColor(), QColor(245, 40, 0));
    test_support::clear_settings();
}

// The overlay actions' queries answer as the opened id and the count do, in every state of the set; a
// stencil holds paint back where its picture is covered and nowhere outside it.
TEST(StencilsManager, TheOverlaysQueriesAnswerAsTheOpenedIdAndTheCount)
{
    ManagerRig rig;
    StencilsManager& m = *rig.manager;
    struct Row {
        const char* state;
        bool opened, beside;
        int openedId;
    };
    auto check = [&](const Row& row) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(m.HasOpenedStencil(), row.opened);
        EXPECT_EQ(m.HasStencilsBesideOpened(), row.beside);
        EXPECT_EQ(m.GetOpenedId(), row.openedId);
        // Runs from -1, the id reported when nothing is opened, to 2, which no stencil here has.
        // Asking about -1 must give false even when GetOpenedId returns -1, hence the test of
        // row.opened first.
        for (int id = -1; id <= 2; ++id)
            EXPECT_EQ(m.IsOpenedStencil(id), row.opened && id == row.openedId) << id;
    };
    check({"none", false, false, -1});
    ASSERT_TRUE(m.AddStencil(rig.Picture("half.png", 10, 10, QRect(0, 0, 5, 10)), QString()));
    check({"one, opened", true, false, 0});
    m.OnOverlayClosed();
    check({"one, none opened", false, true, -1});
    ASSERT_TRUE(m.AddStencil(rig.Picture("b.png", 10, 10), QString()));
    check({"two, one opened", true, true, 1});
    m.OnOverlayClosed();
    check({"two, none opened", false, true, -1});

    const std::vector<StencilsManager::Stencil> all = m.GetStencils();
    ASSERT_EQ(all.size(), 2u);
    // Picked by id, since closing an overlay moves stencils about in the list.
    const StencilsManager::Stencil& half = all.back().id == 0 ? all.back() : all.front();
    ASSERT_EQ(half.id, 0);
    // The points count in the picture's own pixels: the stencil lies centred at (95, 45) on the
    // 200 x 100 canvas, yet (2, 5) hits its covered left half.
    EXPECT_TRUE(half.ContainsPoint(QPoint(2, 5))) << "covered";
    EXPECT_FALSE(half.ContainsPoint(QPoint(7, 5))) << "not covered";
    EXPECT_FALSE(half.ContainsPoint(QPoint(20, 5))) << "outside the picture";
    EXPECT_FALSE(half.ContainsPoint(QPoint(-1, 5)));
    EXPECT_FALSE(StencilsManager::Stencil().ContainsPoint(QPoint(0, 0))) << "no content";
}
