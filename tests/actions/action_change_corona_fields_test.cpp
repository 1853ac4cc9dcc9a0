/*
 * Records a change to a set of corona fields and to the editor state around it, then checks what
 * undo and redo give back. Edit holds the fields and a painter whose only working part is a
 * recording editor. Its Record() runs StoreBefore(), the change and StoreAfter() in that order, so
 * the action holds both sides of the change. The tests then read the fields directly and the
 * editor state through the fake. The threaded test also needs a running QCoreApplication, because
 * the editor's restore arrives there as an event.
 */
#include "actions/action_change_corona_fields.h"

#include "actions/actions.h"
#include "model/corona/corona_fields.h"
#include "model/painter_interface.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <thread>

namespace {

// The editor's side as the GUI keeps it: the edited set, the selection, the snap type and a box.
class RecordingEditor : public CoronaFieldEditorInterface {
public:
    void SetDragging(bool on) override { dragging = on; }
    CoronaFields* GetCoronaFields() const override { return fields; }
    void SetCoronaFields(CoronaFields* f) override { fields = f; }
    CoronaFieldEditorState GetEditState() const override { return state; }
    // Keeps the calling thread and a call count beside the state, so a test can tell a restore
    // that is still queued from one that has run, and where it ran.
    void RestoreEditState(const CoronaFieldEditorState& s) override
    {
        state = s;
        restoredIn = QThread::currentThread();
        ++restores;
    }

    CoronaFields* fields = nullptr;
    CoronaFieldEditorState state;
    bool dragging = false;
    QThread* restoredIn = nullptr;
    int restores = 0;
};

class EditorPainter : public PainterInterface {
public:
    Canvas* GetCanvas() override { return nullptr; }
    CoronaFieldEditorInterface* GetCoronaFieldEditor() override { return &editor; }
    RecordingEditor editor;
};

// The editor holds a plain pointer to fields, and the action made by Record() holds one to
// painter. An action must therefore be gone before its Edit is; the tests get this by declaring
// the action after the Edit.
struct Edit {
    Edit()
    {
        fields.Randomize(200, 100, 3);
        painter.editor.fields = &fields;
    }
    std::unique_ptr<ActionChangeCoronaFields> Record(const std::function<void()>& change)
    {
        auto action = std::make_unique<ActionChangeCoronaFields>(&painter);
        action->StoreBefore();
        // The change must write through painter.editor or fields, since the action reads both
        // sides from there.
        change();
        action->StoreAfter();
        return action;
    }
    CoronaFields fields;
    EditorPainter painter;
};

CoronaFieldEditorState selected(std::unordered_set<int> s, int snap)
{
    CoronaFieldEditorState state;
    state.selection = std::move(s);
    state.snapType = snap;
    return state;
}

} // namespace

TEST(ActionChangeCoronaFields, AnEditThatChangesNothingIsDropped)
{
    Edit edit;
    edit.painter.editor.state = selected({0, 1}, 4);
    auto action = edit.Record([&] {
        // The same selection, built in another order.
        CoronaFieldEditorState again;
        again.selection.insert(1);
        again.selection.insert(0);
        again.snapType = 4;
        edit.painter.editor.state = again;
    });
    EXPECT_FALSE(action->HasChanges());
    Actions history;
    // Ownership leaves the test with release() although Add() returns false, and a refused record
    // leaves nothing to undo.
    EXPECT_FALSE(history.Add(action.release()));
    EXPECT_FALSE(history.CanUndo());
}

