// The layers model over a real painter: its stack operations and undo steps, its item data and drag
// format, and its thread rule (each change reaches the views in the GUI thread, in step with the stack).

#include "painter_test_support.h"

#include "actions/actions.h"
#include "model/image/image.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "painter/layers_model.h"

#include <QBrush>
#include <QDataStream>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace painter_test;

namespace {

// A painter in this thread with `count` layers named L0 (top) .. L<count-1>.
struct LocalStack {
    // Declared before the model, which keeps a pointer to it, so that the model is destroyed
    // first.
    PainterAquarelle painter;
    std::unique_ptr<LayersModel> model;

    explicit LocalStack(int count)
    {
        setup_local(painter, 64, 48);
        model = std::make_unique<LayersModel>(&painter);
        LayerManager* layers = painter.GetLayerManager();
        // Tops up whatever the setup created, each new layer going in at the bottom; it never
        // removes one, so count must not be below the setup's own number of layers.
        while (layers->GetLayerCount() < count)
            model->CreateNewLayer(LayerType::FLUID, layers->GetLayerCount(), false);
        for (int i = 0; i < count; ++i)
            layers->GetLayerByIndex(i)->SetName("L" + std::to_string(i));
    }
    LayerManager* Layers() { return painter.GetLayerManager(); }
    Actions* History() { return painter.GetActions(); }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Layers()->GetLayerCount(); ++i)
            names.push_back(Layers()->GetLayerByIndex(i)->GetName());
        return names;
    }
};

using Names = std::vector<std::string>;

// Reads 32-bit rows until the payload ends, in QDataStream's default big-endian order. The pointer
// must not be null, so the callers check it first.
std::vector<int> row_list(const QMimeData* data)
{
    std::vector<int> rows;
    QDataStream in(data->data(LayersModel::kRowListMimeType));
    while (!in.atEnd()) {
        qint32 r;
        in >> r;
        rows.push_back(r);
    }
    return rows;
}

} // namespace

