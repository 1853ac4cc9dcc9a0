// The forms of the smaller preference pages: the widget tree (who holds what, in which order), the
// spacings and margins, the sizes that must not change, and the texts the user reads.
#include "qt/dialogs/dialog_preferences_page_hand_tracker_fade.h"
#include "qt/dialogs/dialog_preferences_page_palette.h"
#include "qt/dialogs/dialog_preferences_page_tablet.h"
#include "qt/dialogs/dialog_preferences_page_tools.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/slider_click_n_go.h"
#include "qt/widgets/spinbox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpacerItem>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One line per item of a layout: a widget or nested layout by its object name, a spacer by its size and
// which way it stretches; in a grid each line starts with the item's row and column.
QStringList items_of(QLayout* layout)
{
    // Lines come in the order the items were added, which need not be the order on screen. In a
    // grid, a spin box in row 0, column 2 gives "0,2 spinboxFadeRed"; in a box layout the same
    // item would give just its name. A layout without items gives an empty list.
    QStringList lines;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QString line;
        if (grid) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            // The index i is the one itemAt() takes, so position and item belong together. Qt
            // fills in the spans as well, but they stay out of the line: an item that spans two
            // columns reads the same as one that spans one.
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            line = QString("%1,%2 ").arg(row).arg(column);
        }
        // A layout item is either a widget, a nested layout or a spacer, and the other two
        // accessors return null, so the first non-null one decides. An item without an object name
        // leaves its part of the line empty, which is why the pages must name whatever is to be
        // recognised here.
        if (QWidget* w = item->widget()) {
            line += w->objectName();
        } else if (QLayout* l = item->layout()) {
            line += l->objectName();
        } else if (QSpacerItem* s = item->spacerItem()) {
            const QSizePolicy p = s->sizePolicy();
            // Only Expanding and Fixed have words of their own; whichever other policy a spacer
            // has reads as "minimum".
            auto kind = [](QSizePolicy::Policy policy) {
                return policy == QSizePolicy::Expanding ? "expanding"
                       : policy == QSizePolicy::Fixed   ? "fixed"
                                                        : "minimum";
            };
            // The size is the spacer's hint, not the room it takes on screen, followed by the
            // horizontal and then the vertical policy. A 40x20 spacer that stretches sideways
            // gives "spacer 40x20 expanding minimum".
            line += QString("spacer %1x%2 %3 %4")
                        .arg(s->sizeHint().width())
                        .arg(s->sizeHint().height())
                        .arg(kind(p.horizontalPolicy()))
                        .arg(kind(p.verticalPolicy()));
        }
        lines << line;
    }
    return lines;
}

// What one layout should look like. The name is the object name the layout is looked up by, and
// the items must be written exactly as items_of() writes them. A 0 in spacing or margins is a real
// expected value; only a negative number hands the choice to the style or the surrounding layout.
struct LayoutCase {
    const char* name;
    QStringList items;
    int spacing;      // -1: the style's
    QMargins margins; // a side of -1: the style's
};

