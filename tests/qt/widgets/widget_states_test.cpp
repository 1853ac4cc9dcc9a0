/*
 * Checks that widget states survive being saved and loaded, by registering widgets, changing them
 * and reading back both the widgets and the stored keys. Some tests go through the shared
 * ApplicationSettings registry, others create a WidgetSettings directly. Values lie under
 * "app_settings/widgets/", then the widget's object name, then a group for the kind of state;
 * nested widgets repeat that pattern below their parent. Widgets are registered first and loaded
 * afterwards, since loading acts on what is registered. The fixture moves the home folder, so a
 * test starts without stored values.
 */
#include "qt/widgets/widget_states.h"

#include "core/platform_paths.h"
#include "core/settings.h"

#include "core/parameter_types.h"
#include "model/fluid/fluid.h"
#include "model/painter_interface.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/tilt_view.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An empty data folder per test: in test mode it lies under the home folder, which is moved.
class WidgetStatesTest : public ::testing::Test {
protected:
    // HOME has to move before a test opens the settings. The last assertion stops the test before
    // its body runs if the data path still lies elsewhere, so the user's own settings are not
    // written.
    void SetUp() override
    {
        ASSERT_TRUE(mHome.isValid());
        mOldHome = qgetenv("HOME");
        qputenv("HOME", mHome.path().toLocal8Bit());
        ASSERT_TRUE(user_data_path().startsWith(mHome.path()));
    }
    void TearDown() override { qputenv("HOME", mOldHome); }

    // GoogleTest builds a new fixture object for each test, so each gets its own folder; it is
    // deleted with the fixture, after TearDown has put HOME back.
    QTemporaryDir mHome;
    QByteArray mOldHome;
};

// A panel with one of each remembered kind.
struct Panel {
    // The controls are children of the widget and die with it, so the plain pointers must not be
    // used after widget is reset. Nothing is selected in the list yet, so its current row is -1.
    explicit Panel(const QString& name)
    {
        widget = std::make_unique<QWidget>();
        widget->setObjectName(name);
        check = new QCheckBox(widget.get());
        check->setObjectName("checkboxBgLayer");
        spin = new Spinbox(widget.get());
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
    // The present states are passed as the defaults, so this has to run before a test changes the
    // controls. A later reset then gives 10 for the spin box and unchecked for the box.
    void Register(WidgetSettings& s)
    {
        s.AddCheckbox(check, check->isChecked());
        s.AddSpinbox(spin, spin->value());
        s.AddListView(list, list->currentRow());
        s.AddAction(action, action->isChecked());
    }

    std::unique_ptr<QWidget> widget;
    QCheckBox* check;
    Spinbox* spin;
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
        ApplicationSettings::Instance().SaveAll();
    }
    // The panel was destroyed at the end of the block, and its entry left the registry with it;
    // the stored values remain.
    EXPECT_EQ(ApplicationSettings::Instance().GetCount(), 0u);
    {
        Settings settings;
        settings.beginGroup("app_settings/widgets/panelLayers/spinboxes");
        EXPECT_EQ(settings.value("spinboxSize").toInt(), 42);
        settings.endGroup();
    }

    // A new panel of the same name starts at its defaults, so 42 and the other values can only
    // come from the store.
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
    // The lookup goes by name, so the refused twin finds the entry of the first panel.
    EXPECT_EQ(ApplicationSettings::Instance().GetWidgetSettings(second.widget.get()), a);

    // Destroying the refused twin leaves the entry; destroying the registered one removes it.
    second.widget.reset();
    // Removal therefore cannot go by name alone: the twin's end must not take away an entry that
    // belongs to the other widget.
    EXPECT_EQ(ApplicationSettings::Instance().GetCount(), 1u);
    first.widget.reset();
    EXPECT_EQ(ApplicationSettings::Instance().GetCount(), 0u);
    Panel third("dockColors");
    EXPECT_TRUE(ApplicationSettings::Instance().AddWidget(third.widget.get(), false));

