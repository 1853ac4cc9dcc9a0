/*
 * Checks that widget states registered with the ApplicationSettings singleton are written to the
 * settings store and read back by object name. A test registers the parts of a panel, changes
 * them, calls SaveAll, LoadAll or ResetAll, and compares the widgets or the stored keys. The
 * singleton lives on between tests, so the entry counts hold only because an entry goes away with
 * its widget. The home folder is swapped before each test and put back after it.
 */
#include "qt/widget_states.h"

#include "core/platform_paths.h"
#include "core/settings.h"

#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An empty data folder per test: in test mode it lies under the home folder, which is moved.
class WidgetStatesTest : public ::testing::Test {
protected:
    // The home variable is changed before the path is asked for. If the data path still lay
    // elsewhere, the fatal assertion would skip the test body, so nothing would be written to the
    // user's real settings.
    void SetUp() override
    {
        ASSERT_TRUE(mHome.isValid());
        mOldHome = qgetenv("HOME");
        qputenv("HOME", mHome.path().toLocal8Bit());
        ASSERT_TRUE(user_data_path().startsWith(mHome.path()));
    }
    void TearDown() override { qputenv("HOME", mOldHome); }

    // Deletes the folder and its contents when the fixture is destroyed, which is after TearDown
    // has put the old home back.
    QTemporaryDir mHome;
    QByteArray mOldHome;
};

// A panel with one of each remembered kind.
struct Panel {
    // The object names set here become the last part of the settings keys, so two panels built
    // with the same name read each other's saved values.
    explicit Panel(const QString& name)
    {
        widget = std::make_unique<QWidget>();
        widget->setObjectName(name);
        check = new QCheckBox(widget.get());
        check->setObjectName("checkboxBgLayer");
        spin = new QSpinBox(widget.get());
        spin->setObjectName("spinboxSize");
        spin->setRange(0, 100);
        spin->setValue(10);
        list = new QListWidget(widget.get());
        list->setObjectName("listPapers");
        list->addItems({"a", "b", "c"});
        action = new QAction(widget.get());
        action->setObjectName("menuView_grid");
        action->setCheckable(true);
    }
    // The panel's widget must already have been added, since the settings object passed in is the
    // one AddWidget returned for it.
    void Register(WidgetSettings& s)
    {
        s.AddCheckBox(check);
        s.AddSpinBox(spin);
        s.AddListWidget(list);
        s.AddAction(action);
    }

    // Owns the four parts below through Qt parenting; once it is reset, the raw pointers dangle.
    std::unique_ptr<QWidget> widget;
    QCheckBox* check;
    QSpinBox* spin;
    QListWidget* list;
    QAction* action;
};

} // namespace

TEST_F(WidgetStatesTest, SavedStatesComeBackInANewSession)
{
    {
        Panel p("panelLayers");
        auto s = ApplicationSettings::Instance().AddWidget(p.widget.get(), false);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetGroup(), "app_settings/widgets/panelLayers");
        p.Register(*s);
        p.check->setChecked(true);
        p.spin->setValue(42);
        p.list->setCurrentRow(2);
        p.action->setChecked(true);
        // Saving has to happen inside this scope: when the panel dies its entry goes too, and the
        // count below is 0.
        ApplicationSettings::Instance().SaveAll();
    }
    EXPECT_EQ(ApplicationSettings::Instance().GetCount(), 0u);
    {
        // Reads the store directly: group, then the kind "spinboxes", then the object name, giving
        // 42.
        Settings settings;
        settings.beginGroup("app_settings/widgets/panelLayers/spinboxes");
        EXPECT_EQ(settings.value("spinboxSize").toInt(), 42);
        settings.endGroup();
    }

    // A new panel starts with spin value 10, no current row and nothing checked, so the values
    // expected below can only come from the store.
    Panel p("panelLayers");
    auto s = ApplicationSettings::Instance().AddWidget(p.widget.get(), false);
    ASSERT_TRUE(s);
    p.Register(*s);
    ApplicationSettings::Instance().LoadAll();
    EXPECT_TRUE(p.check->isChecked());
    EXPECT_EQ(p.spin->value(), 42);
    EXPECT_EQ(p.list->currentRow(), 2);
    EXPECT_TRUE(p.action->isChecked());
}

