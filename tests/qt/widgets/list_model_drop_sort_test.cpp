/*
 * Checks a reorderable list model through a small subclass that gives each id a name. Rows are
 * positions and ids are lasting identities: drags carry row numbers, while names and modified
 * marks stay with the id, so Order() shows what a drop or sort really moved. Drops go through the
 * model's own mimeData and dropMimeData, as a view would send them. The remaining tests cover the
 * file name helpers, which clean a name, make it unique in a folder and merge a stored order with
 * the files found there.
 */
#include "qt/widgets/list_model_drop_sort.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

// A library of named items, enough to watch the base's ids and drops.
class NamesModel : public ListModelDropSort {
public:
    explicit NamesModel(int count = 0, QString default_name = QStringLiteral("File"))
        : mDefaultName(std::move(default_name))
    {
        // A new model hands out ids from 0, so item n is named "n" and the initial order reads "0
        // 1 2" and so on.
        for (int i = 0; i < count; ++i)
            mNames[AppendNewItemId()] = QString::number(i);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int id = GetItemId(index.row());
        if (id < 0)
            return {};
        if (role == ItemIdRole)
            return id;
        // at() throws for an id without a name. Items added through AppendNewItemId after
        // construction have none, so tests that do so must not ask for their display text.
        if (role == Qt::DisplayRole)
            return mNames.at(id);
        return {};
    }
    QString GetDefaultItemName() const override { return mDefaultName; }
    // The names in display order, "1 3 0 2 4".
    QString Order() const
    {
        QStringList names;
        for (int row = 0; row < rowCount(); ++row)
            names << data(index(row), Qt::DisplayRole).toString();
        return names.join(QLatin1Char(' '));
    }

private:
    std::map<int, QString> mNames;
    QString mDefaultName;
};

QByteArray big_endian_rows(std::initializer_list<qint32> rows)
{
    QByteArray bytes;
    // QDataStream writes big-endian by default, four bytes for each qint32: row 2 becomes 00 00 00
    // 02.
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (qint32 row : rows)
        stream << row;
    return bytes;
}

// A drag of the rows as the model itself makes it, in the order the rows were selected.
std::unique_ptr<QMimeData> drag_rows(const NamesModel& model, std::initializer_list<int> rows)
{
    QModelIndexList indexes;
    for (int row : rows)
        indexes << model.index(row);
    // mimeData returns a new object that the caller owns; the unique_ptr frees it when the test
    // ends.
    return std::unique_ptr<QMimeData>(model.mimeData(indexes));
}

// Creates empty files, as the name checks look at names and not at contents. A failed assert
// leaves just this helper, and the calling test runs on.
void touch_files(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
}

} // namespace

TEST(ListModelDropSort, FreshModelHandsOutIdsFromZeroAndRefusesRowsOutsideTheList)
{
    NamesModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.HasModified());
    // An empty list has one place to insert, row 0, so both -1 and 1 are refused. A refused call
    // uses up no id: the next one is still 0.
    EXPECT_EQ(model.InsertNewItemId(-1), -1);
    EXPECT_EQ(model.InsertNewItemId(1), -1);
    EXPECT_EQ(model.AppendNewItemId(), 0);
    EXPECT_EQ(model.PrependNewItemId(), 1);
    // A row equal to the count appends. The list grows from [0] to [1, 0] to [1, 0, 2]; row 4 is
    // then past the end of three items, and inserting at row 1 gives [1, 3, 0, 2].
    EXPECT_EQ(model.InsertNewItemId(2), 2);
    EXPECT_EQ(model.InsertNewItemId(4), -1);
    EXPECT_EQ(model.InsertNewItemId(1), 3);
    EXPECT_EQ(model.GetItemIds(), (std::vector<int>{1, 3, 0, 2}));
    // Ids are never reused, also after removal.
    model.RemoveItemIds(0, 4);
    EXPECT_EQ(model.GetItemCount(), 0);
    // The list is empty again, yet the next id is 4 and not 0, so an id kept elsewhere cannot come
    // to mean another item.
    EXPECT_EQ(model.AppendNewItemId(), 4);
    EXPECT_EQ(model.GetItemId(1), -1);
    EXPECT_EQ(model.GetItemRow(4), 0);
    EXPECT_EQ(model.GetItemRow(3), -1);
}

