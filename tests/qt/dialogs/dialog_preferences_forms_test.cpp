// The forms of the smaller preference pages: the widget tree (who holds what, in which order), the
// spacings and margins, the sizes that must not change, and the texts the user reads.
#include "qt/dialogs/dialog_preferences_page_hand_tracker_fade.h"
#include "qt/widgets/spinbox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QSpacerItem>
#include <QStyle>

#include <gtest/gtest.h>

namespace {

// One line per item of a layout: a widget or nested layout by its object name, a spacer by its size and
// which way it stretches; in a grid each line starts with the item's row and column.
QStringList items_of(QLayout* layout)
{
    QStringList lines;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QString line;
        if (grid) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            line = QString("%1,%2 ").arg(row).arg(column);
        }
        if (QWidget* w = item->widget()) {
            line += w->objectName();
        } else if (QLayout* l = item->layout()) {
            line += l->objectName();
        } else if (QSpacerItem* s = item->spacerItem()) {
            const QSizePolicy p = s->sizePolicy();
            auto kind = [](QSizePolicy::Policy policy) {
                return policy == QSizePolicy::Expanding ? "expanding"
                       : policy == QSizePolicy::Fixed   ? "fixed"
                                                        : "minimum";
            };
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

struct LayoutCase {
    const char* name;
    QStringList items;
    int spacing;      // -1: the style's
    QMargins margins; // a side of -1: the style's
};

// Checks each layout of the page: its items in order, its spacing and margins.
void expect_layouts(QWidget& page, const std::vector<LayoutCase>& cases)
{
    const int styleSpacing = page.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* layout = page.findChild<QLayout*>(c.name);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(items_of(layout), c.items);
        if (c.spacing >= 0)
            EXPECT_EQ(layout->spacing(), c.spacing);
        else
            EXPECT_TRUE(layout->spacing() == -1 || layout->spacing() == styleSpacing) << layout->spacing();
        int left = 0, top = 0, right = 0, bottom = 0;
        layout->getContentsMargins(&left, &top, &right, &bottom);
        const QMargins want = c.margins;
        // A layout set on a widget takes the style's margin for that widget (a window's is larger); a
        // nested layout has none unless given one.
        QWidget* owner = layout->parent() == layout->parentWidget() ? layout->parentWidget() : nullptr;
        const int styleMargin =
            owner ? owner->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, owner) : 0;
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
    QStringList texts;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            texts << group->title();
    }
    texts.removeAll(QString());
    return texts;
}

const QMargins kStyleMargins(-1, -1, -1, -1);

} // namespace

TEST(PreferencesForms, FadePage)
{
    DialogPreferencesPageFade page(nullptr);
    EXPECT_EQ(page.objectName(), "DialogPreferencesPageFade");
    EXPECT_EQ(page.windowTitle(), "Form");
    EXPECT_EQ(page.size(), QSize(529, 569));
    expect_layouts(page, {{"verticalLayout", {"checkboxFadeEnable", "frameFadeParams"}, 4, kStyleMargins},
                          {"gridLayout_5",
                           {"0,0 label_3", "0,2 spinboxFadeRed", "0,3 spacer 40x20 expanding minimum",
                            "1,0 label_6", "1,2 spinboxFadeGreen", "2,0 label_7", "2,2 spinboxFadeBlue",
                            "3,0 label_8", "3,2 spinboxFadeSpeed", "4,2 spacer 20x40 minimum expanding"},
                           -1,
                           kStyleMargins}});
    EXPECT_EQ(texts_of(page), (QStringList{"Fade active layer", "Speed", "Red", "Green", "Blue", "Opacity"}));
    EXPECT_FALSE(page.checkboxFadeEnable->isChecked());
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
    EXPECT_EQ(texts, (QStringList{"Use hand tracker", "Left Mouse Button", "Shift Key", "Use Two Fingers",
                                  page.labelHandTrackerNote->text()}));
    EXPECT_TRUE(page.labelHandTrackerNote->text().contains("this computer"));
    for (const QString& text : texts) {
        for (const char* word : {"Leap", "Motion", "Mac", "App Store", "AppStore", "@"})
            EXPECT_FALSE(text.contains(word, Qt::CaseInsensitive)) << text.toStdString();
    }
    // Whatever the code calls its parts, none is named after the device's maker.
    for (QObject* child : page.findChildren<QObject*>())
        EXPECT_FALSE(child->objectName().contains("leap", Qt::CaseInsensitive))
            << child->objectName().toStdString();
}
