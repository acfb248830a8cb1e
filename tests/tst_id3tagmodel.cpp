/*
 * Tests ID3TagModel as a sort-filter proxy that owns a standard item model as its source. The
 * tests cover headers, appending and inserting rows, reading and writing cells by role, and
 * checking that sorting and filtering follow cell changes. TitleModel overrides setItem and
 * records each row it is asked to fill, so the tests can see which rows appendItem and insertItem
 * pass to it. Cells are written and read with setIndexData and getIndexData by source row, while
 * rowCount and index go through the proxy, so the two disagree whenever a filter hides rows.
 */
#include "model/id3tagitem.h"
#include "model/id3tagmodel.h"
#include "testsupport.h"

#include <QStandardItemModel>
#include <QtTest>

namespace {
// Custom role one past Qt::UserRole that holds the full path in column 0, beside the display name;
// it only has to differ from the display and decoration roles used in the same cells.
const int kPathRole = Qt::UserRole + 1;

// Builds an item with only the path, the file name derived from it and the title set, which is all
// TitleModel writes; every other tag field keeps its default.
ID3TagItem makeItem(const QString &path, const QString &title)
{
    ID3TagItem item;
    item.filePath = path;
    item.fileName = ID3TagItem::fileNameOf(path);
    item.title = title;
    return item;
}
} // namespace

// Writes the file name, path and title of an item into its row.
class TitleModel : public ID3TagModel
{
public:
    // Rows passed to setItem, in call order. appendWhileFiltered expects {0, 1} after two appends,
    // and insertItemPlacesRow compares its size before and after an insert past the end.
    QList<int> rowsSet;

    void setItem(int row, const ID3TagItem &item) override
    {
        rowsSet << row;
        // Column 0 carries two roles, the file name for display and the path under kPathRole, so
        // one cell serves both without an extra column.
        setIndexData(row, 0, item.fileName);
        setIndexData(row, 0, item.filePath, kPathRole);
        setIndexData(row, 1, item.title);
    }
};

