// The paper of the open artwork chosen in the paper dialog: the real window, its painter thread and
// the real papers folder; one undo step takes the whole choice back.
#include "qt/main_window/main_window.h"

#include "actions/actions.h"
#include "core/platform_paths.h"
#include "model/fluid/fluid.h"
#include "model/fluid/fluid_params.h"
#include "model/painter_interface.h"
#include "painter/auto_saver.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/dialogs/dialog_paper_select_ui.h"
#include "qt/panels/panel_layers.h"
#include "qt/presets/paper_list_model.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// A copy of the paper values taken at one moment in the painter thread, so a test can compare two
// moments without touching the painter's own data.
struct ArtworkPaper {
    QString filename;
    float strength = 0.0f;
    float scale = 0.0f;
    // artwork_paper replaces this with the current undo index, or with -2 when the painter has no
    // actions object.
    int undoIndex = -1;
};

// Runs the reader in the painter thread and waits up to 60 seconds for its result, so the calling
// test reads painter data without racing that thread. T needs a default constructor and
// assignment, since the result is created first and filled in later.
template <class T> T read_in_painter(MainWindow& window, std::function<T(PainterQtInterface*)> read)
{
    PainterQtInterface* painter = window.GetPainter();
    std::atomic<bool> done{false};
    T result{};
    painter->ExecuteInPainterThread(
        [&]() {
            result = read(painter);
            // Set after the result is stored: whoever sees the flag as true also sees the finished
            // result.
            done = true;
        },
        "");
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has one to return.
    EXPECT_TRUE(test_support::wait_until([&]() { return done.load(); }, 60000));
    return result;
}

ArtworkPaper artwork_paper(MainWindow& window)
{
    // The type is named here because a lambda does not let the compiler deduce T through
    // std::function.
    return read_in_painter<ArtworkPaper>(window, [](PainterQtInterface* p) {
        ArtworkPaper paper;
        FluidParams::Set& set = p->GetFluid()->GetParams().GetParameters();
        paper.filename = QString::fromStdString(set.GetString(FluidParameterIds::mPaperFilename)->GetValue());
        paper.strength = set.GetFloat(FluidParameterIds::renderPaperMultiplier)->GetValue();
        paper.scale = set.GetFloat(FluidParameterIds::mPaperScale)->GetValue();
        paper.undoIndex = p->GetActions() ? p->GetActions()->GetCurrentIndex() : -2;
        return paper;
    });
}

// Once the paper dialog shows: picks the texture of that name, sets two numbers, presses the button.
void when_paper_dialog_shown(DialogPaperSelect* dialog, const QString& texture,
                             QDialogButtonBox::StandardButton which)
{
    // Only arms a timer and returns, so it has to be called before the dialog is opened. The timer
    // then works from the event loop that runs while the dialog is up.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // Captured by value, as the function has long returned when the timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, texture, which]() {
        if (!dialog->isVisible())
            return;
        timer->stop();
        // Deleted later, not here: the timer is still emitting the signal that runs this lambda.
        timer->deleteLater();
        const PaperListModel* model = dialog->GetPapersModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row).data().toString() == texture)
                dialog->GetUi()->papers->setCurrentIndex(model->index(row));
        // These two numbers are the ones the tests expect back from the artwork after Ok.
        dialog->SetTextureStrength(0.35f);
        dialog->SetPaperScale(2.0f);
        QTest::mouseClick(dialog->GetUi()->buttonBox->button(which), Qt::LeftButton);
    });
    timer->start();
}

// Puts a paper named Rough into the user's papers folder before the test body builds its window,
// and takes it away again after that window is gone.
class MainWindowPaper : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::clear_settings();
        mPapers = user_data_path() + QStringLiteral("/Papers");
        // mkpath also succeeds when the folder is already there.
        ASSERT_TRUE(QDir().mkpath(mPapers));
        QImage image(64, 64, QImage::Format_Grayscale8);
        image.fill(QColor(120, 120, 120));
        ASSERT_TRUE(image.save(mPapers + QStringLiteral("/Rough.png")));
    }
    void TearDown() override
    {
        AutoSaver::Instance().RemoveFiles();
        // Only the file is removed; the folder stays.
        QFile::remove(mPapers + QStringLiteral("/Rough.png"));
    }
    QString mPapers;
};

} // namespace