    // Widgets without a name collide just like two with the same name.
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
    // The entry was added with false as its second argument, so the reset passes over it and 77
    // stays.
    EXPECT_EQ(fixed.spin->value(), 77);

    Panel resettable("panelTilt");
    auto r = ApplicationSettings::Instance().AddWidget(resettable.widget.get(), true);
    resettable.Register(*r);
    resettable.spin->setValue(55);
    resettable.check->setChecked(true);
    ApplicationSettings::Instance().ResetAll();
    // 10 is the value the spin box had when Register ran, not a fixed default of the class.
    EXPECT_EQ(resettable.spin->value(), 10);
    EXPECT_FALSE(resettable.check->isChecked());
}

TEST_F(WidgetStatesTest, NestedStatesAndSavingSwitch)
{
    Panel outer("dockBrushes");
    // Has both a Qt parent and a unique_ptr. Being declared after outer, it is destroyed first and
    // removes itself from its parent, so it is not deleted twice.
    auto inner = std::make_unique<QWidget>(outer.widget.get());
    inner->setObjectName("panelControls");
    auto* innerSpin = new Spinbox(inner.get());
    innerSpin->setObjectName("spinboxOpacity");
    innerSpin->setValue(3);

    auto s = ApplicationSettings::Instance().AddWidget(outer.widget.get(), false);
    auto child = s->AddWidget(inner.get(), false);
    EXPECT_EQ(child->GetGroup(), "app_settings/widgets/dockBrushes/widgets/panelControls");
    child->AddSpinbox(innerSpin, innerSpin->value());
    innerSpin->setValue(9);
    // Switched off on the outer entry only; the nested one must not write either.
    s->mSaveEnabled = false;
    ApplicationSettings::Instance().SaveAll();
    {
        Settings settings;
        EXPECT_FALSE(settings.contains("app_settings/widgets/dockBrushes/widgets/panelControls/spinboxes/"
                                       "spinboxOpacity"));
    }
    s->mSaveEnabled = true;
    ApplicationSettings::Instance().SaveAll();
    // Moved away from the stored 9, so the check after loading shows that the value was read back
    // through the outer entry.
    innerSpin->setValue(1);
    ApplicationSettings::Instance().LoadAll();
    EXPECT_EQ(innerSpin->value(), 9);
}

TEST_F(WidgetStatesTest, FirstRegistrationOfANameWins)
{
    QWidget panel;
    panel.setObjectName("PanelControls");
    // Built directly, without the registry. It is declared after the panel and so ends before it.
    WidgetSettings s(&panel, true, nullptr);
    auto* first = new Spinbox(&panel);
    first->setObjectName("spinboxSize");
    auto* second = new Spinbox(&panel);
    second->setObjectName("spinboxSize");
    EXPECT_TRUE(s.AddSpinbox(first, 3));
    EXPECT_FALSE(s.AddSpinbox(second, 7));
    // The deleted box shares the registered one's name, yet the entry must survive. The reset
    // below then gives 3, the first default, and not 7.
    delete second; // never watched: the first stays registered
    first->setValue(50);
    s.ResetToDefaults();
    EXPECT_EQ(first->value(), 3);

    // The same name in two tables gives two entries.
    QPushButton button(&panel);
    // Buttons and checkboxes are kept in separate tables, so a name has to be unique only within
    // its own kind.
    button.setObjectName("same");
    QCheckBox box(&panel);
    box.setObjectName("same");
    button.setCheckable(true);
    EXPECT_TRUE(s.AddButton(&button, false));
    EXPECT_TRUE(s.AddCheckbox(&box, false));

    QWidget frame(&panel);
    frame.setObjectName("framePickColor");
    EXPECT_TRUE(s.AddWidget(&frame, true));
    EXPECT_FALSE(s.AddWidget(&frame, true));
    EXPECT_EQ(s.GetWidgetSettings(QStringLiteral("framePickColor"))->GetGroup(),
              "app_settings/widgets/PanelControls/widgets/framePickColor");
    // The group keeps the name the widget had at construction.
    panel.setObjectName("Renamed");
    EXPECT_EQ(s.GetGroup(), "app_settings/widgets/PanelControls");
    EXPECT_EQ(s.PropertiesGroup(), "app_settings/widgets/PanelControls/properties");
}

