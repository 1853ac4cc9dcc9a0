// The corona archive (".nvx") with the real window. The format has no menu entry: it is saved and
// opened in the painter thread, as the window runs its own file work. Its `snap_to_grid` is the
// window's View > Snap to Canvas.
#include "qt/main_window/main_window.h"

#include "main_window_painter_support.h"

#include "core/settings.h"
#include "files/file_format_corona.h"
#include "model/layers/layer_manager.h"
#include "painter/auto_saver.h"
#include "painter/painter.h"
#include "qt/canvas/corona_field_editor.h"
#include "support/archive_test_support.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"
#include "view/viewport.h"

#include <QAction>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using main_window_test::in_painter;
using main_window_test::menu_action;
using main_window_test::painter_of;
using test_support::wait_until;

namespace {

QString description_of(const QString& path)
{
    std::vector<archive_test::Entry> entries;
    if (!archive_test::read_entries(path, &entries))
        return QString();
    for (const archive_test::Entry& e : entries)
        if (e.name == "artwork.xml")
            return QString::fromUtf8(e.data);
    return QString();
}

// The archive again, its canvas record without `snap_to_grid`.
bool write_without_snap(const QString& from, const QString& to)
{
    std::vector<archive_test::Entry> entries;
    if (!archive_test::read_entries(from, &entries))
        return false;
    bool removed = false;
    for (archive_test::Entry& e : entries)
        if (e.name == "artwork.xml") {
            QString xml = QString::fromUtf8(e.data);
            const int at = xml.indexOf(" snap_to_grid='");
            if (at < 0)
                return false;
            xml.remove(at, QStringLiteral(" snap_to_grid='0'").size());
            e.data = xml.toUtf8();
            removed = !xml.contains("snap_to_grid");
        }
    return removed && archive_test::write_entries(to, entries);
}

QVariant stored_snap_setting()
{
    Settings settings;
    return settings.value("mainwindow/snap_to_canvas");
}

} // namespace

// Saved, the archive says what View > Snap to Canvas shows, from a first start on: the view and the field
// editor follow the mark before anyone touches it. Opened, a file with the attribute sets the menu's check
// mark, the view's lock on guides and the corona field editor, and stores the mark as the menu does
// ("snap_to_canvas"); a file without it leaves all as it was. Saved again, the archive says what the menu
// shows.
TEST(MainWindowCoronaArchive, SnapToCanvasTravelsAsSnapToGrid)
{
    // A first start: nothing stored, the window built afterwards.
    test_support::clear_settings();
    MainWindow window;
    test_support::MessageRecorder messages;
    ASSERT_TRUE(main_window_test::show_first_artwork(window));
    Painter* painter = painter_of(window);
    QAction* snap = menu_action(window, "menuView_snap_to_canvas");
    ASSERT_NE(snap, nullptr);
    CoronaFieldEditor* editor = window.GetCoronaFieldEditor();
    ASSERT_NE(editor, nullptr);
    Viewport* viewport = painter->GetViewport();
    // A bitmap layer, so that the document opened from the archive has a layer.
    in_painter(window, [](Painter* p) {
        LayerManager* layers = p->GetLayerManager();
        Layer* bitmap = layers->CreateNewLayer(LayerType::BITMAP, {0, 0, 0, 0});
        layers->AddLayer(bitmap, layers->GetLayerCount());
    });
    QTemporaryDir dir;
    auto choose = [&](bool on) {
        if (snap->isChecked() != on)
            snap->trigger();
        ASSERT_EQ(snap->isChecked(), on);
    };
    auto save = [&](const QString& path) {
        in_painter(window, [&path](Painter* p) { FileFormatCorona::Save(p, path); });
    };
    auto follows = [&](bool on) {
        return snap->isChecked() == on && viewport->IsLockOnGuides() == on && editor->IsLockOnGuides() == on;
    };

    // On as it starts, then chosen off.
    ASSERT_TRUE(snap->isChecked());
    std::map<bool, QString> saved;
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        ASSERT_NO_FATAL_FAILURE(choose(on));
        // The menu turns the view's guides and the field editor's snapping with it.
        EXPECT_TRUE(follows(on));
        saved[on] = dir.filePath(on ? "on.nvx" : "off.nvx");
        save(saved[on]);
        EXPECT_TRUE(description_of(saved[on]).contains(QString(" snap_to_grid='%1' ").arg(on ? 1 : 0)))
            << description_of(saved[on]).toStdString();
    }

    struct Case {
        bool present;
        bool inFile;
        bool before;
        bool after;
    };
    const Case cases[] = {
        {true, true, false, true},
        {true, false, true, false},
        {false, true, false, false},
        {false, false, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("attribute %1, %2, menu %3")
                         .arg(c.present ? "present" : "missing")
                         .arg(c.inFile ? 1 : 0)
                         .arg(c.before ? "on" : "off")
                         .toStdString());
        ASSERT_NO_FATAL_FAILURE(choose(c.before));
        const QVariant setting = stored_snap_setting();
        QString path = saved[c.inFile];
        if (!c.present) {
            path = dir.filePath(QString("without_%1.nvx").arg(n));
            ASSERT_TRUE(write_without_snap(saved[c.inFile], path));
        }
        in_painter(window, [&path](Painter* p) { FileFormatCorona::Load(p, path); });
        ASSERT_TRUE(main_window_test::wait_passes(painter, 3));
        ASSERT_TRUE(wait_until([&]() { return follows(c.after); }))
            << snap->isChecked() << viewport->IsLockOnGuides() << editor->IsLockOnGuides();
        if (c.present) {
            ASSERT_TRUE(stored_snap_setting().isValid());
            EXPECT_EQ(stored_snap_setting().toBool(), c.after);
        } else {
            EXPECT_EQ(stored_snap_setting(), setting);
        }

        const QString again = dir.filePath(QString("again_%1.nvx").arg(n++));
        save(again);
        EXPECT_TRUE(description_of(again).contains(QString(" snap_to_grid='%1' ").arg(c.after ? 1 : 0)));
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    AutoSaver::Instance().RemoveFiles();
}