TEST(LayersModel, RemovalListsAreTakenInAscendingOrderAndKeepOneLayer)
{
    struct Case {
        std::vector<int> rows;
        Names left;
        // The row of each removal at the moment it happens, after earlier removals have moved the
        // rest up.
        std::vector<int> acted;
    };
    // For {2, 0} row 0 goes first, which moves L2 from row 2 to row 1, hence {0, 1}. In the third
    // list the repeated 3 counts once, and 9 and -1 are outside the stack. Asked to delete all
    // five, the model takes row 0 four times and stops at the last layer.
    const Case cases[] = {
        {{2, 0}, {"L1", "L3", "L4"}, {0, 1}},
        {{0, 2}, {"L1", "L3", "L4"}, {0, 1}},
        {{3, 3, 9, -1}, {"L0", "L1", "L2", "L4"}, {3}},
        {{0, 1, 2, 3, 4}, {"L4"}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        LocalStack stack(5);
        EXPECT_EQ(stack.model->RemoveLayersAtPos(c.rows, LayersModel::RemoveLayerReason::USER_DELETE),
                  c.acted);
        EXPECT_EQ(stack.Names(), c.left);
        // One undo step puts every removed layer back where it was.
        stack.History()->Undo();
        EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2", "L3", "L4"}));
    }
}

TEST(LayersModel, AUserDeleteWithALockedLayerRemovesNothingAndSaysSo)
{
    LocalStack stack(4);
    stack.Layers()->GetLayerByIndex(2)->SetLocked(true);
    const int steps = stack.History()->GetCount();
    // The lock on row 2 blocks the whole request: row 1 is not locked and still stays.
    EXPECT_TRUE(stack.model->RemoveLayersAtPos({1, 2}, LayersModel::RemoveLayerReason::USER_DELETE).empty());
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2", "L3"}));
    EXPECT_EQ(stack.History()->GetCount(), steps);
    // A merge ignores locks.
    EXPECT_EQ(stack.model->RemoveLayersAtPos({2}, LayersModel::RemoveLayerReason::COLLAPSE),
              (std::vector<int>{2}));
}

TEST(LayersModel, DuplicatesOfUnsortedOrRepeatedRowsUndoAndRedoWithoutLosingALayer)
{
    LocalStack stack(5);
    stack.model->DuplicateLayersAtPos({3, 1, 3});
    // Rows 1 and 3 are duplicated once each, and each copy goes right above its source. The first
    // copy pushes L3 from row 3 to row 4, so the second copy has to go in at 4 and not at 3.
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1 copy (1)", "L1", "L2", "L3 copy (1)", "L3", "L4"}));
    EXPECT_FALSE(stack.Layers()->GetLayerByIndex(1)->IsLocked());
    stack.History()->Undo();
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2", "L3", "L4"}));
    stack.History()->Redo();
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1 copy (1)", "L1", "L2", "L3 copy (1)", "L3", "L4"}));
    stack.History()->Undo();
    // One undo more than there is to take back: the fixture creates its layers with false as the
    // last argument, and their creation is not undone here.
    stack.History()->Undo();
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2", "L3", "L4"}));
}

TEST(LayersModel, DuplicatingALockedLayerGivesAnUnlockedCopyAndNothingGivesNoUndoStep)
{
    LocalStack stack(2);
    stack.Layers()->GetLayerByIndex(0)->SetLocked(true);
    stack.model->DuplicateLayersAtPos({0});
    EXPECT_EQ(stack.Names(), (Names{"L0 copy (1)", "L0", "L1"}));
    EXPECT_FALSE(stack.Layers()->GetLayerByIndex(0)->IsLocked());
    // Row 1 is L0 again, pushed down by its first copy. The next copy takes row 1 and the number
    // 2, as (1) is in use.
    stack.model->DuplicateLayersAtPos({1});
    EXPECT_EQ(stack.Layers()->GetLayerByIndex(1)->GetName(), "L0 copy (2)");
    const int steps = stack.History()->GetCount();
    // No row 17 exists, and a request that copies nothing must not leave an empty step in the
    // history.
    stack.model->DuplicateLayersAtPos({17});
    EXPECT_EQ(stack.History()->GetCount(), steps);
}

TEST(LayersModel, NewLayersAreClampedIntoTheStackAndMadeCurrent)
{
    struct Case {
        int pos;
        int row;
    };
    // Three layers have the insert positions 0 to 3, so -5 becomes 0 and 40 becomes 3, below the
    // last layer.
    for (const Case& c : {Case{-5, 0}, Case{1, 1}, Case{40, 3}}) {
        LocalStack stack(3);
        LayerBitmap* layer = stack.model->CreateNewLayer(LayerType::FLUID, c.pos, true);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(stack.Layers()->GetLayerIndexById(layer->GetId()), c.row);
        EXPECT_EQ(stack.Layers()->GetCurrentLayerId(), layer->GetId());
        stack.History()->Undo();
        EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2"}));
    }
}

TEST(LayersModel, AddingALayerTheStackHoldsAnnouncesNoRow)
{
    LocalStack stack(2);
    QSignalSpy inserted(stack.model.get(), &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(stack.model->AddLayer(stack.Layers()->GetLayerByIndex(0), 1));
    EXPECT_FALSE(stack.model->AddLayer(nullptr, 0));
    // A rowsInserted signal for a refused layer would make views count a row that the stack does
    // not have.
    EXPECT_EQ(inserted.count(), 0);
    Layer* extra = stack.Layers()->CreateNewLayer(LayerType::BITMAP, ColorA<unsigned char>(0, 0, 0, 0));
    // Here -1 means the end of the stack, row 2 after two layers, whereas CreateNewLayer takes a
    // negative position as the top.
    EXPECT_TRUE(stack.model->AddLayer(extra, -1));
    EXPECT_EQ(stack.Layers()->GetLayerIndexById(extra->GetId()), 2);
    EXPECT_EQ(inserted.count(), 1);
}

TEST(LayersModel, MovesFollowQtsRowConventionAsOneUndoStep)
{
    struct Case {
        std::vector<int> rows;
        int destination;
        Names after;
    };
    // The destination is the gap above that row, counted before anything moves, so row 3 stays put
    // for both 3 and 4, and 5 is the end. The moved rows keep their stack order: {3, 1} to 0 gives
    // L1, L3.
    const Case cases[] = {
        {{1, 2}, 0, {"L1", "L2", "L0", "L3", "L4"}}, {{3}, 3, {"L0", "L1", "L2", "L3", "L4"}},
        {{3}, 4, {"L0", "L1", "L2", "L3", "L4"}},    {{4}, 1, {"L0", "L4", "L1", "L2", "L3"}},
        {{3, 1}, 0, {"L1", "L3", "L0", "L2", "L4"}}, {{0}, 5, {"L1", "L2", "L3", "L4", "L0"}},
    };
    for (const Case& c : cases) {
        LocalStack stack(5);
        const int steps = stack.History()->GetCount();
        stack.model->MoveRow(c.rows, c.destination, true);
        EXPECT_EQ(stack.Names(), c.after);
        // A drop where the rows already are is still the user's step, undone like any other.
        EXPECT_EQ(stack.History()->GetCount(), steps + 1);
        stack.History()->Undo();
        EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2", "L3", "L4"}));
    }
}

TEST(LayersModel, CollapseMergesIntoTheLowestRowAndRefusesAHiddenOne)
{
    LocalStack stack(4);
    EXPECT_EQ(stack.model->CollapseLayers({2}), nullptr);
    stack.Layers()->GetLayerByIndex(1)->SetVisible(false);
    EXPECT_EQ(stack.model->CollapseLayers({2, 1}), nullptr);
    // Hidden below a visible one, too: the merge would drop its paint.
    EXPECT_EQ(stack.model->CollapseLayers({0, 1}), nullptr);
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2", "L3"}));
    // The repeated 2 counts once. L2 goes into L3, which moves up from row 3 to row 2 as L2
    // leaves.
    LayerBitmap* merged = stack.model->CollapseLayers({3, 2, 2});
    ASSERT_NE(merged, nullptr);
    // The layer above merges down into the lower one, whose name the result keeps.
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L3"}));
    EXPECT_EQ(stack.Layers()->GetLayerIndexById(merged->GetId()), 2);
    EXPECT_EQ(merged->GetType(), LayerType::FLUID);
    stack.History()->Undo();
    EXPECT_EQ(stack.Names(), (Names{"L0", "L1", "L2", "L3"}));
}

TEST(LayersModel, EditingAcceptsOnlyTheEditRoleOnRealCells)
{
    LocalStack stack(3);
    LayersModel& m = *stack.model;
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(m.setData(m.index(0, 2), "x", Qt::DisplayRole));
    EXPECT_FALSE(m.setData(m.index(0, 1), "x", Qt::EditRole));
    EXPECT_FALSE(m.setData(m.index(0, 4), 3, Qt::EditRole));
    EXPECT_FALSE(m.setData(m.index(7, 0), false, Qt::EditRole));
    EXPECT_FALSE(m.setData(QModelIndex(), false, Qt::EditRole));
    // A refused edit must not announce a change either, or views would repaint for nothing.
    EXPECT_EQ(changed.count(), 0);

    // The name has a letter outside ASCII, so a conversion from QString that is not UTF-8 would
    // spoil it.
    EXPECT_TRUE(m.setData(m.index(1, 2), QString::fromUtf8("Wäsche"), Qt::EditRole));
    EXPECT_EQ(stack.Layers()->GetLayerByIndex(1)->GetName(), "Wäsche");
    EXPECT_TRUE(m.setData(m.index(1, 0), false, Qt::EditRole));
    EXPECT_FALSE(stack.Layers()->GetLayerByIndex(1)->IsVisible());

    Layer* layer = stack.Layers()->GetLayerByIndex(2);
    // The pair holds the alpha lock first and the layer lock second, so this locks the layer
    // alone.
    EXPECT_TRUE(m.setData(m.index(2, 3), QVariant::fromValue(qMakePair(false, true)), Qt::EditRole));
    EXPECT_TRUE(layer->IsLocked());
    // The alpha lock of a locked layer stays as it is.
    EXPECT_TRUE(m.setData(m.index(2, 3), QVariant::fromValue(qMakePair(true, true)), Qt::EditRole));
    EXPECT_FALSE(layer->IsLockedAlpha());
    // A locked row gets a dark background; an unlocked one returns an invalid value, which leaves
    // the background to the view.
    EXPECT_EQ(m.data(m.index(2, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(25, 25, 25));
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
}

TEST(LayersModel, ItemDataAndTheProgressStrip)
{
    LocalStack stack(3);
    LayersModel& m = *stack.model;
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.columnCount(), 5);
    EXPECT_FALSE(m.data(m.index(5, 2)).isValid());
    EXPECT_EQ(m.data(m.index(1, 1), Qt::EditRole).toString(), "L1");
    EXPECT_EQ(m.data(m.index(1, 2)).toString(), "L1");
    stack.Layers()->GetLayerByIndex(1)->SetOpacity(0.25f);
    EXPECT_EQ(m.data(m.index(1, 4)).toString(), "25");
    EXPECT_EQ(m.data(m.index(1, 0)).value<QPixmap>().size(), QSize(18, 18));
    EXPECT_EQ(m.data(m.index(1, 3)).value<QPixmap>().size(), QSize(8, 12));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Visibility");
    EXPECT_FALSE(m.headerData(2, Qt::Horizontal).isValid());

    const int id = stack.Layers()->GetLayerIdAtIndex(1);
    struct Case {
        int value, maximum;
        bool running;
        int step;
        bool bar;
    };
    // The step is value * 10 / maximum, held within 0 to 10: 50 of 100 gives 5, 101 gives 10, -5
    // gives 0. A maximum of 0 gives -1 and no bar. While running, the bar goes away once the value
    // reaches the maximum; with running false, step 10 is still drawn.
    for (const Case& c :
         {Case{50, 100, true, 5, true}, Case{100, 100, true, 10, false}, Case{101, 100, true, 10, false},
          Case{100, 100, false, 10, true}, Case{-5, 100, true, 0, true}, Case{5, 0, true, -1, false}}) {
        m.CreateProgressBar(c.value, c.maximum, id, c.running);
        EXPECT_EQ(m.GetProgressStep(), c.step) << c.value << "/" << c.maximum;
        const QPixmap cell = m.data(m.index(1, 1)).value<QPixmap>();
        // The bar's background is grey 80, and the pixel (1, 10) lies between two marks, so its
        // colour tells whether a bar was drawn.
        EXPECT_EQ(cell.toImage().pixelColor(1, 10) == QColor(80, 80, 80), c.bar)
            << c.value << "/" << c.maximum;
        if (c.bar) {
            EXPECT_EQ(cell.size(), QSize(28, 21));
        }
        // Each step is a mark one pixel wide, every three pixels, so step 5 marks x = 0, 3, 6, 9
        // and 12 within the first 15.
        if (c.bar && c.running && c.step == 5) {
            const QImage bar = cell.toImage();
            for (int x = 0; x < 15; ++x)
                EXPECT_EQ(bar.pixelColor(x, 10) != QColor(80, 80, 80), x % 3 == 0) << x;
        }
    }
}

TEST(LayersModel, TheRowListCarriesEachDraggedRowOnceInFirstOrder)
{
    LocalStack stack(6);
    LayersModel& m = *stack.model;
    // Nothing picked gives null, not an empty object.
    EXPECT_EQ(m.mimeData({}), nullptr);
    std::unique_ptr<QMimeData> data(
        m.mimeData({m.index(5, 1), m.index(5, 2), m.index(2, 1), m.index(5, 4), m.index(2, 3)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(LayersModel::kRowListMimeType), QByteArray::fromHex("0000000500000002"));
    EXPECT_EQ(row_list(data.get()), (std::vector<int>{5, 2}));
    EXPECT_TRUE(m.mimeTypes().contains(LayersModel::kRowListMimeType));
    EXPECT_EQ(m.supportedDropActions(), Qt::MoveAction);
    EXPECT_TRUE(m.flags(m.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_EQ(m.flags(QModelIndex()), Qt::ItemIsDropEnabled);
    EXPECT_EQ(m.FilterValidPositions({5, -1, 0, 9}), (std::vector<int>{5, 0}));
}

// The drag format over a table of selections: each dragged row once, in the order its first cell was
// picked, whichever columns were picked; rows outside the stack are left out.
TEST(LayersModel, TheRowListOfEverySelectionHoldsItsRowsOnceInFirstOrder)
{
    LocalStack stack(6);
    LayersModel& m = *stack.model;
    struct Case {
        std::vector<std::pair<int, int>> cells;
        std::vector<int> rows;
    };
    // In the fourth list rows 5 and 0 come up again in other columns; their first picks fix the
    // order 5, 0, 2.
    const Case cases[] = {
        {{{0, 1}}, {0}},
        {{{3, 1}, {3, 2}, {3, 3}, {3, 4}}, {3}},
        {{{1, 1}, {4, 2}, {0, 3}}, {1, 4, 0}},
        {{{5, 4}, {0, 1}, {5, 1}, {0, 2}, {2, 3}}, {5, 0, 2}},
        {{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        QModelIndexList picked;
        for (const auto& cell : c.cells)
            picked.push_back(m.index(cell.first, cell.second));
        std::unique_ptr<QMimeData> data(m.mimeData(picked));
        ASSERT_TRUE(data);
        EXPECT_EQ(row_list(data.get()), c.rows);
        // Four bytes a row, big-endian, as the drop buttons read it.
        EXPECT_EQ(data->data(LayersModel::kRowListMimeType).size(), int(4 * c.rows.size()));
    }
}

// What a view relies on: each notification arrives in the GUI thread, and the model shows the state
// the notification describes (before the change for "about to", after it for the others).
class StepChecker {
public:
    // Direct connections run each check inside the emitting call, in the emitting thread. A queued
    // one would run later in the GUI thread and so hide a wrong thread or a stack already changed.
    // The checker must be made in the GUI thread, and since the connections end with the model and
    // not with the checker, no row may change once the checker is gone.
    StepChecker(LayersModel* model, LayerManager* layers) : mModel(model), mLayers(layers)
    {
        QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeInserted, model,
            [this](const QModelIndex&, int first, int last) {
                Check();
                // The count is taken while the model still shows the old rows: with 3 rows, an
                // insert of first = last = 1 expects 4.
                mExpected = mModel->rowCount() + last - first + 1;
            },
            Qt::DirectConnection);
        QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
            [this](const QModelIndex&, int first, int last) {
                Check();
                // The rows to go must still be there: a last row beyond the count means that the
                // stack changed before the announcement.
                if (last >= mModel->rowCount())
                    ++mFaults;
                mExpected = mModel->rowCount() - (last - first + 1);
            },
            Qt::DirectConnection);
        for (auto done : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(
                model, done, model,
                [this] {
                    Check();
                    if (mModel->rowCount() != mExpected)
                        ++mFaults;
                    ++mSteps;
                },
                Qt::DirectConnection);
        QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeMoved, model,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                Check();
                // The id follows the layer when its row changes. Only the first row is noted, so
                // the check assumes that rows move one at a time.
                mMovedId = mLayers->GetLayerIdAtIndex(from);
                // Qt counts the destination before the move: from 1 to 3 the layer ends at row 2,
                // from 3 to 1 at row 1.
                mMovedTo = to > from ? to - 1 : to;
            },
            Qt::DirectConnection);
        QObject::connect(
            model, &QAbstractItemModel::rowsMoved, model,
            [this] {
                Check();
                if (mLayers->GetLayerIdAtIndex(mMovedTo) != mMovedId)
                    ++mFaults;
                ++mSteps;
            },
            Qt::DirectConnection);
    }
    int Faults() const { return mFaults.load(); }
    int Steps() const { return mSteps.load(); }

private:
    void Check()
    {
        if (QThread::currentThread() != mGui)
            ++mFaults;
    }
    LayersModel* mModel;
    LayerManager* mLayers;
    QThread* mGui = QThread::currentThread();
    int mExpected = 0;
    int mMovedId = -1;
    int mMovedTo = -1;
    // Atomic, because a notification from the wrong thread would count its fault there.
    std::atomic<int> mFaults{0};
    std::atomic<int> mSteps{0};
};

// Views connect to the model with automatic connections: a notification emitted in the painter thread
// would reach them queued, after the stack had changed.
TEST(LayersModel, ChangesFromThePainterThreadReachTheGuiInStepWithTheStack)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(96, 64));
    LayersModel model(rig.painter);
    rig.painter->SetLayersModel(&model);
    StepChecker checker(&model, rig.painter->GetLayerManager());
    // The GUI keeps reading every cell, as a visible view does, while the painter changes the stack.
    std::atomic<bool> done{false};
    int reads = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                (void)model.data(model.index(r, c));
        ++reads;
    });
    reader.start(1);
    rig.painter->ExecuteInPainterThread(
        [&] {
            // With one notification per row, a round makes two new layers, two copies, two moves
            // and two removals: 48 in six rounds, before undo and redo add theirs. The undos take
            // back the removal and the move, and the redo repeats the move, so each round leaves
            // four more layers.
            for (int round = 0; round < 6; ++round) {
                model.CreateNewLayer(LayerType::FLUID, 0, true);
                model.CreateNewLayer(LayerType::BITMAP, 1, true);
                model.DuplicateLayersAtPos({1, 0});
                model.MoveRow({0, 2}, 4, true);
                model.RemoveLayersAtPos({1, 3}, LayersModel::RemoveLayerReason::USER_DELETE);
                rig.painter->GetActions()->Undo();
                rig.painter->GetActions()->Undo();
                rig.painter->GetActions()->Redo();
            }
            rig.painter->SetupNewArtwork(
                96, 64, [] {}, false);
            done = true;
        },
        "");
    // The job uses locals of this function by reference, so the function waits for done before
    // going on.
    ASSERT_TRUE(test_support::wait_until([&] { return done.load(); }));
    reader.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(checker.Faults(), 0);
    EXPECT_GT(checker.Steps(), 50);
    // Without reads during the run no view would have competed with the painter, and the other
    // checks would prove little.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(model.rowCount(), 1);
    // The model was declared after the rig and is destroyed first, so the painter must let go of
    // it here.
    rig.painter->SetLayersModel(nullptr);
}

// After a new artwork the view reads every row at once, while the painter thread's passes repaint the
// layers' thumbnails: the rows show the copies the painter thread takes, never a thumbnail half
// written. Each round leaves the thumbnail in magenta, as a repaint that has written its pixels and not
// yet finished, while the view reads the rows (ThreadSanitizer also reports the read of one).
TEST(LayersModel, RowsReadAfterANewArtworkNeverShowAThumbnailBeingRepainted)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(96, 64));
    LayersModel model(rig.painter);
    rig.painter->SetLayersModel(&model);
    bool reset = false;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { reset = true; });
    // Relaxed: the count must not order the two threads' accesses for the sanitizer.
    std::atomic<int> reads{0};
    int shown = 0, halfWritten = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (!reset)
            return;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QImage row = model.data(model.index(r, 1)).value<QPixmap>().toImage();
            if (row.isNull())
                continue;
            ++shown;
            // The fill covers the whole thumbnail, so one pixel in the middle is enough; the
            // thresholds accept colours close to magenta.
            const QColor c = row.pixelColor(row.width() / 2, row.height() / 2);
            if (c.red() > 200 && c.green() < 60 && c.blue() > 200)
                ++halfWritten;
        }
        reads.fetch_add(1, std::memory_order_relaxed);
    });
    reader.start(1);
    std::atomic<bool> done{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            rig.painter->SetupNewArtwork(
                96, 64, [] {}, false);
            auto* layer = dynamic_cast<LayerBitmap*>(rig.painter->GetLayerManager()->GetLayerByIndex(0));
            // One deadline for all rounds, so that a GUI thread that stops reading ends the loops
            // instead of hanging them.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (int round = 0; layer && round < 10 && std::chrono::steady_clock::now() < until; ++round) {
                layer->GetThumbnail()->Fill(ColorAPremul(255, 0, 255, 255));
                const int before = reads.load(std::memory_order_relaxed);
                // The first new read may belong to a pass begun before the fill, so three are
                // awaited; the later ones read the rows wholly while the thumbnail is magenta.
                while (reads.load(std::memory_order_relaxed) < before + 3 &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                layer->UpdateThumbnail();
            }
            done = true;
        },
        "");
    ASSERT_TRUE(test_support::wait_until([&] { return done.load(); }));
    reader.stop();
    // Ten rounds wait for three reads each; fewer than 30 means that rounds were cut short or
    // skipped.
    EXPECT_GE(reads.load(), 30);
    EXPECT_GT(shown, 0) << "the new artwork's row shows its thumbnail";
    EXPECT_EQ(halfWritten, 0) << "a row showed the thumbnail while the painter thread was writing it";
    rig.painter->SetLayersModel(nullptr);
}

