// The Vorle and corona archives opened on a machine without memory for their canvas: the painter falls
// back to its small default canvas, and the load says it did not take the artwork in.
#include "actions/fluid_undo_layout.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "files/file_format_corona.h"
#include "files/file_format_vorle.h"
#include "model/layers/canvas.h"
#include "model/layers/layer_manager.h"
#include "painter/painter_test_support.h"

#include "support/test_settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>

using namespace painter_test;

namespace {

// Names the keys stored directly in the final_render group; an empty list means that a load left
// no settings there.
QStringList final_render_keys()
{
    Settings settings;
    settings.beginGroup(QStringLiteral("final_render"));
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    return keys;
}

} // namespace

TEST(ArchiveCanvasFallback, ALoadThatFellBackToTheSmallCanvasSaysSo)
{
    // The name is both the trace text and the file name, and save and load belong to the same
    // format.
    struct Case {
        const char* name;
        std::function<void(Painter*, const QString&)> save;
        std::function<bool(Painter*, const QString&)> load;
    };
    const std::vector<Case> cases = {
        {"art.vca", [](Painter* p, const QString& path) { FileFormatVorle::Save(p, path); },
         [](Painter* p, const QString& path) { return FileFormatVorle::Load(p, path); }},
        {"art.nvx", [](Painter* p, const QString& path) { FileFormatCorona::Save(p, path); },
         [](Painter* p, const QString& path) { return FileFormatCorona::Load(p, path); }},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::clear_settings();
        // Has to follow the clearing, which would otherwise remove the engine choice again.
        set_engine_setting("CPP");
        const QString path = dir.filePath(c.name);
        {
            // The source painter is gone before any load, so the file alone carries the artwork.
            PainterAquarelle source;
            setup_local(source, 1200, 900);
            c.save(&source, path);
        }
        // Both rounds load the same file; the failing one comes first.
        for (bool memory : {false, true}) {
            SCOPED_TRACE(memory ? "enough memory" : "no memory for the canvas");
            // Cleared again after the save, so keys found in final_render later do not stem from
            // the save or the previous round.
            test_support::clear_settings();
            set_engine_setting("CPP");
            std::vector<QString> messages;
            // The presenter holds a reference to messages, so the old one has to be put back
            // before messages goes out of scope.
            const UserMessagePresenter old = set_user_message_presenter(
                [&messages](UserMessageKind::Enum, const QString& text) { messages.push_back(text); });
            PainterAquarelle target;
            // 64 x 64 is neither the size in the file nor the fallback size, so the size after the
            // load tells which way it went.
            setup_local(target, 64, 64);
            // The undo snapshot of the new canvas is the allocation that fails, once.
            auto failures = std::make_shared<std::atomic<int>>(memory ? 0 : 1);
            // The hook is set after the target is built, so that setup cannot use up the failure.
            // fetch_sub returns the count before the subtraction: from 1 the first call throws and
            // the next sees 0 and passes; from 0 no call throws.
            FluidLayersBuffer::SetAllocationHookForTest([failures](std::size_t) {
                if (failures->fetch_sub(1) > 0)
                    throw std::bad_alloc();
            });
            const bool taken = c.load(&target, path);
            // Taken off right after the load, so later allocations are not affected.
            FluidLayersBuffer::SetAllocationHookForTest({});
            set_user_message_presenter(old);
            EXPECT_EQ(taken, memory);
            const QSize size(target.GetCanvas()->GetWidth(), target.GetCanvas()->GetHeight());
            if (memory) {
                EXPECT_EQ(size, QSize(1200, 900));
                EXPECT_TRUE(messages.empty());
            } else {
                // The fallback canvas is 800 x 600, while the message names the 1200 x 900 that
                // could not be had.
                EXPECT_EQ(size, QSize(800, 600));
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_EQ(messages[0],
                          "Could not allocate enough memory for a new canvas (1200 x 900 pixels), "
                          "changing to default settings.");
                // Nothing of the file's settings is taken either.
                EXPECT_TRUE(final_render_keys().isEmpty()) << final_render_keys().join(" ").toStdString();
            }
        }
    }
}