// Cancel comes first and must leave the undo index alone, so the later check for exactly one more
// step covers both rounds. From index n, Cancel leaves n and Ok gives n + 1, although file name,
// strength and scale all changed.
TEST_F(MainWindowPaper, AcceptedPaperReachesTheArtworkAsOneUndoStepCancelChangesNothing)
{
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    // The title names the artwork once it is open; the paper values are read only after that.
    ASSERT_TRUE(
        test_support::wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }));
    ASSERT_TRUE(window.GetPaperSelectDialog());
    const ArtworkPaper before = artwork_paper(window);

    when_paper_dialog_shown(window.GetPaperSelectDialog(), QStringLiteral("Rough"), QDialogButtonBox::Cancel);
    EXPECT_FALSE(window.ChooseArtworkPaper());
    const ArtworkPaper cancelled = artwork_paper(window);
    EXPECT_EQ(cancelled.filename, before.filename);
    EXPECT_FLOAT_EQ(cancelled.strength, before.strength);
    EXPECT_EQ(cancelled.undoIndex, before.undoIndex);

    when_paper_dialog_shown(window.GetPaperSelectDialog(), QStringLiteral("Rough"), QDialogButtonBox::Ok);
    EXPECT_TRUE(window.ChooseArtworkPaper());
    // Asked repeatedly, each time through the painter thread, because the choice need not have
    // arrived there when the dialog call returns.
    ASSERT_TRUE(
        test_support::wait_until([&]() { return artwork_paper(window).filename.endsWith("Rough.png"); }));
    const ArtworkPaper after = artwork_paper(window);
    EXPECT_EQ(after.filename, mPapers + QStringLiteral("/Rough.png"));
    EXPECT_FLOAT_EQ(after.strength, 0.35f);
    EXPECT_FLOAT_EQ(after.scale, 2.0f);
    EXPECT_EQ(after.undoIndex, before.undoIndex + 1);

    // One undo puts every value back.
    read_in_painter<bool>(window, [](PainterQtInterface* p) { return p->GetActions()->Undo() != nullptr; });
    // The read above waited for Undo to finish, so this one sees the restored values.
    const ArtworkPaper undone = artwork_paper(window);
    EXPECT_EQ(undone.filename, before.filename);
    EXPECT_FLOAT_EQ(undone.strength, before.strength);
    EXPECT_FLOAT_EQ(undone.scale, before.scale);
}

TEST_F(MainWindowPaper, SceneSettingsShowTheArtworksPaperAndApplyAChangedOne)
{
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(
        test_support::wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }));
    const ArtworkPaper before = artwork_paper(window);
    DialogResizeArtwork* scene = window.GetResizeArtworkDialog();
    // The user opens the scene settings, picks another paper there, and accepts both dialogs.
    when_paper_dialog_shown(window.GetPaperSelectDialog(), QStringLiteral("Rough"), QDialogButtonBox::Ok);
    // A second timer for the outer dialog. The one armed above idles until the paper dialog shows,
    // which happens only after this one has clicked the paper button.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, scene]() {
        if (!scene->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        // The paper dialog opens from this click and the first timer accepts it; the next line
        // then accepts the scene settings with the new paper.
        QTest::mouseClick(scene->GetUi()->buttonBgPaper, Qt::LeftButton);
        scene->GetUi()->buttonBox->button(QDialogButtonBox::Ok)->click();
    });
    timer->start();
    window.ResizeArtwork();
    ASSERT_TRUE(
        test_support::wait_until([&]() { return artwork_paper(window).filename.endsWith("Rough.png"); }));
    const ArtworkPaper after = artwork_paper(window);
    EXPECT_FLOAT_EQ(after.strength, 0.35f);
    EXPECT_FLOAT_EQ(after.scale, 2.0f);
    // The paper of new artworks is left as it was.
    EXPECT_NE(window.GetNewArtworkDialog()->GetPaperFilename(), after.filename);
    // Shows that the wait above saw a real change and was not met from the start.
    EXPECT_NE(before.filename, after.filename);
}

// The Layers dock's paper button opens the same dialog on the artwork's paper.
TEST_F(MainWindowPaper, TheLayersDocksPaperButtonChoosesThePaperAsOneUndoStep)
{
    MainWindow window;
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(
        test_support::wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }));
    PanelLayers* panel = window.GetLayersPanel();
    ASSERT_NE(panel, nullptr);
    // The panel's layers model can arrive after the title, so the button is not pressed before it
    // is there.
    ASSERT_TRUE(test_support::wait_until([&]() { return panel->GetLayersModel() != nullptr; }));
    const ArtworkPaper before = artwork_paper(window);

    when_paper_dialog_shown(window.GetPaperSelectDialog(), QStringLiteral("Rough"), QDialogButtonBox::Ok);
    // click() presses the button without mouse events, so its place on the screen does not matter,
    // but a disabled button would ignore it.
    panel->findChild<QPushButton*>(QStringLiteral("buttonBgLayer"))->click();
    ASSERT_TRUE(
        test_support::wait_until([&]() { return artwork_paper(window).filename.endsWith("Rough.png"); }));
    const ArtworkPaper after = artwork_paper(window);
    EXPECT_FLOAT_EQ(after.strength, 0.35f);
    EXPECT_FLOAT_EQ(after.scale, 2.0f);
    EXPECT_EQ(after.undoIndex, before.undoIndex + 1);
}