TEST(ActionChangeCoronaFields, UndoAndRedoPutFieldsCountAndEditorStateBack)
{
    Edit edit;
    edit.painter.editor.state = selected({1}, 0);
    // This has to be a separate copy, because the edit below writes into edit.fields in place.
    const CoronaFields before(edit.fields);
    auto action = edit.Record([&] {
        edit.fields.FieldAt(1)->Pos()->SetValue(Coord2d<float>(5, 6));
        // As the field commands write it: the parameter and the set's own count.
        edit.fields.SetCount(6);
        // A snap type the selection's size alone would not give.
        edit.painter.editor.state = selected({1, 2}, 1);
    });
    ASSERT_TRUE(action->HasChanges());
    const CoronaFields after(edit.fields);

    action->Undo();
    EXPECT_TRUE(edit.fields.HasSameFields(before));
    EXPECT_EQ(edit.fields.GetCountValue(), 4);
    EXPECT_EQ(edit.fields.count, 4) << "a render before the next update reads the set's count";
    EXPECT_EQ(edit.painter.editor.state.selection, (std::unordered_set<int>{1}));
    EXPECT_EQ(edit.painter.editor.state.snapType, 0);
    // The fake starts with dragging false and the recorded change leaves it alone, so true here
    // can come only from Undo() calling SetDragging(true).
    EXPECT_TRUE(edit.painter.editor.dragging);

    action->Redo();
    EXPECT_TRUE(edit.fields.HasSameFields(after));
    EXPECT_EQ(edit.fields.GetCountValue(), 6);
    EXPECT_EQ(edit.fields.count, 6);
    EXPECT_EQ(edit.painter.editor.state.snapType, 1);
}

TEST(ActionChangeCoronaFields, SelectionAndBoxChangesAreRecorded)
{
    struct Case {
        const char* what;
        CoronaFieldEditorState before, after;
        bool changes;
    };
    // Two calls make two different box objects. The "same box" case therefore passes only if boxes
    // are compared by presence and anchor and not by pointer.
    auto boxed = [](float x, float y) {
        CoronaFieldEditorState s = selected({0, 1}, 4);
        s.box = std::make_shared<int>(0);
        s.boxAnchorX = x;
        s.boxAnchorY = y;
        return s;
    };
    const Case cases[] = {
        {"selection", selected({0}, 0), selected({2}, 0), true},
        {"snap type", selected({0}, 0), selected({0}, 3), true},
        {"box added", selected({0, 1}, 4), boxed(1, 2), true},
        {"box moved", boxed(1, 2), boxed(1, 3), true},
        {"same box", boxed(1, 2), boxed(1, 2), false},
    };
    for (const Case& c : cases) {
        // A fresh Edit for each case leaves the fields untouched, so HasChanges() depends on the
        // editor state alone.
        Edit edit;
        edit.painter.editor.state = c.before;
        auto action = edit.Record([&] { edit.painter.editor.state = c.after; });
        EXPECT_EQ(action->HasChanges(), c.changes) << c.what;
    }
}

TEST(ActionChangeCoronaFields, WithoutAnEditedSetNothingIsStoredOrRestored)
{
    Edit edit;
    edit.painter.editor.fields = nullptr;
    auto action = edit.Record([] {});
    EXPECT_FALSE(action->HasChanges());
    action->Undo();
    // Checking the counter shows that Undo() made no call at all, which comparing states could
    // miss, since restoring an empty state would look the same.
    EXPECT_EQ(edit.painter.editor.restores, 0);
}

// The history undoes in the painter thread: the field data change there at once, the editor's state
// only when the GUI thread gets to it, also after the action is gone.
TEST(ActionChangeCoronaFields, UndoInAnotherThreadRestoresTheEditorInTheGuiThread)
{
    Edit edit;
    edit.painter.editor.state = selected({0}, 0);
    const CoronaFields before(edit.fields);
    auto action = edit.Record([&] {
        edit.fields.FieldAt(0)->Mass()->SetValueOutClamped(-77.0f);
        edit.painter.editor.state = selected({3}, 0);
    });
    std::thread painterThread([&] {
        action->Undo();
        // The action is destroyed before the GUI thread handles any event, so the pending restore
        // must carry what it needs and not point into the action.
        action.reset();
    });
    painterThread.join();
    EXPECT_TRUE(edit.fields.HasSameFields(before));
    // No events have been processed since the join, so the fields are already back while the
    // editor still shows selection {3}.
    EXPECT_EQ(edit.painter.editor.restores, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.painter.editor.restores, 1);
    EXPECT_EQ(edit.painter.editor.restoredIn, QCoreApplication::instance()->thread());
    EXPECT_EQ(edit.painter.editor.state.selection, (std::unordered_set<int>{0}));
}
