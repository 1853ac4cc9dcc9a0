#include "qt/widgets/flow_layout.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

TEST(FlowLayout, RowsBreakAtTheRightEdge)
{
    QWidget host;
    auto* layout = new FlowLayout(&host, 0, 6, 4);
    QPushButton* buttons[3];
    for (auto& b : buttons) {
        b = new QPushButton(&host);
        b->setFixedSize(40, 20);
        layout->addWidget(b);
    }
    layout->setGeometry(QRect(0, 0, 101, 200)); // inclusive right edge 100
    EXPECT_EQ(buttons[0]->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(buttons[1]->geometry().topLeft(), QPoint(46, 0));
    EXPECT_EQ(buttons[2]->geometry().topLeft(), QPoint(0, 24));
    EXPECT_EQ(layout->heightForWidth(101), 44);
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->expandingDirections(), Qt::Orientations());
    EXPECT_EQ(layout->sizeHint(), layout->minimumSize());

    // A hidden widget takes neither room nor a gap.
    buttons[1]->hide();
    layout->setGeometry(QRect(0, 0, 300, 200));
    EXPECT_EQ(buttons[2]->geometry().x(), 46);

    // A first item wider than the area stays in its row; the next one starts a new row.
    FlowLayout narrow(0, 6, 4);
    QWidget wideHost;
    auto* wide = new QPushButton(&wideHost);
    wide->setFixedSize(150, 20);
    auto* after = new QPushButton(&wideHost);
    after->setFixedSize(40, 20);
    narrow.addWidget(wide);
    narrow.addWidget(after);
    narrow.setGeometry(QRect(0, 0, 101, 100));
    EXPECT_EQ(wide->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(after->geometry().topLeft(), QPoint(0, 24));
}

TEST(FlowLayout, EdgesOfTheItemListAndDefaults)
{
    FlowLayout layout(3, 6, 4);
    EXPECT_EQ(layout.heightForWidth(50), 6);
    EXPECT_EQ(layout.minimumSize(), QSize(5, 5));
    EXPECT_EQ(layout.itemAt(-1), nullptr);
    EXPECT_EQ(layout.itemAt(0), nullptr);
    EXPECT_EQ(layout.takeAt(0), nullptr);
    // Spacings resolved from the style, also for an item without a widget (a spacer, which counts as
    // empty and so takes no room).
    QWidget host;
    auto* styled = new FlowLayout(&host, 0, -1, -1);
    styled->addItem(new QSpacerItem(10, 10));
    auto* button = new QPushButton(&host);
    button->setFixedSize(20, 20);
    styled->addWidget(button);
    styled->setGeometry(QRect(0, 0, 200, 100));
    EXPECT_EQ(button->geometry().x(), 0);
    EXPECT_EQ(styled->count(), 2);
}