TEST_F(WidgetStatesTest, ColourButtonsTiltViewsAndListsRoundTrip)
{
    auto panel = std::make_unique<QWidget>();
    panel->setObjectName("PanelTilt");
    auto* color = new ColorButton(panel.get());
    color->setObjectName("buttonColor");
    auto* tilt = new TiltView(panel.get());
    // The dial keeps the tilt in a painter's fluid; values that float narrowing keeps exactly.
    struct FluidPainter : PainterQtInterface {
        Fluid fluid;
        Canvas* GetCanvas() override { return nullptr; }
        Fluid* GetFluid() override { return &fluid; }
    } painter;
    tilt->SetPainter(&painter);
    // Sums of no more than one power of two, such as 1/512 and -1/256, so going through float
    // loses nothing and exact comparison works.
    const QPointF kept(0.001953125, -0.00390625), current(0.0009765625, 0.00048828125);
    auto* list = new QListWidget(panel.get());
    list->setObjectName("listPresets");
    list->addItems({"a", "b"});
    {
        WidgetSettings s(panel.get(), false, nullptr);
        s.AddColorButton(color, QColor("#1765B3"));
        s.SetTiltView(tilt);
        s.AddListView(list, 0);
        // The colour is stored as #rrggbb: 10, 20, 30 become 0a, 14, 1e, and the alpha of 128 is
        // dropped.
        color->SetColor(QColor(10, 20, 30, 128));
        tilt->RestoreState(kept, current, true);
        // No selection is a state of its own: it is stored as -1 and not replaced by the default
        // 0.
        list->setCurrentRow(-1);
        s.Save();
    }
    {
        Settings settings;
        EXPECT_EQ(settings.value("app_settings/widgets/PanelTilt/color_buttons/buttonColor").toString(),
                  "#0a141e");
        EXPECT_EQ(settings.value("app_settings/widgets/PanelTilt/list_widgets/listPresets").toInt(), -1);
        EXPECT_EQ(settings.value("app_settings/widgets/PanelTilt/tilt_view/tilt_current").toPointF(),
                  current);
        EXPECT_EQ(settings.value("app_settings/widgets/PanelTilt/tilt_view/tilt_old").toPointF(), kept);
    }
    // Each state is moved away from what was stored, and the defaults given below differ from it
    // too, so a match after Load can only come from the store.
    color->SetColor(Qt::red);
    color->SetTransparent();
    tilt->RestoreState(QPointF(), QPointF(), false);
    list->setCurrentRow(1);
    WidgetSettings s(panel.get(), false, nullptr);
    s.AddColorButton(color, Qt::white);
    s.SetTiltView(tilt);
    s.AddListView(list, 0);
    s.Load();
    EXPECT_EQ(color->GetColor(), QColor(10, 20, 30)); // opaque again
    EXPECT_FALSE(color->IsTransparent());
    EXPECT_TRUE(tilt->IsActive());
    EXPECT_EQ(tilt->GetKeptTilt(), kept);
    EXPECT_EQ(tilt->GetCurrentTilt(), current);
    // Restoring the dial also has to reach the fluid, not just the view's own fields.
    EXPECT_EQ(painter.fluid.GetParams().GetParameters().GetFloat(FluidParameterIds::tiltSpeedX)->GetValue(),
              float(current.x()));
    EXPECT_FALSE(list->currentIndex().isValid());

    // A transparent button is stored with the colour it had before.
    color->SetTransparent();
    s.Save();
    Settings settings;
    EXPECT_EQ(settings.value("app_settings/widgets/PanelTilt/color_buttons/buttonColor").toString(),
              "#0a141e");
    // The entry must notice that its view is gone and return null instead of an old pointer.
    delete tilt;
    EXPECT_EQ(s.GetTiltView(), nullptr);
    // Locals end in reverse order, so without this the painter would go before the panel. It also
    // destroys the panel while its entry still exists.
    panel.reset();
}

