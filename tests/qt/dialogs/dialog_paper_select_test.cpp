// The paper dialog as its clients and a user meet it: the real papers folder and colour file of the
// test's data folder, the real form, exec() ended by the real OK and Cancel buttons.
#include "qt/dialogs/dialog_paper_select.h"
#include "qt/dialogs/dialog_paper_select_ui.h"

#include "core/platform_paths.h"
#include "core/settings.h"
#include "qt/colors/colors_model.h"
#include "qt/colors/colors_view.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_new_artwork_ui.h"
#include "qt/presets/paper_list_model.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>

namespace {

// Drives the paper dialog through its public setters, its form and its model, and checks the
// results against real files. SetUp() gives each test cleared settings, an empty papers folder and
// three canvas colours. WritePaper() then fills the folder, and ExecAndPress() runs the modal
// dialog and ends it with a real click. Papers must be on disk before the dialog lists them,
// either on being shown or through an explicit reload. Some tests replace the dialog's question
// and file-choice callbacks, so that no box waits for a user.
class DialogPaperSelectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialog stores its paper order in the settings when it hides, so an order left by one
        // test would otherwise shape the list of the next.
        Settings().clear();
        mPapers = user_data_path() + QStringLiteral("/Papers");
        // Removing the folder first also clears papers left by a run that ended before TearDown();
        // they would show up in the expected lists and counts.
        QDir(mPapers).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(mPapers));
        const QString colors = user_data_path() + QStringLiteral("/Colors");
        ASSERT_TRUE(QDir().mkpath(colors));
        // The dialog writes added colours back to this file. Truncating and rewriting it for each
        // test keeps the starting count at three rows.
        QFile file(colors + QStringLiteral("/paper.colors"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#ffffff\tWhite\n#f5eedc\tCream\n#dcdcdc\tGrey\n");
    }
    void TearDown() override { QDir(mPapers).removeRecursively(); }

    // Writes a square PNG of one grey into the papers folder and returns its full path, the form
    // in which the dialog hands papers in and out. The save is checked with EXPECT because the
    // fatal ASSERT macros only work in functions that return void.
    QString WritePaper(const QString& name, int grey = 128, int side = 96)
    {
        QImage image(side, side, QImage::Format_Grayscale8);
        image.fill(QColor(grey, grey, grey));
        const QString path = QDir(mPapers).filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Runs exec() and, once it shows, the check and then a click on the button of the box.
    static int ExecAndPress(DialogPaperSelect& dialog, QDialogButtonBox::StandardButton which,
                            const std::function<void()>& whileShown = {})
    {
        // exec() blocks in its own event loop, so the callback has to be queued beforehand; the
        // zero timer fires once that loop runs. With the dialog as context object, the callback is
        // dropped if the dialog is destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, which, whileShown]() {
            // A failed ASSERT inside whileShown returns from that callback alone, so the click
            // below still follows and exec() still ends.
            if (whileShown)
                whileShown();
            // This click is what ends exec(). Without it the test would hang in the modal loop.
            QTest::mouseClick(dialog.GetUi()->buttonBox->button(which), Qt::LeftButton);
        });
        return dialog.exec();
    }

    QString mPapers;
};

TEST_F(DialogPaperSelectTest, FormAsDesigned)
{
    DialogPaperSelect dialog;
    Ui_DialogPaperSelect* ui = dialog.GetUi();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Canvas"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogPaperSelect"));
    struct Button {
        QPushButton* button;
        const char* tip;
        const char* picture;
    };
    // Each row pairs a button with its tool tip and resource path; the tip doubles as the label in
    // failure messages.
    for (const Button& b :
         {Button{ui->buttonAddTexture, "Import Canvas Texture", ":/icons/final/hires/layer-import.png"},
          Button{ui->buttonRemoveTexture, "Remove Canvas Texture", ":/icons/final/hires/layer-remove-2.png"},
          Button{ui->buttonAddColor, "Add Canvas Color", ":/icons/final/hires/layer-add-2.png"},
          Button{ui->buttonRemoveColor, "Remove Canvas Color", ":/icons/final/hires/layer-remove-2.png"}}) {
        // Equal minimum and maximum sizes mean that a layout cannot stretch or shrink the button.
        EXPECT_EQ(b.button->minimumSize(), QSize(24, 24)) << b.tip;
        EXPECT_EQ(b.button->maximumSize(), QSize(24, 24)) << b.tip;
        EXPECT_TRUE(b.button->text().isEmpty()) << b.tip;
        EXPECT_EQ(b.button->toolTip(), QString::fromLatin1(b.tip));
        // The button shows the shipped picture, not an empty icon.
        const QImage picture(QString::fromLatin1(b.picture));
        // Without this check a missing resource would give two empty pixmaps below, and they would
        // compare equal.
        ASSERT_FALSE(picture.isNull()) << b.picture;
        const QIcon shipped(QString::fromLatin1(b.picture));
        // QIcon has no equality operator, so both icons are rendered at the picture's own size and
        // compared as images.
        EXPECT_EQ(b.button->icon().pixmap(picture.size()).toImage(),
                  shipped.pixmap(picture.size()).toImage());
    }
    // The texture-scale pair agrees from the start: 100 % is slider position 20.
    EXPECT_EQ(ui->spinboxPaperScale->value(), 100);
    // One slider step stands for 5 %, so 100 / 5 = 20.
    EXPECT_EQ(ui->sliderPaperScale->value(), 20);
    EXPECT_EQ(ui->spinboxPaperScale->suffix(), QStringLiteral("%"));
    // The lists and sliders take focus by click, the buttons by tab in the form's order.
    EXPECT_EQ(ui->papers->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(ui->sliderTextureStrength->focusPolicy(), Qt::ClickFocus);
    // Only two links of the tab chain are checked: from import to remove texture, and from the
    // last tool button to the button box.
    EXPECT_EQ(ui->buttonAddTexture->nextInFocusChain(), ui->buttonRemoveTexture);
    EXPECT_EQ(ui->buttonRemoveColor->nextInFocusChain(), ui->buttonBox);
}

