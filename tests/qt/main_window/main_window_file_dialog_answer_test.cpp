// The tests' answer to the window's file dialogs: a dialog that cannot take the name it is given fails the
// test with what it showed and is closed, so that the test ends in its time limit, not in CTest's.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "support/file_dialog_answer.h"
#include "support/message_recorder.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(MainWindowFileDialogAnswer, AnOpenDialogThatCannotTakeTheNameFailsWithWhatItShowedAndCloses)
{
    test_support::MessageRecorder messages;
    MainWindow window;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    QTemporaryDir folder;
    const QString missing = QFileInfo(folder.filePath("missing.tav")).absoluteFilePath();
    const std::unique_ptr<QTimer> answer(test_support::answer_file_dialog("FileDialogOpen", missing, 3000));
    QAction* open = main_window_test::menu_action(window, "menuFile_open");
    ASSERT_NE(open, nullptr);

    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The dialog's loop runs in here; the answer's failure ends it.
        open->trigger();
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string text = failures.GetTestPartResult(0).message();
    // What the user would have seen: the folder it looked in, the name and the button that stayed off.
    EXPECT_NE(text.find("in vain for the file dialog to take '" + missing.toStdString() + "'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("looking in '" + QFileInfo(folder.path()).absoluteFilePath().toStdString() + "'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("missing.tav"), std::string::npos) << text;
    EXPECT_NE(text.find("button 'Open' disabled"), std::string::npos) << text;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(window.GetOpenDialog()->isVisible());
    EXPECT_EQ(window.GetCurrentFilename(), QString());
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
}