// The row observers run in the GUI thread after the change. A change to a layer that has left the stack
// by then repaints nothing; a change to a layer that stays repaints the row the layer has by then.
TEST(LayersModel, AChangeToALayerRemovedBeforeItsObserverRanRepaintsNothing)
{
    Watchdog watchdog;
    set_engine_setting("CPP");
    ThreadedPainter rig;
    ASSERT_TRUE(rig.InitializeSmall(96, 64));
    LayersModel model(rig.painter);
    rig.painter->SetLayersModel(&model);
    LayerManager* layers = rig.painter->GetLayerManager();
    int removedId = -1, keptId = -1;
    ASSERT_TRUE(rig.Run([&] {
        model.CreateNewLayer(LayerType::BITMAP, 0, false);
        model.CreateNewLayer(LayerType::BITMAP, 0, false);
        // The second layer was also put at row 0, so it lies above the first: row 0 is to be
        // removed, row 1 kept.
        removedId = layers->GetLayerIdAtIndex(0);
        keptId = layers->GetLayerIdAtIndex(1);
    }));
    // The announcements the registrations made are through.
    ASSERT_TRUE(rig.Run([] {}));
    QCoreApplication::processEvents();

    struct Announced {
        bool valid;
        int row, first, last;
    };
    std::vector<Announced> announced;
    // Declared after announced and so destroyed before it, which ends the connection while the
    // vector still exists.
    QObject context;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         // Row and columns are copied as numbers, since a model index does not
                         // stay valid when rows change.
                         announced.push_back({a.isValid() && b.isValid(), a.row(), a.column(), b.column()});
                     });
    std::atomic<bool> done{false};
    rig.painter->ExecuteInPainterThread(
        [&] {
            // With the GUI thread parked, the observers' calls wait in its queue until after the removal.
            GUI_PauseResume_ScopedGuard parked(rig.painter);
            Layer* removed = layers->GetLayerById(removedId);
            removed->SetOpacity(0.3f);
            removed->SetVisible(false);
            removed->SetLocked(true);
            layers->GetLayerById(keptId)->SetOpacity(0.6f);
            // The layer has just been locked, so a USER_DELETE would be refused; COLLAPSE ignores
            // the lock.
            model.RemoveLayersAtPos({layers->GetLayerIndexById(removedId)},
                                    LayersModel::RemoveLayerReason::COLLAPSE);
            done = true;
        },
        "");
    ASSERT_TRUE(test_support::wait_until([&] { return done.load(); }));
    // done is set before the guard lets the GUI thread go. An empty job after it shows that the
    // first one has ended, and only then are the calls still waiting handled.
    ASSERT_TRUE(rig.Run([] {}));
    QCoreApplication::processEvents();
    ASSERT_FALSE(layers->HasLayerId(removedId));
    ASSERT_EQ(layers->GetLayerIndexById(keptId), 0);

    bool keptShown = false;
    for (const Announced& a : announced) {
        SCOPED_TRACE(::testing::Message() << "row " << a.row << ", columns " << a.first << " to " << a.last);
        EXPECT_TRUE(a.valid) << "an announcement for no row";
        if (!a.valid)
            continue;
        // Only the removed layer's visibility was changed, so a repaint of column 0 alone could
        // come from no other layer.
        EXPECT_FALSE(a.first == 0 && a.last == 0) << "the removed layer's visibility was repainted";
        if (a.first <= 4 && 4 <= a.last) {
            EXPECT_EQ(a.row, 0) << "an opacity cell other than the kept layer's";
            // A range that starts at column 4 is the opacity's own repaint; a repaint of the whole
            // row would not count.
            keptShown = keptShown || (a.row == 0 && a.first == 4);
        }
    }
    EXPECT_TRUE(keptShown) << "the kept layer's opacity was not repainted at its new row";
    rig.painter->SetLayersModel(nullptr);
}

TEST(LayersModel, AReleasedModelOutlivesItsPainterAsAnEmptyTable)
{
    auto painter = std::make_unique<PainterAquarelle>();
    setup_local(*painter, 64, 48);
    LayersModel model(painter.get());
    model.CreateNewLayer(LayerType::FLUID, 0, false);
    ASSERT_EQ(model.rowCount(), 2);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Has to come before the painter is destroyed, as the model works through its pointer until
    // then.
    model.ReleasePainter();
    EXPECT_EQ(reset.count(), 1);
    model.ReleasePainter();
    EXPECT_EQ(reset.count(), 1) << "a second release changes nothing";
    painter.reset();

    // What item views ask while they are torn down after the painter went.
    EXPECT_EQ(model.GetPainter(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows, index() gives an invalid index, so the calls below test that data and setData
    // accept one.
    EXPECT_FALSE(model.index(0, 0).isValid());
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.setData(model.index(0, 0), false, Qt::EditRole));
}