// The lists' item delegates belong to their lists: none outlives the dialog.
TEST_F(DialogPaperSelectTest, TheListsDelegatesGoWithTheDialog)
{
    // Held by pointer so that the dialog can be destroyed in the middle of the test, while the
    // watchers below live on.
    auto dialog = std::make_unique<DialogPaperSelect>();
    Ui_DialogPaperSelect* ui = dialog->GetUi();
    // A QPointer becomes null when its object is destroyed, so it can be asked about the delegate
    // afterwards without touching freed memory.
    QPointer<QAbstractItemDelegate> papers = ui->papers->itemDelegate();
    QPointer<QAbstractItemDelegate> colours = ui->colorsView->itemDelegate();
    // Both must start non-null, or the isNull() checks at the end would pass without proving
    // anything.
    ASSERT_TRUE(papers && colours);
    dialog.reset();
    // No event loop runs here, so objects released through deleteLater() would still be alive.
    // This call carries out those pending deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(papers.isNull()) << "the papers list's delegate outlived the dialog";
    EXPECT_TRUE(colours.isNull()) << "the colours list's delegate outlived the dialog";
}

TEST_F(DialogPaperSelectTest, NumbersGoThroughTheSpinBoxes)
{
    DialogPaperSelect dialog;
    Ui_DialogPaperSelect* ui = dialog.GetUi();
    // One step of the table: set performs the change, then the spin box must show shown and its
    // slider must stand at position.
    struct Case {
        const char* what;
        std::function<void()> set;
        Spinbox* spin;
        int shown;
        QSlider* slider;
        int position;
    };
    // The cases run in order on one dialog and build on each other. Percentages come from the
    // factor: 0.125 is 12.5 and rounds to 13, while 5.0 is 500 and is held at 400, slider position
    // 400 / 5 = 80. Paint structure has 0.003 as its 100 %, so 0.0015 gives 50 and 0.01 is held at
    // 100. 0.00225 would be 75 exactly, but float arithmetic lands just below and truncation
    // leaves 74.
    const Case cases[] = {
        {"visibility 0.125 goes away from zero", [&] { dialog.SetTextureStrength(0.125f); },
         ui->spinboxTextureStrength, 13, ui->sliderTextureStrength, 13},
        {"scale 5 stops at 400", [&] { dialog.SetPaperScale(5.0f); }, ui->spinboxPaperScale, 400,
         ui->sliderPaperScale, 80},
        {"scale 0.3 stops at 50", [&] { dialog.SetPaperScale(0.3f); }, ui->spinboxPaperScale, 50,
         ui->sliderPaperScale, 10},
        {"structure 0.0015", [&] { dialog.SetPaintStructureStrength(0.0015f); },
         ui->spinboxPaintStructureStrength, 50, ui->sliderPaintStructureStrength, 50},
        {"structure 0.00225 is truncated", [&] { dialog.SetPaintStructureStrength(0.00225f); },
         ui->spinboxPaintStructureStrength, 74, ui->sliderPaintStructureStrength, 74},
        {"structure 0.01 stops at 100", [&] { dialog.SetPaintStructureStrength(0.01f); },
         ui->spinboxPaintStructureStrength, 100, ui->sliderPaintStructureStrength, 100},
        {"typed scale 123 moves the slider, keeps the text", [&] { ui->spinboxPaperScale->setValue(123); },
         ui->spinboxPaperScale, 123, ui->sliderPaperScale, 24},
        {"slider to 24 gives 120",
         [&] {
             // The case before left the slider at 24, and setting an unchanged value emits no
             // signal. Going to 23 first makes the move to 24 a real change, which sets the spin
             // box to 24 * 5 = 120 instead of leaving the typed 123.
             ui->sliderPaperScale->setValue(23);
             ui->sliderPaperScale->setValue(24);
         },
         ui->spinboxPaperScale, 120, ui->sliderPaperScale, 24},
        {"scale 52 gives position 10", [&] { ui->spinboxPaperScale->setValue(52); }, ui->spinboxPaperScale,
         52, ui->sliderPaperScale, 10},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(c.spin->value(), c.shown) << c.what;
        EXPECT_EQ(c.slider->value(), c.position) << c.what;
    }
    // The getters read back what the controls hold, not the float that was passed in: 0.125 comes
    // back as 0.13, and 0.01 as the upper limit 0.003.
    dialog.SetTextureStrength(0.125f);
    EXPECT_FLOAT_EQ(dialog.GetTextureStrength(), 0.13f);
    dialog.SetPaintStructureStrength(0.01f);
    EXPECT_FLOAT_EQ(dialog.GetPaintStructureStrength(), 0.003f);
    // 2.5 is 250 %, a whole percentage inside the range of 50 to 400, so it comes back unchanged.
    dialog.SetPaperScale(2.5f);
    EXPECT_FLOAT_EQ(dialog.GetPaperScale(), 2.5f);
}