class TestID3TagModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    // QPointer turns null when its object is deleted, so the check after the inner scope proves
    // the proxy parents its source and destroys it with itself.
    void ownsItsSource()
    {
        QPointer<QAbstractItemModel> source;
        {
            ID3TagModel model;
            source = model.sourceModel();
            QVERIFY(qobject_cast<QStandardItemModel *>(source.data()));
            QCOMPARE(source->parent(), &model);
            // Dynamic sort filter must be on for sortFollowsChanges and filterFollowsChanges to
            // see edits re-sort and re-filter rows without a manual invalidate.
            QVERIFY(model.dynamicSortFilter());
        }
        QVERIFY(source.isNull());
    }

    void headers()
    {
        ID3TagModel model;
        const QStringList seven{"", "File Name", "Title", "Artist", "Album", "Year", "Track"};
        // The header count sets the column count of both proxy and source; the later list of three
        // shrinks seven columns to three, so setting headers also removes columns.
        model.setHorizontalHeaderData(seven);
        QCOMPARE(model.horizontalHeaderData(), seven);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.sourceModel()->columnCount(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), seven.at(i));
            // The source is read with EditRole and the proxy with DisplayRole, and both must
            // return the same header text.
            QCOMPARE(model.sourceModel()->headerData(i, Qt::Horizontal, Qt::EditRole).toString(), seven.at(i));
        }

        // A shorter list replaces the whole header set rather than overwriting only its first
        // entries.
        model.setHorizontalHeaderData({"Path", "Title", "Artist"});
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Artist"));
        QCOMPARE(model.horizontalHeaderData().size(), 3);
    }

    void baseAppendsEmptyRows()
    {
        ID3TagModel model;
        model.setHorizontalHeaderData({"A", "B"});
        // The base setItem writes nothing, so appendItem only adds an empty row and every cell
        // stays invalid.
        model.appendItem(makeItem(QStringLiteral("/m/a.mp3"), QStringLiteral("A")));
        QCOMPARE(model.sourceModel()->rowCount(), 1);
        QCOMPARE(model.rowCount(), 1);
        // Nothing was written: the cell holds no value at all.
        const QVariant unwritten = model.getIndexData(0, 1);
        QVERIFY(!unwritten.isValid());
        QVERIFY(!model.getIndexData(0, 0, Qt::DecorationRole).isValid());
        // Reading outside the table, here row 5 of a one-row model, gives an invalid QVariant
        // instead of failing.
        QVERIFY(!model.getIndexData(5, 5).isValid());
    }

    void appendWhileFiltered()
    {
        TitleModel model;
        model.setHorizontalHeaderData({"File", "Title"});
        model.setFilterKeyColumn(1);
        // This filter matches neither title, so every appended row is hidden from the proxy while
        // the source still stores it.
        model.setFilterFixedString(QStringLiteral("nothing matches this"));
        model.appendItem(makeItem(QStringLiteral("/m/a.mp3"), QStringLiteral("Alpha")));
        model.appendItem(makeItem(QStringLiteral("/m/b.mp3"), QStringLiteral("Beta")));
        QCOMPARE(model.rowsSet, QList<int>({0, 1}));
        QCOMPARE(model.sourceModel()->rowCount(), 2);
        QCOMPARE(model.rowCount(), 0);
        // getIndexData addresses source rows, so row 1 is readable even though the proxy shows
        // zero rows.
        QCOMPARE(model.getIndexData(1, 1).toString(), QStringLiteral("Beta"));

        model.setFilterFixedString(QStringLiteral("Beta"));
        QCOMPARE(model.rowCount(), 1);
        // Once only Beta passes the filter, proxy row 0 maps back to source row 1, the second
        // append.
        QCOMPARE(model.mapToSource(model.index(0, 0)).row(), 1);
    }

    void insertItemPlacesRow()
    {
        TitleModel model;
        model.setHorizontalHeaderData({"File", "Title"});
        model.appendItem(makeItem(QStringLiteral("/m/a.mp3"), QStringLiteral("A")));
        model.appendItem(makeItem(QStringLiteral("/m/c.mp3"), QStringLiteral("C")));
        // Inserting at 1 puts B between A and C, then inserting at 0 moves everything down: A C,
        // then A B C, then Zero A B C.
        model.insertItem(1, makeItem(QStringLiteral("/m/b.mp3"), QStringLiteral("B")));
        model.insertItem(0, makeItem(QStringLiteral("/m/0.mp3"), QStringLiteral("Zero")));
        QStringList titles;
        for (int r = 0; r < model.sourceModel()->rowCount(); ++r)
            titles << model.getIndexData(r, 1).toString();
        QCOMPARE(titles, QStringList({"Zero", "A", "B", "C"}));
        // A row beyond the end is not made, and setItem is not asked to fill it.
        const int calls = model.rowsSet.size();
        // Row 17 lies past the four existing rows, so nothing is inserted and setItem is not
        // called.
        model.insertItem(17, makeItem(QStringLiteral("/m/x.mp3"), QStringLiteral("X")));
        QCOMPARE(model.rowsSet.size(), calls);
        QCOMPARE(model.sourceModel()->rowCount(), 4);
    }

    void cellsByRole()
    {
        ID3TagModel model;
        model.setHorizontalHeaderData({"File", "Title"});
        // An empty item gives an empty row, whose cells are then set directly by role.
        model.appendItem(ID3TagItem());
        model.setIndexData(0, 0, 1, Qt::DecorationRole);
        model.setIndexData(0, 0, QStringLiteral("/m/a.mp3"), kPathRole);
        model.setIndexData(0, 1, QStringLiteral("Title"), Qt::DisplayRole);
        QCOMPARE(model.getIndexData(0, 0, Qt::DecorationRole).toInt(), 1);
        QCOMPARE(model.getIndexData(0, 0, kPathRole).toString(), QStringLiteral("/m/a.mp3"));
        QCOMPARE(model.getIndexData(0, 1).toString(), QStringLiteral("Title"));
        // Writing DecorationRole and kPathRole on cell (0, 0) leaves its DisplayRole unset, so
        // each role is stored on its own.
        QVERIFY(!model.getIndexData(0, 0, Qt::DisplayRole).isValid());
        // The view sees the same cells through the proxy.
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Title"));
    }

    void sortFollowsChanges()
    {
        TitleModel model;
        model.setHorizontalHeaderData({"File", "Title"});
        model.appendItem(makeItem(QStringLiteral("/m/1.mp3"), QStringLiteral("Bravo")));
        model.appendItem(makeItem(QStringLiteral("/m/2.mp3"), QStringLiteral("Alpha")));
        model.appendItem(makeItem(QStringLiteral("/m/3.mp3"), QStringLiteral("Charlie")));
        // Sorting by title ascending shows Alpha, Bravo, Charlie through the proxy, while the
        // source keeps the order Bravo, Alpha, Charlie.
        model.sort(1, Qt::AscendingOrder);
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Alpha"));
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("Charlie"));

        // A changed cell moves its row at once.
        model.setIndexData(2, 1, QStringLiteral("Aardvark"));
        // Source row 2 held Charlie; renamed to Aardvark, it moves to proxy row 0 without another
        // call to sort.
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Aardvark"));

        // A refresh through setItem on an existing row changes that row only.
        model.setItem(0, makeItem(QStringLiteral("/m/1.mp3"), QStringLiteral("Zulu")));
        // Source row 0 is Bravo; calling setItem directly rewrites it to Zulu without adding a
        // row, and the sort moves it to proxy row 2, the last of three.
        QCOMPARE(model.sourceModel()->rowCount(), 3);
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("Zulu"));
    }

    void filterFollowsChanges()
    {
        TitleModel model;
        model.setHorizontalHeaderData({"File", "Title"});
        model.setFilterKeyColumn(1);
        model.setFilterFixedString(QStringLiteral("Live"));
        model.appendItem(makeItem(QStringLiteral("/m/1.mp3"), QStringLiteral("Studio")));
        QCOMPARE(model.rowCount(), 0);
        // The new title contains the filter text Live, so the dynamic filter now admits the row.
        model.setIndexData(0, 1, QStringLiteral("Studio (Live)"));
        QCOMPARE(model.rowCount(), 1);
    }
};

QTEST_MAIN(TestID3TagModel)
#include "tst_id3tagmodel.moc"
