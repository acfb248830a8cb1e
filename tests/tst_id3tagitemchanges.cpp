/*
 * Checks the three-way merge of tag edits, the file stamp that tells whether a file changed on
 * disk, and the saver that rereads a file changed by another program before it writes. The
 * changedFields, merge and adoptSaved cases work on items built in memory with one shared path.
 * The stamp and saver cases work on real copies in temporary folders. In the merge and adoptSaved
 * cases, base or previous is what was read, edited or displayed is the user's copy, and fresh or
 * saved is what the file holds now.
 */
#include "model/filestamp.h"
#include "model/id3tagitemchanges.h"
#include "model/id3tagitemreader.h"
#include "model/id3tagitemsaver.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Builds an item with only title, artist and year set, so a merge result can be judged by those
// three fields alone; year 0 stands for no year.
ID3TagItem item(const QString &title, const QString &artist, qint32 year = 0)
{
    ID3TagItem result;
    // Every item gets the same path, so base, edited and fresh all describe one file.
    result.filePath = QStringLiteral("/m/a.mp3");
    result.title = title;
    result.artist = artist;
    result.year = year;
    return result;
}

} // namespace

class TestID3TagItemChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::initTestEnvironment(); }

    // Expects field names in the fixed order title, year, cover, whichever order the fields were
    // edited in.
    void changedFields()
    {
        ID3TagItem base = item(QStringLiteral("T"), QString());
        ID3TagItem edited = base;
        // An unchanged copy reports no fields at all.
        QVERIFY(ID3TagItemChanges::changedFields(edited, base).isEmpty());
        // An emptied field equals one that was never there.
        edited.artist = QStringLiteral("");
        // The base artist is a null QString and the edited one an empty string; the two must
        // compare as equal, or clearing an empty field would count as an edit.
        QVERIFY(ID3TagItemChanges::changedFields(edited, base).isEmpty());
        edited.title = QStringLiteral("U");
        edited.year = 2001;
        // The cover counts as changed through the coverChanged flag alone; coverPath is left as it
        // was.
        edited.coverChanged = true;
        QCOMPARE(ID3TagItemChanges::changedFields(edited, base),
                 QStringList({QStringLiteral("title"), QStringLiteral("year"), QStringLiteral("cover")}));
    }

    // base: what was read; edited: the user's copy; fresh: the file read again.
    void merge_data()
    {
        QTest::addColumn<ID3TagItem>("base");
        QTest::addColumn<ID3TagItem>("edited");
        QTest::addColumn<ID3TagItem>("fresh");
        QTest::addColumn<ID3TagItem>("expected");
        QTest::addColumn<QStringList>("conflicts");

        const ID3TagItem base = item(QStringLiteral("T"), QStringLiteral("A"), 1990);
        // The edited copy equals base, so the user changed nothing and every field is taken from
        // fresh.
        QTest::newRow("nothing edited takes the file") << base << base << item("T2", "A2", 1991) << item("T2", "A2", 1991)
                                                       << QStringList();
        // The user changed the title and the file the artist, so each side keeps its own change
        // and nothing conflicts.
        QTest::newRow("different fields") << base << item("Mine", "A", 1990) << item("T", "Theirs", 1990)
                                          << item("Mine", "Theirs", 1990) << QStringList();
        // Both sides changed the title to different values: the user's value is kept and "title"
        // is reported.
        QTest::newRow("same field, the user wins") << base << item("Mine", "A", 1990) << item("Theirs", "A", 1990)
                                                   << item("Mine", "A", 1990) << QStringList{QStringLiteral("title")};
        // Both sides made the same change, so there is nothing to report.
        QTest::newRow("same field, same value") << base << item("Same", "A", 1990) << item("Same", "A", 1990)
                                                << item("Same", "A", 1990) << QStringList();
        QTest::newRow("year on both sides") << base << item("T", "A", 2000) << item("T", "A", 2010)
                                            << item("T", "A", 2000) << QStringList{QStringLiteral("year")};
        // Clearing a field is an edit like any other: the empty title beats the file's new one and
        // still counts as a conflict.
        QTest::newRow("user cleared, file changed") << base << item("", "A", 1990) << item("Theirs", "A", 1990)
                                                    << item("", "A", 1990) << QStringList{QStringLiteral("title")};
    }

    void merge()
    {
        QFETCH(ID3TagItem, base);
        QFETCH(ID3TagItem, edited);
        QFETCH(ID3TagItem, fresh);
        QFETCH(ID3TagItem, expected);
        QFETCH(QStringList, conflicts);
        // Sets modified, saveState and fileSize only on the edited or fresh side, so the checks
        // below show which side each non-tag field comes from.
        edited.modified = true;
        edited.saveState = ID3TagItem::Unsaved;
        fresh.fileSize = 1234;
        QStringList found;
        // The last argument collects the names of fields that both sides changed to different
        // values; the plain overload used in mergeCover passes none.
        const ID3TagItem merged = ID3TagItemChanges::merge(fresh, base, edited, &found);
        QCOMPARE(merged.title, expected.title);
        QCOMPARE(merged.artist, expected.artist);
        QCOMPARE(merged.year, expected.year);
        QCOMPARE(found, conflicts);
        // What only reading sets comes from the file, the editing state from the user.
        QCOMPARE(merged.fileSize, 1234);
        QVERIFY(merged.modified);
        QCOMPARE(merged.saveState, qint32(ID3TagItem::Unsaved));
    }

    // Without coverChanged, the user's coverPath is only the one that was read, so fresh's new
    // cache path wins. With the flag set, the chosen picture and the flag both survive the merge.
    void mergeCover()
    {
        ID3TagItem base = item(QStringLiteral("T"), QString());
        base.coverPath = QStringLiteral("/cache/old.png");
        ID3TagItem fresh = base;
        fresh.coverPath = QStringLiteral("/cache/new.png");
        ID3TagItem edited = base;
        QCOMPARE(ID3TagItemChanges::merge(fresh, base, edited).coverPath, fresh.coverPath);
        edited.coverPath = QStringLiteral("/pictures/chosen.jpg");
        edited.coverChanged = true;
        const ID3TagItem merged = ID3TagItemChanges::merge(fresh, base, edited);
        QCOMPARE(merged.coverPath, edited.coverPath);
        QVERIFY(merged.coverChanged);
    }

    // adoptSaved returns true when the displayed item still holds edits that the save did not
    // write. Fields that still equal previous take the saved value.
    void adoptSaved()
    {
        const ID3TagItem previous = item(QStringLiteral("T"), QStringLiteral("A"));
        ID3TagItem saved = item(QStringLiteral("Mine"), QStringLiteral("Theirs"));
        saved.saveState = ID3TagItem::Saved;

        // The user's edit went into the file; the artist came from the file.
        ID3TagItem displayed = item(QStringLiteral("Mine"), QStringLiteral("A"));
        displayed.modified = true;
        displayed.saveState = ID3TagItem::Unsaved;
        // The title equals what was saved and the artist equals what was read, so nothing is left
        // over: the result is false, modified is cleared and the state becomes Saved.
        QVERIFY(!ID3TagItemChanges::adoptSaved(displayed, previous, saved));
        QCOMPARE(displayed.artist, QStringLiteral("Theirs"));
        QVERIFY(!displayed.modified);
        QCOMPARE(displayed.saveState, qint32(ID3TagItem::Saved));

        // Typed on while the save ran: that edit stays and the item stays unsaved.
        displayed = item(QStringLiteral("Mine, more"), QStringLiteral("A"));
        displayed.modified = true;
        // The title differs from both previous and saved, so it stays, the item stays modified and
        // Unsaved, and the untouched artist still takes the saved value.
        QVERIFY(ID3TagItemChanges::adoptSaved(displayed, previous, saved));
        QCOMPARE(displayed.title, QStringLiteral("Mine, more"));
        QCOMPARE(displayed.artist, QStringLiteral("Theirs"));
        QVERIFY(displayed.modified);
        QCOMPARE(displayed.saveState, qint32(ID3TagItem::Unsaved));
    }

    // A writer that works in place, keeps the size and sets the modification time back is
    // still noticed; an untouched file keeps its stamp.
    void stampSeesInPlaceWrites()
    {
        // Writes 1000 bytes of 'a', then checks that stamps of the same untouched file compare
        // equal.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.mp3"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'a'));
        file.close();
        const FileStamp stamp = FileStamp::of(path);
        QVERIFY(stamp.isValid());
        QCOMPARE(stamp.size(), qint64(1000));
        QVERIFY(stamp == FileStamp::of(path));
        // Two invalid stamps never compare equal, so a file that could not be stamped never looks
        // unchanged.
        QVERIFY(!(FileStamp() == FileStamp()));
        // A path that does not exist gives an invalid stamp.
        QVERIFY(!FileStamp::of(dir.filePath(QStringLiteral("none.mp3"))).isValid());

        QTest::qWait(30); // past the file system's clock tick
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites 4 bytes at offset 10 in place, so the size stays at 1000 and the inode stays
        // the same.
        file.seek(10);
        file.write("bbbb");
        file.close();
        // The modification time set back to the nanosecond.
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {time_t(stamp.modifiedNs() / 1000000000LL), long(stamp.modifiedNs() % 1000000000LL)}};
        // times[0] is UTIME_OMIT, so the access time is left alone; times[1] sets the modification
        // time back to the stored nanoseconds. For example, 5123456789 ns becomes 5 s plus
        // 123456789 ns.
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        const FileStamp after = FileStamp::of(path);
        QCOMPARE(after.size(), stamp.size());
        QCOMPARE(after.inode(), stamp.inode());
        QCOMPARE(after.modifiedNs(), stamp.modifiedNs());
        // Size, inode and modification time all match again, yet the stamps differ, so equality
        // must depend on more than these three values.
        QVERIFY(!(after == stamp));
    }

    // The saver on its own: a file changed by another program after it was read keeps that
    // change and takes the user's.
    void saverMergesOutsideChange_data()
    {
        // Adds one row per audio fixture, so each tag format goes through the same
        // reread-and-merge path.
        QTest::addColumn<QString>("fixture");
        for (const QString &fixture : testsupport::audioFixtures())
            QTest::newRow(qPrintable(fixture)) << fixture;
    }

    void saverMergesOutsideChange()
    {
        QFETCH(QString, fixture);
        QTemporaryDir dir;
        const QString path = testsupport::copyFixture(fixture, dir.path());
        kst::ID3TagFileRef ref;
        ID3TagItem original;
        // The reader opens the file through ref; closing it afterwards frees the file for the
        // second handle below.
        QVERIFY(ID3TagItemReader::read(ref, path, original));
        ref.close();
        QVERIFY(original.stamp.isValid());
        QVERIFY(original.stamp == FileStamp::of(path));

        {
            // The block scope closes this handle as soon as its save is done, before the saver
            // opens the file.
            kst::ID3TagFileRef other(path);
            other.setAlbum(QStringLiteral("Their album"));
            QVERIFY(other.save());
        }
        // The outside write changed the stamp, and that change is what makes the saver reread the
        // file.
        QVERIFY(!(original.stamp == FileStamp::of(path)));

        ID3TagItem edited = original;
        edited.title = QStringLiteral("My title");
        edited.modified = true;
        // original is passed as the state that was read; its stamp no longer matches the file, so
        // the saver must reread and merge.
        const ID3TagItemSaver::Result result = ID3TagItemSaver::save(ref, edited, &original);
        ref.close();
        QVERIFY(result.opened);
        QVERIFY(result.saved);
        QVERIFY(result.reread);
        // The user changed the title and the other program the album, so the merge has no
        // conflict.
        QVERIFY(result.conflicts.isEmpty());
        QCOMPARE(result.item.album, QStringLiteral("Their album"));
        QCOMPARE(result.item.title, QStringLiteral("My title"));
        // The reported item carries the stamp taken after the write, so it can serve as the next
        // save's "what was read".
        QVERIFY(result.item.stamp == FileStamp::of(path));

        kst::ID3TagFileRef check(path);
        QCOMPARE(check.title(), QStringLiteral("My title"));
        QCOMPARE(check.album(), QStringLiteral("Their album"));

        // Saved again from the reported state: no re-read.
        ID3TagItem next = result.item;
        next.artist = QStringLiteral("My artist");
        check.close();
        // The previous state now matches the file's stamp, so the saver writes without rereading.
        const ID3TagItemSaver::Result second = ID3TagItemSaver::save(ref, next, &result.item);
        QVERIFY(second.saved);
        QVERIFY(!second.reread);
    }

    // Values equal to what the file holds (Apply All copies such values too): the save
    // succeeds without writing the file.
    void saveWithoutDifferencesLeavesTheFile()
    {
        QTemporaryDir dir;
        const QString path = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path());
        kst::ID3TagFileRef ref;
        ID3TagItem original;
        QVERIFY(ID3TagItemReader::read(ref, path, original));
        ref.close();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Keeps the whole file's bytes to prove afterwards that not one of them changed.
        const QByteArray bytes = file.readAll();
        file.close();
        ID3TagItem edited = original;
        edited.modified = true;
        edited.title = original.title; // copied over itself
        const ID3TagItemSaver::Result result = ID3TagItemSaver::save(ref, edited, &original);
        ref.close();
        QVERIFY(result.saved);
        // Nothing differs from the file, so there is no write and no reread.
        QVERIFY(!result.reread);
        // The stamp is unchanged as well, so the file was never rewritten.
        QVERIFY(FileStamp::of(path) == original.stamp);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // A path in an empty temporary folder cannot be opened; the result must still carry the item's
    // path so the answer can be matched to its file.
    void saverReportsAFileItCannotOpen()
    {
        QTemporaryDir dir;
        ID3TagItem edited = item(QStringLiteral("T"), QString());
        edited.filePath = dir.filePath(QStringLiteral("gone.mp3"));
        const ID3TagItem original = edited;
        kst::ID3TagFileRef ref;
        const ID3TagItemSaver::Result result = ID3TagItemSaver::save(ref, edited, &original);
        QVERIFY(!result.opened);
        QVERIFY(!result.saved);
        QCOMPARE(result.item.filePath, edited.filePath);
    }
};

QTEST_MAIN(TestID3TagItemChanges)
#include "tst_id3tagitemchanges.moc"