TEST(ListModelDropSort, DragPayloadIsTheSelectedRowsBigEndianInSelectionOrder)
{
    NamesModel model(5);
    const auto drag = drag_rows(model, {3, 1});
    EXPECT_EQ(model.mimeTypes(), QStringList{QStringLiteral("application/vnd.row.list")});
    // The length is given because the literal begins with a zero byte; without it the array would
    // end there and be empty.
    EXPECT_EQ(drag->data(QStringLiteral("application/vnd.row.list")), QByteArray("\0\0\0\3\0\0\0\1", 8));
    // An invalid index and a row past the end are left out.
    NamesModel other(9);
    // model.index(7) would be invalid for five rows, so a longer model supplies a valid index
    // whose row is too high.
    const std::unique_ptr<QMimeData> mixed(model.mimeData({QModelIndex(), model.index(2), other.index(7)}));
    EXPECT_EQ(mixed->data(QStringLiteral("application/vnd.row.list")), big_endian_rows({2}));
    const std::unique_ptr<QMimeData> none(model.mimeData({}));
    EXPECT_TRUE(none->data(QStringLiteral("application/vnd.row.list")).isEmpty());
}

TEST(ListModelDropSort, DropPlacesTheDraggedRowsAsOneAscendingBlockBeforeTheDestination)
{
    struct Case {
        std::initializer_list<int> rows;
        int destination;
        const char* order;
    };
    // The destination counts rows as they stand before the move. With rows 3 and 1 dropped at 2,
    // the block 1 3 goes before item 2, giving 0 1 3 2 4. With 0 and 4 dropped at 2, item 1 stays
    // ahead of the block: 1 0 4 2 3. A destination inside the dragged block, as for 1 2 3 at 2,
    // leaves the order alone.
    const Case cases[] = {
        {{3, 1}, 0, "1 3 0 2 4"},    {{3, 1}, 5, "0 2 4 1 3"}, {{3, 1}, 2, "0 1 3 2 4"},
        {{1, 2, 3}, 2, "0 1 2 3 4"}, {{0, 4}, 2, "1 0 4 2 3"}, {{4}, 0, "4 0 1 2 3"},
        {{}, 3, "0 1 2 3 4"},
    };
    for (const Case& c : cases) {
        NamesModel model(5);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        const auto drag = drag_rows(model, c.rows);
        EXPECT_TRUE(model.dropMimeData(drag.get(), Qt::MoveAction, c.destination, 0, QModelIndex()));
        EXPECT_EQ(model.Order(), QString::fromLatin1(c.order)) << "destination " << c.destination;
        // One reset for each accepted drop, even when the order stays the same or no rows were
        // dragged.
        EXPECT_EQ(resets.count(), 1);
    }
}