// Checks each layout of the page: its items in order, its spacing and margins.
void expect_layouts(QWidget& page, const std::vector<LayoutCase>& cases)
{
    // Read from the page's own style, so that the expected default follows the platform the test
    // runs on instead of a fixed number.
    const int styleSpacing = page.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    for (const LayoutCase& c : cases) {
        // The same few checks serve many layouts, so a failure message needs the layout's name to
        // tell which one is wrong.
        SCOPED_TRACE(c.name);
        // The search goes through the whole tree, so nested layouts are found as well as the outer
        // one. A missing layout ends this helper and leaves the later cases unchecked, but the
        // test that called it carries on, since ASSERT_NE only returns from the current function.
        auto* layout = page.findChild<QLayout*>(c.name);
        ASSERT_NE(layout, nullptr);
        // The lists must match in length and order, so a widget that is moved, added or left out
        // shows up here even if the page still looks much the same.
        EXPECT_EQ(items_of(layout), c.items);
        // Unset, a nested layout spaces as the layout around it does, an outer one as the style says.
        if (c.spacing >= 0)
            EXPECT_EQ(layout->spacing(), c.spacing);
        else if (auto* outer = qobject_cast<QLayout*>(layout->parent()))
            EXPECT_EQ(layout->spacing(), outer->spacing());
        else
            EXPECT_TRUE(layout->spacing() == -1 || layout->spacing() == styleSpacing) << layout->spacing();
        int left = 0, top = 0, right = 0, bottom = 0;
        layout->getContentsMargins(&left, &top, &right, &bottom);
        const QMargins want = c.margins;
        // A layout set on a widget takes the style's margin for that widget (a window's is larger); a
        // nested layout has none unless given one.
        QWidget* owner = layout->parent() == layout->parentWidget() ? layout->parentWidget() : nullptr;
        // The widget is passed along because a style may answer differently for a window than for
        // an inner group box. The left margin's metric serves as the default for the other three
        // sides too. For a nested layout the parent is a layout while parentWidget() is the widget
        // further out, so owner is null and the default is 0.
        const int styleMargin =
            owner ? owner->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, owner) : 0;
        // Each side is decided by itself. With QMargins(-1, 10, -1, 1), left and right are
        // compared with the style's margin, top with 10 and bottom with 1.
        auto side = [&](int got, int wanted) { EXPECT_EQ(got, wanted >= 0 ? wanted : styleMargin); };
        side(left, want.left());
        side(top, want.top());
        side(right, want.right());
        side(bottom, want.bottom());
    }
}

// Every text a user can read on the page: labels, buttons and group titles, in tree order.
QStringList texts_of(QWidget& page)
{
    // The search is recursive, and a parent comes before its children, so a group's title precedes
    // the labels inside it. Siblings follow the order in which they became children, so creating
    // the widgets in another order changes the result even when the layout stays the same.
    QStringList texts;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        // Widgets of other kinds, such as sliders and spin boxes, add nothing, so their values
        // never appear among the texts.
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            texts << group->title();
    }
    // Untitled groups and buttons without text would otherwise leave empty entries in the expected
    // lists. Repeated texts are kept: a page with two "Sensitivity" labels must list both.
    texts.removeAll(QString());
    return texts;
}

// Leaves each side to expect_layouts(): the style's margin for a layout set on a widget, but 0 for
// one nested in another layout. The same constant can therefore stand for different widths within
// one page.
const QMargins kStyleMargins(-1, -1, -1, -1);

} // namespace

// The page has no parent and is not shown, so size() is the size the page gave itself, and its
// outer layout is measured against the margins of a window rather than those of an inner widget.
TEST(PreferencesForms, FadePage)
{
    DialogPreferencesPageFade page(nullptr);
    EXPECT_EQ(page.objectName(), "DialogPreferencesPageFade");
    EXPECT_EQ(page.windowTitle(), "Form");
    EXPECT_EQ(page.size(), QSize(529, 569));
    // Grid items are listed as they were added, row by row. No item starts in column 1, so the
    // spin boxes stand at "0,2", "1,2" and so on. The spacer in column 3 takes spare width and the
    // one in row 4 spare height, which keeps the fields together at the top left.
    expect_layouts(page, {{"verticalLayout", {"checkboxFadeEnable", "frameFadeParams"}, 4, kStyleMargins},
                          {"gridLayout_5",
                           {"0,0 label_3", "0,2 spinboxFadeRed", "0,3 spacer 40x20 expanding minimum",
                            "1,0 label_6", "1,2 spinboxFadeGreen", "2,0 label_7", "2,2 spinboxFadeBlue",
                            "3,0 label_8", "3,2 spinboxFadeSpeed", "4,2 spacer 20x40 minimum expanding"},
                           -1,
                           kStyleMargins}});
    EXPECT_EQ(texts_of(page), (QStringList{"Fade active layer", "Fading speed of the colour and the opacity",
                                           "Red", "Green", "Blue", "Opacity"}));
    // No settings have been loaded, so these are the values the page itself starts with.
    EXPECT_FALSE(page.checkboxFadeEnable->isChecked());
    // As children of the frame, the four boxes are hidden, shown and disabled together with it.
    // The parent has to be checked separately, because the layout lists only tell which layout
    // holds a widget.
    for (Spinbox* box :
         {page.spinboxFadeRed, page.spinboxFadeGreen, page.spinboxFadeBlue, page.spinboxFadeSpeed}) {
        EXPECT_EQ(box->minimum(), 0);
        EXPECT_EQ(box->maximum(), 99);
        EXPECT_EQ(box->value(), 0);
        EXPECT_EQ(box->parent(), page.frameFadeParams);
    }
}

