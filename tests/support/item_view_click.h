#pragma once
// A click on an item of a list or table as a person makes it: scrolled into sight first, on the part
// that shows.

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace test_support {

inline void click_item(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    QApplication::processEvents();
    const QRect rect = view->visualRect(index) & view->viewport()->rect();
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

} // namespace test_support