TEST_F(WidgetStatesTest, OneRegistrationPerName)
{
    Panel first("dockColors");
    Panel second("dockColors");
    auto a = ApplicationSettings::Instance().AddWidget(first.widget.get(), false);
    auto b = ApplicationSettings::Instance().AddWidget(second.widget.get(), false);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(ApplicationSettings::Instance().GetWidgetSettings(first.widget.get()), a);
    // The lookup goes by object name, not by address, so the refused twin finds the first panel's
    // entry.
    EXPECT_EQ(ApplicationSettings::Instance().GetWidgetSettings(second.widget.get()), a);

    // Destroying the refused twin leaves the entry; destroying the registered one removes it.
    second.widget.reset();
    EXPECT_EQ(ApplicationSettings::Instance().GetCount(), 1u);
    first.widget.reset();
    EXPECT_EQ(ApplicationSettings::Instance().GetCount(), 0u);
    Panel third("dockColors");
    EXPECT_TRUE(ApplicationSettings::Instance().AddWidget(third.widget.get(), false));

    // Widgets without a name share the empty name and count as duplicates of each other.
    QWidget unnamed1, unnamed2;
    EXPECT_TRUE(ApplicationSettings::Instance().AddWidget(&unnamed1, false));
    EXPECT_FALSE(ApplicationSettings::Instance().AddWidget(&unnamed2, false));
}

TEST_F(WidgetStatesTest, ResetOnlyWithTheResetFlag)
{
    // Empty registry: nothing to do.
    ApplicationSettings::Instance().LoadAll();
    ApplicationSettings::Instance().SaveAll();
    ApplicationSettings::Instance().ResetAll();

    Panel fixed("toolbarFloating");
    auto s = ApplicationSettings::Instance().AddWidget(fixed.widget.get(), false);
    fixed.Register(*s);
    fixed.spin->setValue(77);
    ApplicationSettings::Instance().ResetAll();
    EXPECT_EQ(fixed.spin->value(), 77);

    Panel resettable("panelTilt");
    auto r = ApplicationSettings::Instance().AddWidget(resettable.widget.get(), true);
    resettable.Register(*r);
    resettable.spin->setValue(55);
    resettable.check->setChecked(true);
    ApplicationSettings::Instance().ResetAll();
    // Back from 55 to 10, the value the panel was built with.
    EXPECT_EQ(resettable.spin->value(), 10);
    EXPECT_FALSE(resettable.check->isChecked());
}

TEST_F(WidgetStatesTest, NestedStatesAndSavingSwitch)
{
    Panel outer("dockBrushes");
    // Declared after the outer panel, so it is destroyed first and leaves its parent; in the other
    // order the parent would delete it and the pointer would do so again.
    auto inner = std::make_unique<QWidget>(outer.widget.get());
    inner->setObjectName("panelControls");
    auto* innerSpin = new QSpinBox(inner.get());
    innerSpin->setObjectName("spinboxOpacity");
    innerSpin->setValue(3);

    auto s = ApplicationSettings::Instance().AddWidget(outer.widget.get(), false);
    auto child = s->AddChild(inner.get(), false);
    EXPECT_EQ(child->GetGroup(), "app_settings/widgets/dockBrushes/widgets/panelControls");
    child->AddSpinBox(innerSpin);
    innerSpin->setValue(9);
    // Set on the outer entry only, yet the child's spin box is not written either.
    s->SetSaving(false);
    ApplicationSettings::Instance().SaveAll();
    {
        Settings settings;
        EXPECT_FALSE(settings.contains("app_settings/widgets/dockBrushes/widgets/panelControls/spinboxes/"
                                       "spinboxOpacity"));
    }
    s->SetSaving(true);
    ApplicationSettings::Instance().SaveAll();
    // Moves the value off the saved 9, so that the load has something visible to restore.
    innerSpin->setValue(1);
    ApplicationSettings::Instance().LoadAll();
    EXPECT_EQ(innerSpin->value(), 9);
}