// Neutral names and texts: the page names no maker or product, and says where the tracker connects.
TEST(PreferencesForms, HandTrackerPage)
{
    DialogPreferencesPageHandTracker page(nullptr);
    EXPECT_EQ(page.objectName(), "DialogPreferencesPageHandTracker");
    EXPECT_EQ(page.windowTitle(), "Form");
    EXPECT_EQ(page.size(), QSize(546, 546));
    expect_layouts(
        page,
        {{"verticalLayout", {"groupMain"}, -1, kStyleMargins},
         {"verticalLayout_2",
          {"frameHandTracker", "labelHandTrackerNote", "spacer 20x40 minimum expanding"},
          4,
          kStyleMargins},
         {"verticalLayout_3",
          {"checkboxHandTrackerEnable", "groupHandTrackerMousePress"},
          10,
          QMargins(-1, 10, -1, 1)},
         {"verticalLayout_4", {"radioHandTrackerShift", "radioHandTrackerTwoFingers"}, 6, kStyleMargins}});
    EXPECT_EQ(page.groupMain->title(), "");
    EXPECT_EQ(page.frameHandTracker->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(page.labelHandTrackerNote->wordWrap());
    const QStringList texts = texts_of(page);
    // The note is compared with its own text, so this line pins the four fixed texts and the
    // note's place at the end, but not its wording. The next check looks at the wording.
    EXPECT_EQ(texts, (QStringList{"Use hand tracker", "Left Mouse Button", "Shift Key", "Use Two Fingers",
                                  page.labelHandTrackerNote->text()}));
    EXPECT_TRUE(page.labelHandTrackerNote->text().contains("this computer"));
    for (const QString& text : texts) {
        // The match ignores case and finds parts of words. "Mac" is thus also found in "machine",
        // so a note that said "this machine" would fail where "this computer" passes.
        for (const char* word : {"Leap", "Motion", "Mac", "App Store", "AppStore", "@"})
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString();
    }
    // Whatever the code calls its parts, none is named after the device's maker.
    for (QObject* child : page.findChildren<QObject*>())
        EXPECT_FALSE(child->objectName().contains("leap", Qt::CaseInsensitive))
            << child->objectName().toStdString();
}

namespace {

// Spacers in the form items_of() writes, shared by the two larger pages. This one keeps 94 pixels
// free at the end of a row and does not grow, which leaves extra width to the slider before it.
const char* const kFixed94 = "spacer 94x20 fixed minimum";
// Takes the spare width of a row, so the items before it stay at the left at their own size.
const char* const kRowSpacer = "spacer 40x20 expanding minimum";
// Takes the spare height at the bottom of a column, so the groups above it are not pulled apart
// when the page is taller than they need.
const char* const kColumnSpacer = "spacer 20x40 minimum expanding";

// Looks up a separator and checks that it is a sunken horizontal line. ASSERT_NE cannot be used in
// a function that returns a value, so a missing line is recorded with EXPECT_NE, its shape checks
// are skipped and null is returned.
QFrame* line_of(QWidget& page, const char* name)
{
    auto* line = page.findChild<QFrame*>(name);
    EXPECT_NE(line, nullptr) << name;
    if (line) {
        EXPECT_EQ(line->frameShape(), QFrame::HLine) << name;
        EXPECT_EQ(line->frameShadow(), QFrame::Sunken) << name;
    }
    return line;
}

// Widening a shown page gives the extra width to the sliders; labels and spin boxes keep theirs.
void expect_sliders_take_the_width(QWidget& page, const std::vector<QWidget*>& sliders,
                                   const std::vector<QWidget*>& fixed)
{
    // Gives the pages a common starting width. The page has to be shown and exposed before
    // anything is measured, because until the layouts have run the children's widths say nothing
    // about the design.
    page.resize(560, page.height());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, 60000));
    // Filled in the order of the two parameters, so that the same index means the same widget in
    // the comparisons below.
    std::vector<int> before, fixedBefore;
    for (QWidget* w : sliders)
        before.push_back(w->width());
    for (QWidget* w : fixed)
        fixedBefore.push_back(w->width());
    page.resize(860, page.height());
    // Lets waiting resize and layout events run; activate() then carries out a layout that is
    // still pending. Without this the widths read below could still be those from before the
    // resize.
    QTest::qWait(1);
    page.layout()->activate();
    // The page grew by 860 - 560 = 300 pixels, and each slider must gain at least 250 of them,
    // which leaves 50 for other shares and rounding. This works for sliders in separate rows; two
    // in the same row would have to share the 300 and could not both pass.
    for (std::size_t i = 0; i < sliders.size(); ++i)
        EXPECT_GE(sliders[i]->width(), before[i] + 250) << sliders[i]->objectName().toStdString();
    // These are compared exactly: a single pixel gained means that the widget takes part in the
    // stretching.
    for (std::size_t i = 0; i < fixed.size(); ++i)
        EXPECT_EQ(fixed[i]->width(), fixedBefore[i]) << fixed[i]->objectName().toStdString();
}

} // namespace