TEST_F(DialogPaperSelectTest, ListsPapersAndSelectsTheOneHandedIn)
{
    WritePaper(QStringLiteral("Aquarelle.png"), 200);
    const QString rough = WritePaper(QStringLiteral("Rough.png"), 90);
    WritePaper(QStringLiteral("Smooth.png"), 240);
    // A stored order with a path outside the folder is ignored; the files are all listed.
    {
        // The stored order puts Smooth first, yet the names expected below are alphabetical with
        // Smooth last. One path outside the folder therefore discards the whole order, not just
        // its own entry.
        Settings settings;
        settings.beginGroup(QStringLiteral("papers"));
        settings.setValue(QStringLiteral("current_papers"),
                          QStringList{QStringLiteral("Smooth.png"), QStringLiteral("../Rough.png")});
    }
    DialogPaperSelect dialog;
    struct Case {
        const char* what;
        QString handedIn;
        QString expected;
    };
    // The last path leads to the same existing file as the first, but it is not accepted in that
    // spelling. A client has to hand in the plain path to get its paper selected.
    const Case cases[] = {
        {"the texture handed in", rough, rough},
        {"an unknown texture: the default paper", mPapers + QStringLiteral("/Missing.png"),
         DialogPaperSelect::GetDefaultPaperPath()},
        {"a name with ../: the default paper", mPapers + QStringLiteral("/../Papers/Rough.png"),
         DialogPaperSelect::GetDefaultPaperPath()},
    };
    for (const Case& c : cases) {
        dialog.SetPaperTexture(c.handedIn);
        QStringList names;
        // The names are collected while the dialog is shown, because the list is filled on
        // showing; the lambda writes into the local list by reference before exec() returns.
        const int result = ExecAndPress(dialog, QDialogButtonBox::Ok, [&]() {
            const PaperListModel* model = dialog.GetPapersModel();
            for (int row = 0; row < model->rowCount(); ++row)
                names << model->index(row).data().toString();
            // The thumbnails are cut at the list's icon size.
            const QIcon icon = model->index(0).data(Qt::DecorationRole).value<QIcon>();
            EXPECT_FALSE(icon.isNull());
        });
        EXPECT_EQ(result, QDialog::Accepted) << c.what;
        // The choice handed in changes the selection but never the list, so the same three names
        // are expected for each case.
        EXPECT_EQ(names, (QStringList{"Aquarelle", "Rough", "Smooth"})) << c.what;
        EXPECT_EQ(dialog.GetPaperFileName(), c.expected) << c.what;
    }
    // The order shown is stored when the dialog hides.
    Settings settings;
    settings.beginGroup(QStringLiteral("papers"));
    // The settings hold file names with their extension, while the list shows them without it. The
    // valid order has also replaced the refused one written above.
    EXPECT_EQ(settings.value(QStringLiteral("current_papers")).toStringList(),
              (QStringList{"Aquarelle.png", "Rough.png", "Smooth.png"}));
}