TEST_F(WidgetStatesTest, GeometryOnlyWithTheFlagAndBadValuesAreRefused)
{
    QWidget window;
    QWidget bar(&window);
    bar.setObjectName("ToolBar");
    bar.setGeometry(10, 20, 30, 40);
    WidgetSettings s(&bar, false, nullptr);
    s.Save();
    {
        Settings settings;
        EXPECT_FALSE(settings.contains("app_settings/widgets/ToolBar/geometry"));
    }
    s.mGeometryEnabled = true;
    s.Save();
    // A different rectangle, so that the check after Load proves the stored one was applied.
    bar.setGeometry(0, 0, 5, 5);
    s.Load();
    EXPECT_EQ(bar.geometry(), QRect(10, 20, 30, 40));

    // Random bytes in place of the rectangle leave the widget as it is.
    {
        Settings settings;
        QByteArray junk;
        // Fixed bytes that look random, starting 11, 84, 157, so a failure can be repeated.
        for (int i = 0; i < 64; ++i)
            junk.append(char((i * 73 + 11) & 0xFF));
        settings.setValue("app_settings/widgets/ToolBar/geometry", junk);
    }
    s.Load();
    EXPECT_EQ(bar.geometry(), QRect(10, 20, 30, 40));

    QWidget top;
    top.setObjectName("TopWindow");
    top.setGeometry(100, 100, 200, 150);
    WidgetSettings w(&top, false, nullptr);
    w.mGeometryEnabled = true;
    {
        Settings settings;
        // The hex escape ends at the g, which is no hex digit, so the data is two bytes plus seven
        // letters; the length 9 is given to match.
        settings.setValue("app_settings/widgets/TopWindow/geometry", QByteArray("\x01\x02garbage", 9));
    }
    w.Load();
    EXPECT_EQ(top.size(), QSize(200, 150));
}

TEST_F(WidgetStatesTest, RemoveSavedForgetsOneEntryAndAnUnnamedOneNothing)
{
    QWidget a, b, unnamed;
    a.setObjectName("DockA");
    b.setObjectName("DockB");
    QPushButton collapseA(&a), collapseB(&b), collapseU(&unnamed);
    // The three buttons share one name, so only the group of their owner tells the stored values
    // apart.
    for (QPushButton* button : {&collapseA, &collapseB, &collapseU}) {
        button->setObjectName("collapse-button");
        button->setCheckable(true);
        button->setChecked(true);
    }
    WidgetSettings sa(&a, false, nullptr), sb(&b, false, nullptr), su(&unnamed, false, nullptr);
    sa.AddButton(&collapseA, false);
    sb.AddButton(&collapseB, false);
    su.AddButton(&collapseU, false);
    sa.Save();
    sb.Save();
    su.Save(); // an unnamed entry has no group of its own and writes nothing
    // With no group of its own, the unnamed entry must not remove anything from the group that
    // holds the other widgets; the next two checks confirm that.
    su.RemoveSaved();
    Settings settings;
    EXPECT_TRUE(settings.contains("app_settings/widgets/DockA/buttons/collapse-button"));
    EXPECT_TRUE(settings.contains("app_settings/widgets/DockB/buttons/collapse-button"));
    sa.RemoveSaved();
    settings.sync();
    // A new Settings object is used for the check, so the answer comes from the store and not from
    // the object opened before the removal.
    EXPECT_FALSE(Settings().contains("app_settings/widgets/DockA/buttons/collapse-button"));
    EXPECT_TRUE(Settings().contains("app_settings/widgets/DockB/buttons/collapse-button"));
    // Only the stored values were removed. The entry still knows its button and can write it
    // again.
    sa.Save();
    EXPECT_TRUE(Settings().contains("app_settings/widgets/DockA/buttons/collapse-button"));
}