TEST(PreferencesForms, ToolsPage)
{
    DialogPreferencesPageTools page(nullptr);
    EXPECT_EQ(page.objectName(), "DialogPreferencesPageTools");
    EXPECT_EQ(page.windowTitle(), "Form");
    EXPECT_EQ(page.size(), QSize(483, 559));
    EXPECT_EQ(page.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(page.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(page.font().kerning());
    // Many rows here are a layout nested in another one. For verticalLayout_1, inside
    // verticalLayout_2, a spacing of -1 means that of verticalLayout_2, and kStyleMargins means no
    // margin. The names must match the page's object names letter for letter, including
    // "labeAccelerometerSensitivity".
    expect_layouts(
        page, {{"verticalLayout", {"groupMain"}, -1, kStyleMargins},
               {"verticalLayout_8",
                {"groupBox", "line", "groupBox_2", "line_2", "groupBox_accelerometer", "line_7",
                 "groupBox_resizeColor", "line_3", "groupBox_transformation", kColumnSpacer},
                4,
                QMargins(0, 0, 0, 0)},
               {"verticalLayout_2", {"verticalLayout_1"}, -1, kStyleMargins},
               {"verticalLayout_1",
                {"checkboxAutomaticBrushSelection", "checkboxAutoShowWater"},
                -1,
                kStyleMargins},
               {"verticalLayout_3", {"horizontalLayout"}, -1, kStyleMargins},
               {"horizontalLayout",
                {"labelLazyMouseStrength", "sliderLazyMouseStrength", "spinboxLazyMouseStrength", kFixed94},
                -1,
                kStyleMargins},
               {"verticalLayout_5", {"horizontalLayout_2"}, -1, kStyleMargins},
               {"horizontalLayout_2",
                {"labeAccelerometerSensitivity", "sliderAccelerometerSensitivity",
                 "spinboxAccelerometerSensitivity", kFixed94},
                -1,
                kStyleMargins},
               {"verticalLayout_6", {"horizontalLayout_3"}, -1, kStyleMargins},
               {"horizontalLayout_3", {"labelColor", "buttonResizeColor", kRowSpacer}, -1, kStyleMargins},
               {"verticalLayout_7", {"horizontalLayout_5"}, -1, kStyleMargins},
               {"horizontalLayout_5",
                {"labelRotationLockingAngle", "sliderRotationLockingAngle", "labelRotationLockingAngleValue",
                 kFixed94},
                -1,
                kStyleMargins}});
    // Although verticalLayout arranges the group, its parent is the page: a layout positions
    // widgets but does not become their parent.
    auto* groupMain = page.findChild<QGroupBox*>("groupMain");
    ASSERT_NE(groupMain, nullptr);
    EXPECT_EQ(groupMain->title(), "");
    EXPECT_EQ(groupMain->parent(), &page);
    for (const char* name : {"line", "line_2", "line_7", "line_3"})
        EXPECT_EQ(line_of(page, name)->parent(), groupMain);
    // The pattern is searched for anywhere in a name, so the ^ is what limits it to names that
    // begin with "line". A fifth separator, say line_4, would make the count 5 and fail, even
    // though the loop above would not notice it.
    EXPECT_EQ(page.findChildren<QFrame*>(QRegularExpression("^line")).size(), 4)
        << "lines between groups only";
    EXPECT_EQ(page.sliderLazyMouseStrength->parent(), page.findChild<QGroupBox*>("groupBox_2"));
    // The untitled groupMain and the colour button leave no entry. The last text is the value
    // label, which starts at 15 degrees while its slider stands at 5.
    EXPECT_EQ(texts_of(page),
              (QStringList{"Brushes", "Select last paint brush when color is picked from palette",
                           "Show wet layer when using Water or Dry tools", "Lazy Mouse", "Strength",
                           "Accelerometer", "Sensitivity", "Brush Resize", "Color", "Transformation",
                           "Locking angle", QString::fromUtf8("15\u00b0")}));

    // Ranges and sizes; the page has linked each slider with its spin box.
    EXPECT_EQ(page.sliderLazyMouseStrength->minimum(), 0);
    EXPECT_EQ(page.sliderLazyMouseStrength->maximum(), 10);
    EXPECT_EQ(page.spinboxLazyMouseStrength->minimum(), 0);
    EXPECT_EQ(page.sliderAccelerometerSensitivity->minimum(), 1);
    EXPECT_EQ(page.spinboxAccelerometerSensitivity->minimum(), 1);
    EXPECT_EQ(page.spinboxAccelerometerSensitivity->maximum(), 10);
    EXPECT_EQ(page.sliderRotationLockingAngle->minimum(), 0);
    // The slider counts steps, not degrees: its nine positions run from 0 to 8, and the last one
    // is shown as 90 degrees further down.
    EXPECT_EQ(page.sliderRotationLockingAngle->maximum(), 8);
    EXPECT_EQ(page.sliderRotationLockingAngle->value(), 5);
    EXPECT_EQ(page.spinboxLazyMouseStrength->minimumSize(), QSize(36, 22));
    // At least the designed size, and as large as its values need at a larger interface scale.
    EXPECT_EQ(page.spinboxLazyMouseStrength->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // With no maximum size set, it is this policy that keeps the box at its preferred width and
    // leaves the rest of the row to the slider.
    EXPECT_EQ(page.spinboxLazyMouseStrength->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(page.spinboxAccelerometerSensitivity->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(page.buttonResizeColor->maximumSize(), QSize(20, 20));
    EXPECT_EQ(page.spinboxLazyMouseStrength->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // Goes from the spin box to the slider. The value 7 lies within the slider's range of 0 to 10;
    // a larger one would be cut to 10 there.
    page.spinboxLazyMouseStrength->setValue(7);
    EXPECT_EQ(page.sliderLazyMouseStrength->value(), 7);
    // The slider stood at 5, so this is a real change and valueChanged is sent; setting the value
    // it already has would send nothing and leave the label alone.
    page.sliderRotationLockingAngle->setValue(8);
    EXPECT_EQ(page.labelRotationLockingAngleValue->text(), QString::fromUtf8("90\u00b0"))
        << "connected by name";

    // Comes last because it shows and resizes the page, after which the designed size checked at
    // the top no longer holds.
    expect_sliders_take_the_width(page, {page.sliderLazyMouseStrength, page.sliderRotationLockingAngle},
                                  {page.spinboxLazyMouseStrength,
                                   page.findChild<QLabel*>("labelLazyMouseStrength"),
                                   page.buttonResizeColor});
}

TEST(PreferencesForms, TabletPage)
{
    DialogPreferencesPageTablet page(nullptr);
    EXPECT_EQ(page.objectName(), "DialogPreferencesPageTablet");
    EXPECT_EQ(page.windowTitle(), "Form");
    EXPECT_EQ(page.size(), QSize(375, 479));
    // A spacing of 0 is checked as such, unlike -1. verticalLayout_13 lies inside
    // verticalLayoutTablet, so its QMargins(-1, 4, -1, -1) comes down to 4 at the top and 0 on the
    // other sides.
    expect_layouts(
        page,
        {{"verticalLayout", {"groupBox"}, 0, QMargins(9, 0, 9, 0)},
         {"verticalLayout_2", {"groupBox_7", "groupBox_9", kColumnSpacer}, 4, QMargins(0, 0, 0, 0)},
         {"verticalLayoutTablet",
          {"horizontalLayout_7", "verticalLayout_13", "line_3", "verticalLayout_12"},
          4,
          QMargins(8, 8, 8, 8)},
         {"horizontalLayout_7", {"verticalLayout_14", "verticalLayout_15"}, 0, kStyleMargins},
         {"verticalLayout_14", {"radiobuttonUseMouse", "radiobuttonUsePen"}, -1, QMargins(0, -1, -1, -1)},
         {"verticalLayout_15", {"radiobuttonWintab", "radiobuttonInk"}, -1, kStyleMargins},
         {"verticalLayout_13", {"label_2"}, -1, QMargins(-1, 4, -1, -1)},
         {"verticalLayout_12", {"checkboxMultitouch", "horizontalLayout_6"}, -1, QMargins(-1, 4, -1, -1)},
         {"horizontalLayout_6",
          {"labelDpi_2", "sliderTrackpadSensitivity", "labelTrackpadSensitivityVal",
           "spacer 80x20 fixed minimum"},
          0,
          kStyleMargins},
         {"verticalLayout_4", {"horizontalLayout_13"}, -1, kStyleMargins},
         {"horizontalLayout_13",
          {"labelSoft", "sliderPenPressureSensitivity", "labelFirm", "spacer 80x20 fixed minimum"},
          0,
          kStyleMargins}});
    auto* options = page.findChild<QGroupBox*>("groupBox_7");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(line_of(page, "line_3")->parent(), options);
    // The four buttons share one parent. Qt lets sibling radio buttons exclude one another unless
    // button groups separate them, so without the two groups checked below, choosing a device
    // would clear the choice of position.
    for (QWidget* w : std::initializer_list<QWidget*>{page.radiobuttonUseMouse, page.radiobuttonUsePen,
                                                      page.radiobuttonWintab, page.radiobuttonInk})
        EXPECT_EQ(w->parent(), options) << w->objectName().toStdString();
    EXPECT_EQ(texts_of(page),
              (QStringList{"Tablet Options", "Use mouse position", "Use pen position",
                           "Wacom device (WinTab)", "Microsoft Ink device",
                           "To change tablet device, please restart Tavrine.", "Enable multi-touch",
                           "Touchpad sensitivity", "100%", "Pen Pressure Sensitivity", "Soft", "Firm"}));

    // Two independent pairs of choices, none chosen before the settings are loaded.
    auto* position = page.findChild<QButtonGroup*>("buttonGroup");
    auto* device = page.findChild<QButtonGroup*>("buttonGroupDevice");
    ASSERT_NE(position, nullptr);
    ASSERT_NE(device, nullptr);
    // buttons() returns them in the order they were added to the group, so the order is part of
    // the check.
    EXPECT_EQ(position->buttons(),
              (QList<QAbstractButton*>{page.radiobuttonUseMouse, page.radiobuttonUsePen}));
    EXPECT_EQ(device->buttons(), (QList<QAbstractButton*>{page.radiobuttonWintab, page.radiobuttonInk}));
    for (QAbstractButton* b : position->buttons() + device->buttons())
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    // One choice in the first pair, then both in the second. Choosing Ink must clear WinTab, which
    // is in the same group, and must leave the pen position checked, which is in the other.
    page.radiobuttonUsePen->setChecked(true);
    page.radiobuttonWintab->setChecked(true);
    page.radiobuttonInk->setChecked(true);
    EXPECT_TRUE(page.radiobuttonUsePen->isChecked());
    EXPECT_FALSE(page.radiobuttonWintab->isChecked());

    EXPECT_EQ(page.sliderTrackpadSensitivity->minimum(), 1);
    EXPECT_EQ(page.sliderPenPressureSensitivity->maximum(), 8);
    EXPECT_EQ(page.sliderPenPressureSensitivity->value(), 4);
    EXPECT_EQ(page.sliderPenPressureSensitivity->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(page.sliderPenPressureSensitivity->tickInterval(), 1);
    // With ClickFocus a slider takes the keyboard focus when clicked, but the Tab key passes over
    // it.
    for (QWidget* slider :
         std::initializer_list<QWidget*>{page.sliderTrackpadSensitivity, page.sliderPenPressureSensitivity})
        EXPECT_EQ(slider->focusPolicy(), Qt::ClickFocus);
    auto* firm = page.findChild<QLabel*>("labelFirm");
    auto* soft = page.findChild<QLabel*>("labelSoft");
    // Both labels are used through their pointers from here on, so the test stops if either is
    // missing.
    ASSERT_TRUE(firm && soft);
    EXPECT_EQ(firm->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(soft->minimumWidth(), 40);
    // Within these 50 pixels the text can change, from "100%" to "42%" for instance, without
    // moving the slider beside it.
    EXPECT_EQ(page.labelTrackpadSensitivityVal->minimumWidth(), 50);
    page.sliderTrackpadSensitivity->setValue(42);
    EXPECT_EQ(page.labelTrackpadSensitivityVal->text(), "42%") << "connected by name";

    // The value label already reads "42%" here and does not change during the resize, so a
    // different width could come only from the layout.
    expect_sliders_take_the_width(page, {page.sliderTrackpadSensitivity, page.sliderPenPressureSensitivity},
                                  {soft, firm, page.labelTrackpadSensitivityVal});
}

TEST(PreferencesForms, PalettePage)
{
    DialogPreferencesPagePalette page(nullptr);
    EXPECT_EQ(page.objectName(), "DialogPreferencesPagePalette");
    EXPECT_EQ(page.windowTitle(), "Form");
    EXPECT_EQ(page.size(), QSize(505, 482));
    EXPECT_EQ(page.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(page.font().kerning());
    // horizontalLayout_1 puts the radio buttons in a column at the left and lets the spacer take
    // the rest. In horizontalLayout_4 the spacer is fixed at 30 pixels, so it only separates the
    // colour from the opacity and the width is left to the slider. Only the outer layout and
    // verticalLayout_8 set their top and bottom margins to 0 outright.
    expect_layouts(
        page, {{"verticalLayout", {"groupMain"}, -1, QMargins(-1, 0, -1, 0)},
               {"verticalLayout_8",
                {"groupTracingSampleSize", "line", "groupMixMode", "line_2", "groupBoxChangeColorsByKey",
                 "line_3", "groupBoxShowWet", "line_4", "groupBoxStencils", kColumnSpacer},
                4,
                QMargins(0, 0, 0, 0)},
               {"verticalLayout_3", {"horizontalLayout_1"}, -1, kStyleMargins},
               {"horizontalLayout_1", {"verticalLayout_1", kRowSpacer}, -1, kStyleMargins},
               {"verticalLayout_1",
                {"radioButton1x1", "radioButton3x3", "radioButton5x5"},
                0,
                QMargins(-1, -1, 0, -1)},
               {"horizontalLayout_2",
                {"label", "sliderMixmodeSensitivity", "spinboxMixmodeSensitivity", kFixed94},
                -1,
                kStyleMargins},
               {"horizontalLayout",
                {"label_2", "sliderChangeColorsByKey", "spinboxChangeColorsByKey", kFixed94},
                -1,
                kStyleMargins},
               {"horizontalLayout_3", {"labelColor", "buttonShowWetColor", kRowSpacer}, -1, kStyleMargins},
               {"horizontalLayout_4",
                {"labelStencilColor", "buttonStencilColor", "spacer 30x20 fixed minimum",
                 "labelStencilOpacity", "sliderStencilOpacity", "spinboxStencilOpacity"},
                -1,
                kStyleMargins}});
    for (const char* name : {"line", "line_2", "line_3", "line_4"})
        line_of(page, name);
    EXPECT_EQ(page.findChild<QGroupBox*>("groupTracingSampleSize")->sizePolicy().horizontalPolicy(),
              QSizePolicy::Expanding);
    EXPECT_EQ(page.findChild<QGroupBox*>("groupBoxStencils")->sizePolicy().horizontalPolicy(),
              QSizePolicy::Preferred);
    // "Sensitivity" and "Color" each occur twice, once per group, so only their place in the list
    // tells which group they belong to.
    EXPECT_EQ(texts_of(page),
              (QStringList{"Tracing Color Sample Size", "1 pixel", "3x3 pixels", "5x5 pixels", "Mix Color",
                           "Sensitivity", "Adjust color with keyboard shortcut", "Sensitivity", "Show Wet",
                           "Color", "Stencils", "Color", "Opacity"}));
    EXPECT_TRUE(page.radioButton3x3->isChecked());
    // click() acts as a press by the user would, and has no effect on a disabled button, so this
    // also shows that the choice can be made. Checking 5x5 must clear the preselected 3x3.
    page.radioButton5x5->click();
    EXPECT_FALSE(page.radioButton3x3->isChecked());
    EXPECT_EQ(page.sliderMixmodeSensitivity->value(), 1);
    EXPECT_EQ(page.spinboxMixmodeSensitivity->value(), 1);
    EXPECT_EQ(page.sliderChangeColorsByKey->maximum(), 10);
    EXPECT_EQ(page.spinboxChangeColorsByKey->maximum(), 10);
    EXPECT_EQ(page.sliderStencilOpacity->value(), 50);
    EXPECT_EQ(page.spinboxStencilOpacity->value(), 50);
    // 10 is the page step a Qt slider has by default, while the opacity slider has one of 1, so a
    // click beside its handle moves it by a single step.
    EXPECT_EQ(page.sliderMixmodeSensitivity->pageStep(), 10);
    EXPECT_EQ(page.sliderStencilOpacity->pageStep(), 1);
    EXPECT_EQ(page.spinboxMixmodeSensitivity->minimumSize(), QSize(36, 22));
    // At least the designed size, and as large as its values need at a larger interface scale.
    EXPECT_EQ(page.spinboxMixmodeSensitivity->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(page.spinboxMixmodeSensitivity->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(page.spinboxStencilOpacity->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Equal minimum and maximum sizes fix the button at 20x20 whatever the layout offers. Its
    // empty text is why the list of texts above has no entry for it.
    for (ColorButton* b : {page.buttonShowWetColor, page.buttonStencilColor}) {
        EXPECT_EQ(b->minimumSize(), QSize(20, 20));
        EXPECT_EQ(b->maximumSize(), QSize(20, 20));
        EXPECT_EQ(b->text(), "");
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{page.radioButton1x1, page.sliderMixmodeSensitivity,
                                         page.sliderChangeColorsByKey, page.sliderStencilOpacity})
        EXPECT_EQ(w->focusPolicy(), Qt::ClickFocus) << w->objectName().toStdString();
    // 80 differs from the starting value of 50, so the spin box really sends a change for the
    // slider to follow.
    page.spinboxStencilOpacity->setValue(80);
    EXPECT_EQ(page.sliderStencilOpacity->value(), 80) << "linked";
}