TEST_F(DialogPaperSelectTest, WithoutTheDefaultPaperTheFirstIsCurrentAndAnEmptyFolderGivesNone)
{
    WritePaper(QStringLiteral("Cold.png"));
    WritePaper(QStringLiteral("Hot.png"));
    DialogPaperSelect dialog;
    // The path does not exist and neither written file is the default paper, so both earlier
    // choices fail and the first row is left.
    dialog.SetPaperTexture(QStringLiteral("/nowhere/x.png"));
    ASSERT_EQ(ExecAndPress(dialog, QDialogButtonBox::Ok), QDialog::Accepted);
    // Qt::UserRole carries the full path of a row, while the display role carries the bare name.
    EXPECT_EQ(dialog.GetPaperFileName(), dialog.GetPapersModel()->index(0).data(Qt::UserRole).toString());
    // If nothing were selected and the row were empty, the comparison above would still hold; this
    // rules that out.
    EXPECT_FALSE(dialog.GetPaperFileName().isEmpty());

    // The same dialog is shown a second time with the folder emptied in between, so it must read
    // the folder again and must not return the paper it had before.
    QDir(mPapers).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(mPapers));
    ASSERT_EQ(ExecAndPress(dialog, QDialogButtonBox::Ok), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPaperFileName(), QString());
}