TEST(ListModelDropSort, RefusedDropsChangeNothing)
{
    NamesModel model(3);
    // Gives the refused drops something to disturb besides the order; the mark is checked at the
    // end.
    model.SetModified(1);
    const auto drag = drag_rows(model, {2});
    const QString mime = QStringLiteral("application/vnd.row.list");
    // Refused before the payload is read.
    EXPECT_FALSE(model.dropMimeData(drag.get(), Qt::MoveAction, 4, 0, QModelIndex()));
    EXPECT_FALSE(model.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    EXPECT_FALSE(model.dropMimeData(drag.get(), Qt::MoveAction, 0, 1, QModelIndex()));
    // A column of -1 is acceptable, unlike column 1 above.
    EXPECT_TRUE(model.canDropMimeData(drag.get(), Qt::MoveAction, 0, -1, QModelIndex()));
    QMimeData text;
    text.setText(QStringLiteral("0"));
    EXPECT_FALSE(model.dropMimeData(&text, Qt::MoveAction, 0, 0, QModelIndex()));
    // An ignored action counts as handled and returns true, but it must not move row 2 to the
    // front; the order check at the end covers this.
    EXPECT_TRUE(model.dropMimeData(drag.get(), Qt::IgnoreAction, 0, 0, QModelIndex()));
    // Damaged payloads: a partial integer, negative, past the end, repeated.
    for (const QByteArray& payload : {QByteArray("\0\0\0\1\0", 5), big_endian_rows({-1}),
                                      big_endian_rows({3}), big_endian_rows({1, 1})}) {
        QMimeData damaged;
        // Copies every format of a genuine drag and then replaces just the rows, so a refusal can
        // come from the damaged payload and not from a missing mark of origin.
        for (const QString& format : drag->formats())
            damaged.setData(format, drag->data(format));
        damaged.setData(mime, payload);
        EXPECT_FALSE(model.dropMimeData(&damaged, Qt::MoveAction, 0, 0, QModelIndex()))
            << payload.toHex().data();
    }
    // Rows of another list of the same kind are not this list's rows.
    NamesModel other(3);
    // Both models have the same size and ids, so the row number alone would look valid here.
    const auto foreign = drag_rows(other, {2});
    EXPECT_FALSE(model.dropMimeData(foreign.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    // Holds a valid row 2 and nothing else. Without the other data of a real drag the model cannot
    // tell that the row is its own, so it refuses.
    QMimeData anonymous;
    anonymous.setData(mime, big_endian_rows({2}));
    EXPECT_FALSE(model.dropMimeData(&anonymous, Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(model.Order(), QStringLiteral("0 1 2"));
    EXPECT_TRUE(model.IsModified(1));
}

TEST(ListModelDropSort, ModifiedMarksFollowTheItemNotTheRow)
{
    NamesModel model(3);
    model.SetModified(2);
    // Row 7 does not exist. The call must leave no hidden mark, or HasModified at the end would
    // still be true.
    model.SetModified(7);
    EXPECT_TRUE(model.HasModified());
    const auto drag = drag_rows(model, {2});
    ASSERT_TRUE(model.dropMimeData(drag.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_TRUE(model.IsModified(0));
    // After the move the rows hold items 2, 0 and 1, so row 2 now shows item 1, which was never
    // marked.
    EXPECT_FALSE(model.IsModified(2));
    EXPECT_FALSE(model.IsModified(7));
    model.ClearModified(0);
    EXPECT_FALSE(model.HasModified());
}

TEST(ListModelDropSort, FlagsAddDragAndDropAndIconShowsThePixmapWhenSelected)
{
    NamesModel model(1);
    const Qt::ItemFlags flags = model.flags(model.index(0));
    EXPECT_TRUE(flags & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(flags & Qt::ItemIsDropEnabled);
    EXPECT_TRUE(flags & Qt::ItemIsSelectable);
    EXPECT_EQ(model.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(model.supportedDragActions(), Qt::CopyAction | Qt::MoveAction);
    EXPECT_EQ(model.data(model.index(0), ListModelDropSort::ItemIdRole).toInt(), 0);
    // Fixes the role's number; inserting or reordering roles so that it shifts fails here.
    EXPECT_EQ(ListModelDropSort::ItemIdRole, 266);
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    const QIcon icon = ListModelDropSort::MakeIcon(pixmap);
    // QIcon normally derives the selected look from the normal pixmap and may tint it. Pure red
    // shows that the icon hands back the pixmap as given.
    const QImage selected = icon.pixmap(QSize(4, 4), QIcon::Selected).toImage();
    EXPECT_EQ(selected.pixelColor(1, 1), QColor(Qt::red));
}

TEST(ListModelDropSort, SanitizeFileNameKeepsNamesSafeForEveryFileSystem)
{
    // In the first case the outer spaces go, the colon becomes an underscore, the double dot
    // shrinks to one and the final dot is dropped: "old_paper.copy". The path case goes the same
    // way: its slashes turn into underscores, double dots into single ones, and the leading dot is
    // removed. A tab inside a name becomes an underscore, but tabs at the ends are trimmed, so two
    // tabs leave nothing and the default name steps in.
    const std::pair<const char*, const char*> cases[] = {
        {"  old:paper..copy. ", "old_paper.copy"},
        {"a<b>c", "a_b_c"},
        {"a\tb", "a_b"},
        {"\"*:<>?\\/|%", "__________"},
        {"...", "File"},
        {". .", "File"},
        {"\t\t", "File"},
        {"../../etc/passwd", "_._etc_passwd"},
        {"Wet Edge", "Wet Edge"},
    };
    NamesModel model;
    for (const auto& c : cases)
        EXPECT_EQ(model.SanitizeFileName(QString::fromUtf8(c.first)), QString::fromUtf8(c.second)) << c.first;
    // The fallback comes from the subclass's GetDefaultItemName, not from a word fixed in the
    // base.
    EXPECT_EQ(NamesModel(0, QStringLiteral("Paper")).SanitizeFileName(QStringLiteral(". .")),
              QStringLiteral("Paper"));
}

TEST(ListModelDropSort, MakeUniqueFileNameNumbersClashesAndIgnoresTheItemsOwnFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    NamesModel model;
    // A folder that does not exist gives an empty name, which callers have to check before using
    // the result.
    EXPECT_TRUE(
        model.MakeUniqueFileName(QStringLiteral("Paper"), QStringLiteral(".png"), dir.path() + "/missing")
            .isEmpty());
    EXPECT_EQ(model.MakeUniqueFileName(QStringLiteral("Paper"), QStringLiteral(".png"), dir.path()),
              QStringLiteral("Paper.png"));
    touch_files(dir.path(), {QStringLiteral("Paper.png")});
    // The first clash is numbered 2; the unnumbered file counts as the first.
    EXPECT_EQ(model.MakeUniqueFileName(QStringLiteral("Paper"), QStringLiteral(".png"), dir.path()),
              QStringLiteral("Paper 2.png"));
    // The last argument is the item's present file. It does not count as a clash, so a rename that
    // changes only the letter case keeps its plain name.
    EXPECT_EQ(model.MakeUniqueFileName(QStringLiteral("paper"), QStringLiteral(".png"), dir.path(),
                                       QStringLiteral("Paper.png")),
              QStringLiteral("paper.png"));
    touch_files(dir.path(), {QStringLiteral("Paper 2.png")});
    // A number already at the end is counted on, so the result is "Paper 3" and not "Paper 2 2".
    EXPECT_EQ(model.MakeUniqueFileName(QStringLiteral("Paper 2"), QStringLiteral(".png"), dir.path()),
              QStringLiteral("Paper 3.png"));
    // Files of another suffix do not count.
    EXPECT_EQ(model.MakeUniqueFileName(QStringLiteral("Paper"), QStringLiteral(".jpg"), dir.path()),
              QStringLiteral("Paper.jpg"));
}

TEST(ListModelDropSort, MakeUniqueFileNameFitsLongNamesIntoOneFileNameComponent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    NamesModel model;
    const QString suffix = QStringLiteral(".tavrine-brush.png");
    // The three names strain the limit differently in UTF-8: the Latin one has 300 bytes, the
    // Cyrillic one 400 at two bytes a letter, and the last 100 + 300 = 400, changing from one byte
    // to three halfway.
    const QString latin(300, QLatin1Char('a'));
    const QString cyrillic(200, QChar(0x0436));
    const QString cjk = QString(100, QLatin1Char('b')) + QString(100, QChar(0x6C34));
    for (const QString& wanted : {latin, cyrillic, cjk}) {
        const QString first = model.MakeUniqueFileName(wanted, suffix, dir.path());
        ASSERT_TRUE(first.endsWith(suffix));
        // The limit is in bytes, not characters. The suffix takes 18, leaving 237 for the base: at
        // most 118 of the two-byte letters.
        EXPECT_LE(first.toUtf8().size(), 255);
        EXPECT_LE(first.size() - suffix.size(), 240);
        // The cut must fall between characters; a half character or a replacement sign would no
        // longer be a prefix of the wanted name.
        EXPECT_TRUE(wanted.startsWith(first.left(first.size() - suffix.size())));
        touch_files(dir.path(), {first});
        // The numbered name of a clash still fits.
        const QString second = model.MakeUniqueFileName(wanted, suffix, dir.path());
        EXPECT_NE(second, first);
        EXPECT_LE(second.toUtf8().size(), 255);
        touch_files(dir.path(), {second});
    }
    // A short name is never cut.
    EXPECT_EQ(model.MakeUniqueFileName(QString(240, QLatin1Char('c')), QStringLiteral(".png"), dir.path()),
              QString(240, QLatin1Char('c')) + QStringLiteral(".png"));
}

TEST(ListModelDropSort, SortByStoredOrderPutsNewFilesFirstThenTheStoredOrder)
{
    struct Case {
        QStringList stored;
        QStringList found;
        QStringList expected;
    };
    // In the first case C.png and d.png are not stored, so they lead, sorted without regard to
    // case. The stored names follow in their own order, and gone.png keeps its place although no
    // such file was found. In the second case all files are new: the base decides first, then the
    // suffix, and "Paper 10" precedes "Paper 2" because 1 sorts before 2. A name stored twice
    // comes out twice.
    const Case cases[] = {
        {{"b.png", "gone.png", "a.png"},
         {"a.png", "C.png", "b.png", "d.png"},
         {"C.png", "d.png", "b.png", "gone.png", "a.png"}},
        // Not number-aware.
        {{},
         {"Paper 2.png", "Paper 10.png", "paper.jpg", "Paper.png"},
         {"paper.jpg", "Paper.png", "Paper 10.png", "Paper 2.png"}},
        // A stored name whose file changed letter case still finds it.
        {{"wet edge.png", "b.png"}, {"b.png", "Wet Edge.png"}, {"Wet Edge.png", "b.png"}},
        // Two files differing in case: the stored one keeps its place, the other is new.
        {{"b.png", "a.png"}, {"A.png", "a.png", "b.png"}, {"A.png", "b.png", "a.png"}},
        // Names that lead out of the folder are never loaded.
        {{"../x.png", "/tmp/y.png", "..", "a.png"}, {"a.png", "x.png"}, {"x.png", "a.png"}},
        {{"a.png", "a.png"}, {"a.png"}, {"a.png", "a.png"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListModelDropSort::SortByStoredOrder(c.stored, c.found), c.expected)
            << c.stored.join(",").toStdString();
}

TEST(ListModelDropSort, SortItemIdsSortsARangeAndResetsViews)
{
    NamesModel model(5);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const auto descending = [](int a, int b) { return a > b; };
    // The second argument is a count: one row has nothing to sort, so views are not reset.
    model.SortItemIds(0, 1, descending);
    EXPECT_EQ(resets.count(), 0);
    // A start past the end sorts nothing but still resets the views, unlike the single row above.
    model.SortItemIds(9, 3, descending);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.Order(), QStringLiteral("0 1 2 3 4"));
    model.SortItemIds(1, 3, descending);
    EXPECT_EQ(model.Order(), QStringLiteral("0 3 2 1 4"));
    // A range reaching beyond both ends is cut to the list, here all five rows.
    model.SortItemIds(-4, 99, descending);
    EXPECT_EQ(model.Order(), QStringLiteral("4 3 2 1 0"));
    EXPECT_EQ(resets.count(), 3);
    NamesModel empty;
    QSignalSpy empty_resets(&empty, &QAbstractItemModel::modelReset);
    empty.SortItemIds(0, 5, descending);
    EXPECT_EQ(empty_resets.count(), 0);
}

TEST(ListModelDropSort, FileNameLessComparesBaseThenSuffix)
{
    const ListModelDropSort::FileNameLess less{Qt::CaseInsensitive};
    EXPECT_TRUE(less(QStringLiteral("a.png"), QStringLiteral("B.png")));
    // The bases are equal when case is ignored, so the suffix decides: jpg before png.
    EXPECT_TRUE(less(QStringLiteral("a.jpg"), QStringLiteral("A.png")));
    // Names that differ just in case are equivalent, and less must then be false; sorting relies
    // on that strict order.
    EXPECT_FALSE(less(QStringLiteral("A.png"), QStringLiteral("a.png")));
    EXPECT_TRUE(less(QStringLiteral("noext"), QStringLiteral("noext.png")));
    const ListModelDropSort::FileNameLess sensitive{Qt::CaseSensitive};
    // With case counted, capital B has a lower code than small a and comes first.
    EXPECT_TRUE(sensitive(QStringLiteral("B.png"), QStringLiteral("a.png")));
}