TEST_F(DialogPaperSelectTest, AcceptReturnsTheChoiceAndCancelTellsTheClientNothing)
{
    WritePaper(QStringLiteral("Aquarelle.png"));
    const QString rough = WritePaper(QStringLiteral("Rough.png"));
    DialogPaperSelect dialog;
    dialog.SetPaperTexture(rough);
    // This is the Cream of the colour file, #f5eedc, so it is selected from the list and no row is
    // added.
    dialog.SetCanvasColor(QColor(245, 238, 220));
    dialog.SetTextureStrength(0.4f);
    dialog.SetPaperScale(1.5f);
    dialog.SetPaintStructureStrength(0.0015f);
    ASSERT_EQ(ExecAndPress(dialog, QDialogButtonBox::Ok), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPaperFileName(), rough);
    EXPECT_EQ(dialog.GetPaperColor(), QColor(245, 238, 220));
    EXPECT_FLOAT_EQ(dialog.GetTextureStrength(), 0.4f);
    EXPECT_FLOAT_EQ(dialog.GetPaperScale(), 1.5f);
    // The value passes through a whole percentage, 50 % of 0.003, so a small tolerance is used in
    // place of an exact match.
    EXPECT_NEAR(dialog.GetPaintStructureStrength(), 0.0015f, 1e-7);
    EXPECT_EQ(ExecAndPress(dialog, QDialogButtonBox::Cancel), QDialog::Rejected);

    // A client: the new-artwork dialog's paper button takes the values only when OK was pressed.
    DialogNewArtwork client(nullptr);
    // The client keeps working with a dialog that lives on this stack. The dialog is declared
    // first and so is destroyed after the client.
    client.SetDialogPaperSelect(&dialog);
    client.show();
    const QString before = client.GetPaperFilename();
    const float strengthBefore = client.GetPaperTextureStrength();
    // The client's slot runs the dialog modally and returns only when it closes, so the answer
    // must be queued before the slot is called.
    QTimer::singleShot(0, &dialog, [&dialog]() {
        dialog.SetTextureStrength(0.9f); // the user moves a slider, then cancels
        QTest::mouseClick(dialog.GetUi()->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    client.on_buttonBgPaper_clicked();
    EXPECT_EQ(client.GetPaperFilename(), before);
    EXPECT_FLOAT_EQ(client.GetPaperTextureStrength(), strengthBefore);
    // The values are set once the dialog is up, so that nothing the client hands over before
    // showing it can replace them.
    QTimer::singleShot(0, &dialog, [&dialog, rough]() {
        dialog.SetPaperTexture(rough);
        dialog.SetTextureStrength(0.25f);
        dialog.SetPaperScale(2.0f);
        // Load() reads the folder again, which can change the rows, so the paper is looked up by
        // its full path and not by a remembered row number.
        dialog.GetPapersModel()->Load();
        for (int row = 0; row < dialog.GetPapersModel()->rowCount(); ++row)
            if (dialog.GetPapersModel()->index(row).data(Qt::UserRole).toString() == rough)
                dialog.GetUi()->papers->setCurrentIndex(dialog.GetPapersModel()->index(row));
        QTest::mouseClick(dialog.GetUi()->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    client.on_buttonBgPaper_clicked();
    EXPECT_EQ(client.GetPaperFilename(), rough);
    EXPECT_FLOAT_EQ(client.GetPaperTextureStrength(), 0.25f);
    EXPECT_FLOAT_EQ(client.GetPaperScale(), 2.0f);
    // The paper button shows the chosen paper.
    EXPECT_FALSE(client.GetUi()->buttonBgPaper->icon().isNull());
}

TEST_F(DialogPaperSelectTest, CanvasColoursAreFoundOrAdded)
{
    DialogPaperSelect dialog;
    ColorsModel* colors = dialog.GetColorsModel();
    const int listed = colors->rowCount();
    ASSERT_EQ(listed, 3);
    struct Case {
        const char* what;
        QColor color;
        int count;
    };
    // The counts are running totals on one dialog: three rows from the file, a fourth for the new
    // blue, and no more after that. Alpha plays no part in finding a colour, so the last case
    // matches the blue row.
    const Case cases[] = {
        {"a listed colour", QColor(220, 220, 220), 3},
        {"a new colour is added", QColor(10, 120, 200), 4},
        {"the same again", QColor(10, 120, 200), 4},
        {"differing only in alpha", QColor(10, 120, 200, 40), 4},
    };
    for (const Case& c : cases) {
        dialog.SetCanvasColor(c.color);
        EXPECT_EQ(colors->rowCount(), c.count) << c.what;
        const QColor chosen = dialog.GetPaperColor();
        // QColor::rgb() leaves alpha out, which the last case needs: it asks for alpha 40 but gets
        // the listed row.
        EXPECT_EQ(chosen.rgb(), c.color.rgb()) << c.what;
    }
    // The added colour reached the colour file at once.
    QFile file(user_data_path() + QStringLiteral("/Colors/paper.colors"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decimal 10, 120 and 200 are 0a, 78 and c8 in the file's notation. The dialog is still open
    // for use at this point, so the write does not wait for it to close.
    EXPECT_TRUE(file.readAll().contains("#0a78c8"));

    // Removing asks first; only OK removes.
    bool answer = false;
    QString asked;
    // Stands in for the question box. It returns answer by reference, so the test can switch from
    // refusing to agreeing without installing another callback.
    dialog.askQuestion = [&](QWidget*, const QString&, const QString& text) {
        asked = text;
        return answer;
    };
    // The remove button works on the current colour, so white is selected first.
    dialog.SetCanvasColor(QColor(255, 255, 255));
    dialog.on_buttonRemoveColor_clicked();
    EXPECT_EQ(asked, QStringLiteral("Do you want to remove canvas color '#ffffff'?"));
    EXPECT_EQ(colors->rowCount(), 4);
    answer = true;
    dialog.on_buttonRemoveColor_clicked();
    EXPECT_EQ(colors->rowCount(), 3);
    EXPECT_FALSE(colors->HasColor(QColor(255, 255, 255)));
}

TEST_F(DialogPaperSelectTest, ImportAndRemoveTexturesLoseNothing)
{
    WritePaper(QStringLiteral("Aquarelle.png"));
    // Deletes itself and its contents at the end of the test, so the files to import never mix
    // with the papers folder.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // The file closes when the lambda returns, so its bytes are on disk before the dialog reads
    // the returned path.
    const auto write_outside = [&outside](const QString& name, const QByteArray& bytes) {
        QFile file(outside.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QImage grain(40, 40, QImage::Format_Grayscale8);
    grain.fill(QColor(100, 100, 100));
    grain.save(outside.filePath(QStringLiteral("Linen.png")));
    grain.save(outside.filePath(QStringLiteral("Aquarelle.png"))); // same name as one already there
    QFile good(outside.filePath(QStringLiteral("Linen.png")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray png = good.readAll();
    // Starts like a real PNG but stops halfway, so looking at the start of the file is not enough
    // to refuse it.
    const QString truncated = write_outside(QStringLiteral("Broken.png"), png.left(png.size() / 2));
    const QString notPicture = write_outside(QStringLiteral("Text.png"), "not a picture");
    // A PNG header claiming 40000 x 40000 pixels with nothing behind it.
    QByteArray huge = png.left(33);
    // Width is at bytes 16 to 19 and height at 20 to 23, high byte first; 0x9c40 is 40000.
    huge[16] = 0, huge[17] = 0, huge[18] = char(0x9c), huge[19] = 0x40;
    huge[20] = 0, huge[21] = 0, huge[22] = char(0x9c), huge[23] = 0x40;
    // The checksum covers chunk type and data, 4 + 13 = 17 bytes from offset 12, and is stored
    // high byte first at offset 29. It must match the changed size, or a reader could refuse the
    // file for its checksum before the dimensions matter.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    const QString hugePath = write_outside(QStringLiteral("Huge.png"), huge);
    // The header, then a text chunk that declares 900 MB and holds a few bytes.
    const QString chunkPath = write_outside(QStringLiteral("Chunk.png"),
                                            png.left(33) + QByteArray("\x35\xa4\xe9\x00tEXtk\0ab", 12));

    DialogPaperSelect dialog;
    // This test never calls exec(), so the list has to be loaded by hand.
    dialog.ReloadPapers();
    test_support::MessageRecorder recorder;
    // Replaces the file chooser. Good and bad files are mixed in one batch, so a refused file must
    // not stop the import of the others.
    dialog.askTextureFiles = [&](QWidget*) {
        return QStringList{outside.filePath(QStringLiteral("Linen.png")),
                           outside.filePath(QStringLiteral("Aquarelle.png")),
                           truncated,
                           notPicture,
                           hugePath,
                           chunkPath};
    };
    dialog.on_buttonAddTexture_clicked();
    const PaperListModel* model = dialog.GetPapersModel();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row).data().toString();
    // The readable ones at the top, newest first, the old paper kept under its own name.
    EXPECT_EQ(names, (QStringList{"Aquarelle 2", "Linen", "Aquarelle"}));
    EXPECT_EQ(dialog.GetPaperFileName(), mPapers + QStringLiteral("/Aquarelle 2.png"));
    // One message covers the whole batch and must name each of the four refused files, in the
    // platform's path notation.
    ASSERT_EQ(recorder.messages.size(), 1);
    for (const QString& refused : {truncated, notPicture, hugePath, chunkPath})
        EXPECT_TRUE(recorder.messages.first().contains(QDir::toNativeSeparators(refused)))
            << recorder.messages.first().toStdString();
    // The import copies and does not move: the user's own file stays where it was.
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("Linen.png"))));
    // The refused files leave no copy in the folder.
    EXPECT_EQ(QDir(mPapers).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"Aquarelle 2.png", "Aquarelle.png", "Linen.png"}));

    // Only refused files: the chosen paper stays, and the refusal is told.
    dialog.GetUi()->papers->setCurrentIndex(model->index(1));
    ASSERT_EQ(dialog.GetPaperFileName(), mPapers + QStringLiteral("/Linen.png"));
    dialog.askTextureFiles = [&](QWidget*) { return QStringList{notPicture, truncated}; };
    recorder.messages.clear();
    // Clicks the real button, where the first import called the slot directly, so the connection
    // between the two is covered as well.
    dialog.GetUi()->buttonAddTexture->click();
    EXPECT_EQ(dialog.GetPaperFileName(), mPapers + QStringLiteral("/Linen.png"));
    EXPECT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(model->rowCount(), 3);

    // Removing asks; Cancel keeps the file, OK deletes it.
    bool answer = false;
    QString asked;
    dialog.askQuestion = [&](QWidget*, const QString&, const QString& text) {
        asked = text;
        return answer;
    };
    dialog.GetUi()->papers->setCurrentIndex(model->index(1));
    // Run twice on the same row: the first time the question is refused and the file must remain,
    // the second time it is accepted.
    dialog.on_buttonRemoveTexture_clicked();
    EXPECT_EQ(asked, QStringLiteral("Do you want to remove canvas texture 'Linen'?"));
    EXPECT_TRUE(QFile::exists(mPapers + QStringLiteral("/Linen.png")));
    answer = true;
    dialog.on_buttonRemoveTexture_clicked();
    EXPECT_FALSE(QFile::exists(mPapers + QStringLiteral("/Linen.png")));
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(QFile::exists(mPapers + QStringLiteral("/Aquarelle.png")));
}

TEST_F(DialogPaperSelectTest, PreviewShiftsTheCanvasColourByTheTexture)
{
    // A white, fully transparent texture with a single black opaque texel at (1, 0). If alpha
    // counted, the white texels could not give the results expected below.
    QImage texture(4, 4, QImage::Format_ARGB32);
    texture.fill(qRgba(255, 255, 255, 0)); // transparency does not count
    texture.setPixel(1, 0, qRgba(0, 0, 0, 255));
    const QString path = QDir(mPapers).filePath(QStringLiteral("Tiny.png"));
    ASSERT_TRUE(texture.save(path));
    struct Case {
        const char* what;
        QColor canvas;
        QSize size;
        float gain, offset;
        QPoint at;
        QRgb expected;
    };
    // A white texel adds the whole gain and a black one adds none; the offset is then subtracted.
    // With 12 and 12, red 30 stays 30 + 12 - 12 = 30 on white and becomes 30 - 12 = 18 on black.
    // The results are held between 0 and 255: 250 + 10 gives 255, 5 - 10 gives 0.
    const Case cases[] = {
        {"gain and offset 0 keep the colour", QColor(30, 60, 90), QSize(4, 4), 0, 0, QPoint(2, 2),
         qRgb(30, 60, 90)},
        {"white texel, equal gain and offset", QColor(30, 60, 90), QSize(4, 4), 12, 12, QPoint(0, 0),
         qRgb(30, 60, 90)},
        {"black texel darkens by the offset", QColor(30, 60, 90), QSize(4, 4), 12, 12, QPoint(1, 0),
         qRgb(18, 48, 78)},
        {"outside the texture counts as black", QColor(30, 60, 90), QSize(8, 8), 12, 12, QPoint(6, 6),
         qRgb(18, 48, 78)},
        {"never above 255", QColor(250, 250, 250), QSize(4, 4), 10, 0, QPoint(0, 0), qRgb(255, 255, 255)},
        {"never below 0", QColor(5, 5, 5), QSize(4, 4), 0, 10, QPoint(0, 0), qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const QImage preview = DialogPaperSelect::CreatePaperPreview(path, c.canvas, c.size.width(),
                                                                     c.size.height(), c.gain, c.offset)
                                   .toImage();
        ASSERT_EQ(preview.size(), c.size) << c.what;
        // In the 8 x 8 case the pixel (6, 6) would fall on white if the 4 x 4 texture repeated, so
        // the darker value shows that it does not.
        EXPECT_EQ(preview.pixel(c.at), c.expected) << c.what;
        EXPECT_EQ(qAlpha(preview.pixel(c.at)), 255) << c.what;
    }
    // A missing texture falls back to the first paper of the folder by name, never to another kind
    // of file; with none, no picture.
    {
        // The name sorts before both PNG files, so a fallback that took the first file of any kind
        // would pick this white picture and leave the colour at 100.
        QFile stray(QDir(mPapers).filePath(QStringLiteral("0 notes.jpg")));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        QImage white(4, 4, QImage::Format_Grayscale8);
        white.fill(QColor(255, 255, 255));
        ASSERT_TRUE(white.save(&stray, "JPG"));
    }
    QImage grey(4, 4, QImage::Format_Grayscale8);
    // Black despite the variable's name. It makes the source of the fallback visible: 100 - 30 =
    // 70 here, whereas the white corner of Tiny.png would give 100 + 30 - 30 = 100.
    grey.fill(QColor(0, 0, 0));
    ASSERT_TRUE(grey.save(QDir(mPapers).filePath(QStringLiteral("A first.png"))));
    const QImage fallback =
        DialogPaperSelect::CreatePaperPreview(QString(), QColor(100, 100, 100), 4, 4, 30, 30).toImage();
    EXPECT_EQ(fallback.pixel(0, 0), qRgb(70, 70, 70));
    QDir(mPapers).removeRecursively();
    EXPECT_TRUE(DialogPaperSelect::CreatePaperPreview(path, Qt::white, 4, 4, 1, 1).isNull());
}

} // namespace

namespace {

// Adds nothing to the fixture; the separate suite name lets the picture test be selected or left
// out by filter.
class DialogPaperSelectPicture : public DialogPaperSelectTest {};

} // namespace

// What a user sees: the shipped papers and canvas colours, one texture chosen.
TEST_F(DialogPaperSelectPicture, DialogAsShown)
{
    const QDir shipped(test_support::source_path(QStringLiteral("resources/install/Papers")));
    // The dialog lists the test's own folder, so the shipped papers are copied there and the
    // originals stay untouched.
    for (const QString& file : shipped.entryList({QStringLiteral("*.png")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(shipped.filePath(file), QDir(mPapers).filePath(file)));
    DialogPaperSelect dialog;
    // With the program's own style sheet, as the window applies it.
    QFile sheet(
        test_support::source_path(QStringLiteral("resources/stylesheets/out/stylesheet_tavrine.qss")));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    dialog.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    dialog.resize(640, 420);
    dialog.SetPaperTexture(QDir(mPapers).filePath(QStringLiteral("Rough.png")));
    dialog.SetCanvasColor(QColor(245, 238, 220));
    dialog.SetTextureStrength(0.6f);
    dialog.SetPaperScale(1.5f);
    QImage shot;
    // The picture is taken inside the callback, while the dialog is shown and its list is filled;
    // once ExecAndPress() returns it is hidden again.
    ExecAndPress(dialog, QDialogButtonBox::Cancel, [&]() { shot = dialog.grab().toImage(); });
    ASSERT_FALSE(shot.isNull());
    // The pictures are written for a person to look at. The test itself only requires that they
    // exist and can be saved, not that they match a reference.
    EXPECT_TRUE(
        shot.save(QDir(test_support::output_dir()).filePath(QStringLiteral("paper_select_dialog.png"))));
    // The paper button's picture for that choice, as the new-artwork dialog draws it.
    const QPixmap preview = DialogPaperSelect::CreatePaperPreview(
        QDir(mPapers).filePath(QStringLiteral("Rough.png")), QColor(245, 238, 220), 160, 100, 18, 18);
    ASSERT_FALSE(preview.isNull());
    EXPECT_TRUE(
        preview.save(QDir(test_support::output_dir()).filePath(QStringLiteral("paper_preview_rough.png"))));
}

TEST_F(DialogPaperSelectTest, ARenameNeverLeavesThePapersFolder)
{
    WritePaper(QStringLiteral("Rough.png"));
    DialogPaperSelect dialog;
    dialog.ReloadPapers();
    PaperListModel* model = dialog.GetPapersModel();
    ASSERT_EQ(model->rowCount(), 1);
    // The names try a relative way out, an absolute path and the bare parent folder. Whether the
    // model refuses or adapts them is left open; the file just has to stay in the folder.
    for (const QString& wanted :
         {QStringLiteral("../../Evil"), QStringLiteral("/tmp/Evil"), QStringLiteral("..")}) {
        model->setData(model->index(0), wanted, Qt::EditRole);
        // The path is read from the model again after each attempt, because an adapted name may
        // have changed it.
        const QFileInfo now(model->index(0).data(Qt::UserRole).toString());
        EXPECT_EQ(now.absolutePath(), QFileInfo(mPapers).absoluteFilePath()) << wanted.toStdString();
        EXPECT_TRUE(now.exists()) << wanted.toStdString();
        // Exactly one file must remain: none would mean that it was moved away, two that the
        // rename left a copy.
        EXPECT_EQ(QDir(mPapers).entryList(QDir::Files).size(), 1) << wanted.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QFileInfo(mPapers).absolutePath() + QStringLiteral("/Evil.png")));
}

namespace {

// The artwork's own paper, renamed in the list, stays the chosen one; removing it says what the artwork
// loses before it asks.
TEST_F(DialogPaperSelectTest, TheArtworksPaperIsFollowedThroughARenameAndNamedBeforeRemoval)
{
    WritePaper(QStringLiteral("Aquarelle.png"));
    const QString rough = WritePaper(QStringLiteral("Rough.png"));
    WritePaper(QStringLiteral("Smooth.png"));
    DialogPaperSelect dialog;
    dialog.SetPaperTexture(rough);
    PaperListModel* model = dialog.GetPapersModel();
    // Rows are looked up by shown name each time, since a rename or reload may move them. A name
    // that is not listed gives -1, which yields an invalid index.
    const auto row_of = [model](const QString& name) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row).data().toString() == name)
                return row;
        return -1;
    };
    const QString renamed = mPapers + QStringLiteral("/Rough Linen.png");
    EXPECT_EQ(ExecAndPress(dialog, QDialogButtonBox::Ok,
                           [&] {
                               EXPECT_EQ(dialog.GetPaperFileName(), rough);
                               // The user clicks another paper, then renames the artwork's one.
                               dialog.GetUi()->papers->setCurrentIndex(model->index(row_of("Smooth")));
                               // Smooth is the current row at this moment, so the check that
                               // follows shows that renaming the artwork's paper brings the choice
                               // back to it under its new path.
                               ASSERT_TRUE(model->setData(model->index(row_of("Rough")),
                                                          QStringLiteral("Rough Linen"), Qt::EditRole));
                               EXPECT_EQ(dialog.GetPaperFileName(), renamed);
                           }),
              QDialog::Accepted);
    EXPECT_EQ(dialog.GetPaperFileName(), renamed);
    // The next show still finds it under its new name, although the client handed in the old one.
    dialog.GetUi()->papers->setCurrentIndex(model->index(row_of("Smooth")));
    ExecAndPress(dialog, QDialogButtonBox::Cancel, [&] { EXPECT_EQ(dialog.GetPaperFileName(), renamed); });

    // Removing another paper asks the plain question; removing the artwork's one adds why it matters.
    dialog.SetPaperTexture(renamed);
    QStringList asked;
    // Collects the questions and refuses each one, so no file is deleted and both texts can be
    // compared afterwards.
    dialog.askQuestion = [&](QWidget*, const QString&, const QString& text) {
        asked << text;
        return false;
    };
    dialog.GetUi()->papers->setCurrentIndex(model->index(row_of("Smooth")));
    dialog.on_buttonRemoveTexture_clicked();
    dialog.GetUi()->papers->setCurrentIndex(model->index(row_of("Rough Linen")));
    dialog.on_buttonRemoveTexture_clicked();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QStringLiteral("Do you want to remove canvas texture 'Smooth'?"));
    EXPECT_EQ(asked[1],
              QStringLiteral("Do you want to remove canvas texture 'Rough Linen'?\nThe artwork uses "
                             "this texture; without it the artwork gets the default paper."));
    EXPECT_TRUE(QFile::exists(renamed));
}

} // namespace
