/*
 * Tests how rename and copy plans are built from tag items and applied to real files. Each plan
 * entry has a source, an optional target, a note, a clash state and a queued flag, and describe
 * turns every entry into one text line that the tests compare against expected rows. The helpers
 * build a temporary tree of small files and dangling links, parse items from "path=title=album"
 * texts, and list the tree in sorted order, so each planning test can also check that building a
 * plan left the disk unchanged. The apply tests hand a plan to FileHelper, wait for its finished
 * signals, and then check the resulting file names, the kept contents and that nothing appeared
 * outside the chosen folder.
 */
#include "model/copyplan.h"
#include "model/filehelper.h"
#include "model/id3tagitem.h"
#include "model/renameplan.h"
#include "model/tagnamepattern.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper bound in milliseconds for QTRY_COMPARE_WITH_TIMEOUT, which keeps running the event loop
// until every finished signal from the FileHelper has arrived.
constexpr int kWorkerTimeoutMs = 15000;

// Only the path, file name, title and album are filled; every other tag field keeps its default,
// so a plan can only depend on these four fields.
ID3TagItem itemAt(const QString &path, const QString &title, const QString &album = QString())
{
    ID3TagItem item;
    item.filePath = path;
    item.fileName = ID3TagItem::fileNameOf(path);
    item.title = title;
    item.album = album;
    return item;
}

// A pattern with one Title element, which the test comments write as "[Title]".
TagNamePattern titlePattern()
{
    TagNamePattern pattern;
    pattern.appendElement(QStringLiteral("Title"));
    return pattern;
}

// Makes the files named (relative to root) as small files; a name starting with "@" is made
// as a dangling symbolic link instead.
void makeFiles(const QString &root, const QStringList &names)
{
    // The name is taken by value so that the leading "@" can be stripped without touching the
    // caller's list.
    for (QString name : names) {
        const bool link = name.startsWith(QLatin1Char('@'));
        if (link)
            name.remove(0, 1);
        const QString path = root + QLatin1Char('/') + name;
        // Creating the parent folders lets nested names such as "target/A/x.mp3" be made in one
        // call.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (link) {
            // The link points at root/nowhere, which is never created, so the link dangles; the
            // "target held by a dangling link" row uses it to show that the link itself counts as
            // taking the name.
            QVERIFY(QFile::link(root + QStringLiteral("/nowhere"), path));
            continue;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file holds its own name as UTF-8, so files are non-empty and tell apart, and
        // contentOf can show whether a file was replaced.
        QVERIFY(file.write(name.toUtf8()) > 0);
    }
}

// "source -> target note clash state" with paths relative to root; "-" for no target.
QString describe(const FilePlan::Entry &entry, const QString &root)
{
    // Both arrays are indexed by the integer value of note and clash, so they must follow the
    // order of those enumerations; the first item of each is empty, so a plain entry reads "a.mp3
    // -> Song.mp3 queued" with no extra words.
    static const char *const notes[] = {"", " noname", " unchanged", " outside"};
    static const char *const clashes[] = {"", " taken", " same"};
    // Paths are made relative to root so the expected strings do not contain the temporary folder;
    // a target outside root shows as "../x.mp3", and root itself shows as ".".
    const QDir dir(root);
    return QStringLiteral("%1 -> %2%3%4 %5")
        .arg(dir.relativeFilePath(entry.source),
             entry.target.isEmpty() ? QStringLiteral("-") : dir.relativeFilePath(entry.target),
             QLatin1String(notes[static_cast<int>(entry.note)]), QLatin1String(clashes[static_cast<int>(entry.clash)]),
             entry.queued ? QStringLiteral("queued") : QStringLiteral("kept"));
}

// One line per entry, in the plan's own entry order, so the rows also check that the plan keeps
// the order of the items.
QStringList describe(const FilePlan &plan, const QString &root)
{
    QStringList lines;
    for (const FilePlan::Entry &entry : plan.entries())
        lines << describe(entry, root);
    return lines;
}

// Items from "relative path=title[=album]" texts.
QList<ID3TagItem> itemsFrom(const QString &root, const QStringList &texts)
{
    QList<ID3TagItem> items;
    for (const QString &text : texts) {
        // value() returns an empty string for a missing field, so "a.mp3" alone gives an empty
        // title, and "src/a.mp3==A" gives an empty title with album "A".
        const QStringList fields = text.split(QLatin1Char('='));
        items << itemAt(root + QLatin1Char('/') + fields.at(0), fields.value(1), fields.value(2));
    }
    return items;
}

// Every entry below root (files and links, hidden ones too), relative and sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Only files are listed, with System and Hidden added so that links and dot files also appear;
    // folders do not appear, so the apply tests check the top level with entryList as well.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // Sorting keeps comparisons independent of the order in which the iterator walks the tree.
    files.sort();
    return files;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, which never equal the non-empty content that
    // makeFiles writes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reaches the plan's own step, to show that it refuses what no builder should ever hand it.
class OpenPlan : public FilePlan
{
public:
    using FilePlan::queue;
};

} // namespace

class TestFilePlan : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test function.
    void initTestCase() { testsupport::initTestEnvironment(); }

    // Rows that need whole path parts: "/ab/c.mp3" starts with the text "/a" but is not inside it,
    // "/a/../b.mp3" resolves to "/b.mp3" outside "/a", and a path equal to the folder, with or
    // without a slash, is not inside it.
    void isInside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::newRow("direct") << "/a/b.mp3" << "/a" << true;
        QTest::newRow("trailing slash") << "/a/b.mp3" << "/a/" << true;
        QTest::newRow("nested") << "/a/x/y/b.mp3" << "/a" << true;
        QTest::newRow("the folder itself") << "/a" << "/a" << false;
        QTest::newRow("the folder with a slash") << "/a/" << "/a" << false;
        QTest::newRow("sibling sharing a prefix") << "/ab/c.mp3" << "/a" << false;
        QTest::newRow("climbing") << "/a/../b.mp3" << "/a" << false;
        QTest::newRow("climbing back in") << "/a/x/../b.mp3" << "/a" << true;
        QTest::newRow("dot in the folder") << "/a/b.mp3" << "/x/../a" << true;
        QTest::newRow("root") << "/b.mp3" << "/" << true;
        // A folder typed as a relative path is taken from the working folder, as the file
        // worker takes it.
        QTest::newRow("working folder") << "./b.mp3" << "." << true;
        QTest::newRow("working folder with a slash") << "./b.mp3" << "./" << true;
        QTest::newRow("relative folder") << "out/b.mp3" << "out" << true;
        QTest::newRow("climbing out of the working folder") << "./../b.mp3" << "." << false;
        // "./" names the working folder itself, so, like "/a" against "/a", it is not inside.
        QTest::newRow("the working folder itself") << "./" << "." << false;
        // An empty path or an empty folder never counts as inside.
        QTest::newRow("no path") << "" << "/a" << false;
        QTest::newRow("no folder") << "/a/b.mp3" << "" << false;
    }

    void isInside()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QCOMPARE(FilePlan::isInside(path, folder), inside);
    }

    // OpenPlan calls queue directly with targets that no builder would give. "/m/../x.mp3" and
    // "/etc/b.mp3" leave "/m", and "/m" is the folder itself; each of these is marked outside and
    // kept, so only d is queued.
    void targetsOutsideTheFolderAreNeverQueued()
    {
        OpenPlan plan;
        plan.queue(QStringLiteral("/m/a.mp3"), QStringLiteral("/m/../x.mp3"), QStringLiteral("/m"));
        plan.queue(QStringLiteral("/m/b.mp3"), QStringLiteral("/etc/b.mp3"), QStringLiteral("/m"));
        plan.queue(QStringLiteral("/m/c.mp3"), QStringLiteral("/m"), QStringLiteral("/m"));
        plan.queue(QStringLiteral("/m/d.mp3"), QStringLiteral("/m/sub/d.mp3"), QStringLiteral("/m"));
        QCOMPARE(describe(plan, QStringLiteral("/m")),
                 QStringList({"a.mp3 -> ../x.mp3 outside kept", "b.mp3 -> ../etc/b.mp3 outside kept",
                              "c.mp3 -> . outside kept", "d.mp3 -> sub/d.mp3 queued"}));
        QCOMPARE(plan.queuedSources(), QStringList({"/m/d.mp3"}));
    }

    // Renames with the pattern "[Title]"; items are "path=title", existing the files on disk
    // before planning.
    void renamePlan_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QStringList() << QStringList{"a.mp3=Song"} << QStringList{"a.mp3 -> Song.mp3 queued"};
        QTest::newRow("in a subfolder") << QStringList() << QStringList{"sub/a.flac=Song"}
                                        << QStringList{"sub/a.flac -> sub/Song.flac queued"};
        QTest::newRow("no name") << QStringList() << QStringList{"u.mp3="} << QStringList{"u.mp3 -> - noname kept"};
        QTest::newRow("only dots give no name") << QStringList() << QStringList{"u.mp3=.."}
                                                << QStringList{"u.mp3 -> - noname kept"};
        QTest::newRow("unchanged") << QStringList{"Song.mp3"} << QStringList{"Song.mp3=Song"}
                                   << QStringList{"Song.mp3 -> Song.mp3 unchanged kept"};
        QTest::newRow("slash in a title") << QStringList() << QStringList{"a.mp3=a/b"}
                                          << QStringList{"a.mp3 -> a-b.mp3 queued"};
        QTest::newRow("climbing title") << QStringList() << QStringList{"sub/a.mp3=../../x"}
                                        << QStringList{"sub/a.mp3 -> sub/-..-x.mp3 queued"};
        QTest::newRow("absolute title") << QStringList() << QStringList{"a.mp3=/etc/passwd"}
                                        << QStringList{"a.mp3 -> -etc-passwd.mp3 queued"};
        QTest::newRow("hidden title") << QStringList() << QStringList{"a.mp3=.hidden"}
                                      << QStringList{"a.mp3 -> hidden.mp3 queued"};
        QTest::newRow("NUL in a title") << QStringList() << QStringList{QStringLiteral("a.mp3=x") + QChar(0) + "y"}
                                        << QStringList{"a.mp3 -> x-y.mp3 queued"};
        QTest::newRow("dot in the folder, none in the name")
            << QStringList() << QStringList{"d.x/a=Song"} << QStringList{"d.x/a -> d.x/Song queued"};
        QTest::newRow("two files, one target")
            << QStringList() << QStringList{"a.mp3=Same", "b.mp3=Same", "c.ogg=Same"}
            << QStringList{"a.mp3 -> Same.mp3 queued", "b.mp3 -> Same.mp3 same queued", "c.ogg -> Same.ogg queued"};
        QTest::newRow("same name in two folders")
            << QStringList() << QStringList{"x/a.mp3=Same", "y/a.mp3=Same"}
            << QStringList{"x/a.mp3 -> x/Same.mp3 queued", "y/a.mp3 -> y/Same.mp3 queued"};
        QTest::newRow("target taken") << QStringList{"a.mp3", "Song.mp3"} << QStringList{"a.mp3=Song"}
                                      << QStringList{"a.mp3 -> Song.mp3 taken queued"};
        QTest::newRow("target held by a dangling link")
            << QStringList{"@Song.mp3"} << QStringList{"a.mp3=Song"} << QStringList{"a.mp3 -> Song.mp3 taken queued"};
        // Song.mp3 is unchanged and kept, yet its name stays on disk, so b.mp3, which aims at the
        // same name, is marked taken rather than same.
        QTest::newRow("target held by an unchanged file")
            << QStringList{"Song.mp3"} << QStringList{"Song.mp3=Song", "b.mp3=Song"}
            << QStringList{"Song.mp3 -> Song.mp3 unchanged kept", "b.mp3 -> Song.mp3 taken queued"};
        QTest::newRow("order kept")
            << QStringList() << QStringList{"c.mp3=C", "a.mp3=", "b.mp3=B"}
            << QStringList{"c.mp3 -> C.mp3 queued", "a.mp3 -> - noname kept", "b.mp3 -> B.mp3 queued"};
    }

    void renamePlan()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        makeFiles(dir.path(), existing);
        const QStringList before = filesBelow(dir.path());
        // The listing is taken before build and compared after it, to prove that planning reads
        // the disk but never changes it.
        const RenamePlan plan = RenamePlan::build(itemsFrom(dir.path(), items), titlePattern());
        QCOMPARE(describe(plan, dir.path()), expected);
        QCOMPARE(filesBelow(dir.path()), before); // planning only reads
    }

    // Queued sources and targets list only queued entries, in item order. namelessFiles gives bare
    // file names, not paths, for the items whose title produced no name.
    void renamePlanLists()
    {
        QTemporaryDir dir;
        const RenamePlan plan = RenamePlan::build(
            itemsFrom(dir.path(), {"a.mp3=A", "n.mp3=", "b.mp3=B", "m.ogg="}), titlePattern());
        QCOMPARE(plan.queuedCount(), 2);
        QCOMPARE(plan.queuedSources(), QStringList({dir.path() + "/a.mp3", dir.path() + "/b.mp3"}));
        QCOMPARE(plan.queuedTargets(), QStringList({dir.path() + "/A.mp3", dir.path() + "/B.mp3"}));
        QCOMPARE(plan.namelessFiles(), QStringList({"n.mp3", "m.ogg"}));
    }

    // current is an index into the selected list, not into loaded: selected holds two.mp3 and
    // four.mp3, so index 1 picks /b and index 2 or -1 picks nothing, which gives an empty result.
    void scopeItems_data()
    {
        QTest::addColumn<int>("scope");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"/a/one.mp3", "/a/two.mp3", "/a/sub/three.mp3", "/b/four.mp3", "/A/five.mp3"};
        QTest::newRow("selected") << int(RenamePlan::Scope::Selected) << 0 << QStringList{"/a/two.mp3", "/b/four.mp3"};
        QTest::newRow("all") << int(RenamePlan::Scope::All) << 0 << all;
        // Neither a subfolder nor a folder differing only in case is the same folder.
        QTest::newRow("same folder") << int(RenamePlan::Scope::SameFolder) << 0
                                     << QStringList{"/a/one.mp3", "/a/two.mp3"};
        QTest::newRow("same folder of the second") << int(RenamePlan::Scope::SameFolder) << 1
                                                   << QStringList{"/b/four.mp3"};
        QTest::newRow("same folder without a current file") << int(RenamePlan::Scope::SameFolder) << 2
                                                             << QStringList();
        QTest::newRow("same folder, negative index") << int(RenamePlan::Scope::SameFolder) << -1 << QStringList();
    }

    void scopeItems()
    {
        // The scope goes through the data table as an int and is cast back to the enumeration.
        QFETCH(int, scope);
        QFETCH(int, current);
        QFETCH(QStringList, expected);
        QList<ID3TagItem> loaded;
        for (const char *path : {"/a/one.mp3", "/a/two.mp3", "/a/sub/three.mp3", "/b/four.mp3", "/A/five.mp3"})
            loaded << itemAt(QString::fromLatin1(path), QString());
        const QList<ID3TagItem> selected{loaded.at(1), loaded.at(3)};
        QStringList paths;
        const auto items = RenamePlan::scopeItems(static_cast<RenamePlan::Scope>(scope), selected, current, loaded);
        for (const ID3TagItem &item : items)
            paths << item.filePath;
        QCOMPARE(paths, expected);
    }

    // The plan applied on real files: what it keeps stays, clashes step aside, nothing is
    // replaced and nothing leaves the folder.
    void applyRenamePlan()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/music";
        QStringList texts{"a.mp3=Same", "b.mp3=Same", "c.mp3=Taken", "d.mp3=../up", "Kept.mp3=Kept", "n.mp3="};
        // The part of each text before "=" is the file name; a non-empty result from copyFixture
        // is required before the plan is built.
        for (const QString &text : texts)
            QVERIFY(!testsupport::copyFixture(QStringLiteral("sample.mp3"), folder, text.section('=', 0, 0)).isEmpty());
        makeFiles(folder, {"Taken.mp3"});
        // Recorded to prove afterwards that the clash stepped aside instead of overwriting
        // Taken.mp3.
        const QByteArray taken = contentOf(folder + "/Taken.mp3");

        const RenamePlan plan = RenamePlan::build(itemsFrom(folder, texts), titlePattern());
        QCOMPARE(plan.queuedCount(), 4);
        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::renameFinished);
        plan.apply(helper);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, kWorkerTimeoutMs);
        // The third argument of every renameFinished signal must be true for all four renames.
        for (const QList<QVariant> &answer : finished)
            QVERIFY(answer.at(2).toBool());

        QCOMPARE(filesBelow(folder), QStringList({"-up.mp3", "Kept.mp3", "Same - (1).mp3", "Same.mp3",
                                                   "Taken - (1).mp3", "Taken.mp3", "n.mp3"}));
        QCOMPARE(contentOf(folder + "/Taken.mp3"), taken);
        // Only "music" at the top level shows that no rename, including "../up", placed a file
        // next to the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"music"}));
    }

    // One item is unchanged and the other has no name, so nothing is queued; waiting 200 ms
    // without a renameStarted signal shows that apply starts no work, and the folder still holds
    // only Kept.mp3.
    void applyEmptyPlanQueuesNothing()
    {
        QTemporaryDir dir;
        const QString kept = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path(), "Kept.mp3");
        const RenamePlan plan = RenamePlan::build({itemAt(kept, "Kept"), itemAt(dir.path() + "/n.mp3", "")},
                                                  titlePattern());
        QCOMPARE(plan.queuedCount(), 0);
        FileHelper helper;
        QSignalSpy started(&helper, &FileHelper::renameStarted);
        plan.apply(helper);
        QVERIFY(!started.wait(200));
        QCOMPARE(filesBelow(dir.path()), QStringList({"Kept.mp3"}));
    }

    // Expected results: ".." parts and empty or "." parts are dropped rather than resolved, so
    // "a/../../b" gives "a/b/" and ".." gives no subfolder. A leading slash is dropped, "..."
    // stays a name, NUL becomes "-", and any non-empty result ends in "/".
    void subfolderFor_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("subfolder");
        QTest::newRow("plain") << "Album" << "Album/";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("slash nests") << "A/B" << "A/B/";
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("climbing") << "../../x" << "x/";
        QTest::newRow("climbing in the middle") << "a/../../b" << "a/b/";
        QTest::newRow("absolute") << "/etc" << "etc/";
        QTest::newRow("dot and doubled slashes") << "./a//b/" << "a/b/";
        QTest::newRow("three dots are a name") << "..." << ".../";
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + "b" << "a-b/";
    }

    void subfolderFor()
    {
        QFETCH(QString, tag);
        QFETCH(QString, subfolder);
        QCOMPARE(CopyPlan::subfolderFor(tag), subfolder);
    }

    void isUsableFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("usable");
        QTest::newRow("empty") << "" << false;
        // TMP stands for the temporary folder, which only exists once the test function runs, so
        // the test function replaces it.
        QTest::newRow("missing") << "TMP/missing" << false;
        QTest::newRow("a file") << "TMP/file.mp3" << false;
        QTest::newRow("a folder") << "TMP/target" << true;
        QTest::newRow("a folder with a slash") << "TMP/target/" << true;
    }

    void isUsableFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, usable);
        QTemporaryDir dir;
        makeFiles(dir.path(), {"file.mp3", "target/x.mp3"});
        QCOMPARE(CopyPlan::isUsableFolder(folder.replace(QStringLiteral("TMP"), dir.path())), usable);
    }

    // Copies into "target" by album; items are "path=title=album".
    void copyByField_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("by album") << "target" << QStringList()
                                  << QStringList{"src/a.mp3==A", "src/n.mp3==", "src/x.mp3==Outer/Inner"}
                                  << QStringList{"src/a.mp3 -> target/A/a.mp3 queued", "src/n.mp3 -> target/n.mp3 queued",
                                                 "src/x.mp3 -> target/Outer/Inner/x.mp3 queued"};
        QTest::newRow("trailing slash") << "target/" << QStringList() << QStringList{"src/a.mp3==A"}
                                        << QStringList{"src/a.mp3 -> target/A/a.mp3 queued"};
        QTest::newRow("tags never leave the folder")
            << "target" << QStringList() << QStringList{"src/u.mp3==..", "src/c.mp3==../../escape", "src/r.mp3==/tmp/abs"}
            << QStringList{"src/u.mp3 -> target/u.mp3 queued", "src/c.mp3 -> target/escape/c.mp3 queued",
                           "src/r.mp3 -> target/tmp/abs/r.mp3 queued"};
        QTest::newRow("same name, same album")
            << "target" << QStringList() << QStringList{"one/x.mp3==A", "two/x.mp3==A"}
            << QStringList{"one/x.mp3 -> target/A/x.mp3 queued", "two/x.mp3 -> target/A/x.mp3 same queued"};
        QTest::newRow("target taken") << "target" << QStringList{"target/A/x.mp3"} << QStringList{"src/x.mp3==A"}
                                      << QStringList{"src/x.mp3 -> target/A/x.mp3 taken queued"};
    }

    void copyByField()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        makeFiles(dir.path(), existing);
        const QStringList before = filesBelow(dir.path());
        // The folder text is appended to the temporary path, so the "target/" row checks that a
        // trailing slash still gives "target/A/a.mp3".
        const CopyPlan plan = CopyPlan::byField(itemsFrom(dir.path(), items), kst::FieldId::Album,
                                                dir.path() + QLatin1Char('/') + folder);
        QCOMPARE(describe(plan, dir.path()), expected);
        QCOMPARE(filesBelow(dir.path()), before);
    }

    void copyByEachField_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("album") << int(kst::FieldId::Album);
        QTest::newRow("artist") << int(kst::FieldId::Artist);
        QTest::newRow("album artist") << int(kst::FieldId::AlbumArtist);
        QTest::newRow("genre") << int(kst::FieldId::Genre);
    }

    // Only the chosen field holds "Chosen" and the other three hold "other", so the target path
    // shows which tag byField read. The folder does not exist, which shows that this planning does
    // not need it to.
    void copyByEachField()
    {
        QFETCH(int, field);
        ID3TagItem item = itemAt(QStringLiteral("/m/a.mp3"), QString());
        item.album = item.artist = item.albumArtist = item.genre = QStringLiteral("other");
        if (field == int(kst::FieldId::Album))
            item.album = QStringLiteral("Chosen");
        else if (field == int(kst::FieldId::Artist))
            item.artist = QStringLiteral("Chosen");
        else if (field == int(kst::FieldId::AlbumArtist))
            item.albumArtist = QStringLiteral("Chosen");
        else
            item.genre = QStringLiteral("Chosen");
        const CopyPlan plan = CopyPlan::byField({item}, static_cast<kst::FieldId>(field), QStringLiteral("/nonexistent/t"));
        QCOMPARE(plan.queuedTargets(), QStringList({"/nonexistent/t/Chosen/a.mp3"}));
    }

    // Copies under "[Title]" into "target"; items are "path=title".
    void copyByPattern_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("named") << QStringList() << QStringList{"src/a.mp3=Song"}
                               << QStringList{"src/a.mp3 -> target/Song.mp3 queued"};
        // Never as a hidden ".flac".
        QTest::newRow("no name keeps the current one") << QStringList() << QStringList{"src/b.flac="}
                                                       << QStringList{"src/b.flac -> target/b.flac noname queued"};
        QTest::newRow("unsafe titles") << QStringList() << QStringList{"src/a.mp3=../x", "src/b.mp3=/etc/y"}
                                       << QStringList{"src/a.mp3 -> target/-x.mp3 queued",
                                                      "src/b.mp3 -> target/-etc-y.mp3 queued"};
        QTest::newRow("same target") << QStringList() << QStringList{"one/a.mp3=S", "two/b.mp3=S"}
                                     << QStringList{"one/a.mp3 -> target/S.mp3 queued",
                                                    "two/b.mp3 -> target/S.mp3 same queued"};
        QTest::newRow("no name, same target") << QStringList() << QStringList{"one/a.mp3=", "two/a.mp3="}
                                              << QStringList{"one/a.mp3 -> target/a.mp3 noname queued",
                                                             "two/a.mp3 -> target/a.mp3 noname same queued"};
        QTest::newRow("target taken") << QStringList{"target/Song.mp3"} << QStringList{"src/a.mp3=Song"}
                                      << QStringList{"src/a.mp3 -> target/Song.mp3 taken queued"};
        // A copy into the file's own folder is a copy like any other: it steps aside.
        QTest::newRow("copy onto itself") << QStringList{"target/Song.mp3"} << QStringList{"target/Song.mp3=Song"}
                                          << QStringList{"target/Song.mp3 -> target/Song.mp3 taken queued"};
    }

    void copyByPattern()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, items);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        makeFiles(dir.path(), existing);
        const CopyPlan plan = CopyPlan::byPattern(itemsFrom(dir.path(), items), titlePattern(), dir.path() + "/target");
        QCOMPARE(describe(plan, dir.path()), expected);
    }

    // A copy folder typed as "." is the working folder: the copies go there, as they always did.
    void copyIntoTheWorkingFolder()
    {
        QTemporaryDir dir;
        makeFiles(dir.path(), {"src/a.mp3", "target/keep.txt"});
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path() + "/target"));
        const CopyPlan byPattern = CopyPlan::byPattern(itemsFrom(dir.path(), {"src/a.mp3=Song"}), titlePattern(),
                                                       QStringLiteral("."));
        const CopyPlan byField = CopyPlan::byField(itemsFrom(dir.path(), {"src/a.mp3==A"}), kst::FieldId::Album,
                                                   QStringLiteral("."));
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(byPattern.queuedTargets(), QStringList({"./Song.mp3"}));
        QCOMPARE(byField.queuedTargets(), QStringList({"./A/a.mp3"}));
    }

    // The plan applied on real files: copies land where planned, clashes step aside, no file
    // is replaced, the originals stay and nothing appears outside the chosen folder.
    void applyCopyPlan()
    {
        QTemporaryDir dir;
        const QString target = dir.path() + "/target";
        makeFiles(dir.path(), {"target/A/x.mp3"});
        const QByteArray existing = contentOf(target + "/A/x.mp3");
        QList<ID3TagItem> items;
        for (const char *text : {"one/x.mp3=A", "two/x.mp3=A", "src/up.mp3=..", "src/climb.mp3=../../escape",
                                 "src/n.mp3="}) {
            const QString name = QString::fromLatin1(text).section('=', 0, 0);
            // Every source lives below src; the part of the text after the first "=" becomes the
            // album, and the title is left empty.
            const QString path = testsupport::copyFixture(QStringLiteral("sample.mp3"), dir.path() + "/src", name);
            QVERIFY(!path.isEmpty());
            items << itemAt(path, QString(), QString::fromLatin1(text).section('=', 1));
        }
        // Listed before copying, to show afterwards that every original stays in place.
        const QStringList sources = filesBelow(dir.path() + "/src");

        const CopyPlan plan = CopyPlan::byField(items, kst::FieldId::Album, target);
        FileHelper helper;
        QSignalSpy finished(&helper, &FileHelper::copyFinished);
        plan.apply(helper);
        // One copyFinished signal is expected per item, five in all, and the second argument of
        // each must be true.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), items.size(), kWorkerTimeoutMs);
        for (const QList<QVariant> &answer : finished)
            QVERIFY(answer.at(1).toBool());

        QCOMPARE(filesBelow(target), QStringList({"A/x - (1).mp3", "A/x - (2).mp3", "A/x.mp3", "escape/climb.mp3",
                                                   "n.mp3", "up.mp3"}));
        QCOMPARE(contentOf(target + "/A/x.mp3"), existing);
        QCOMPARE(filesBelow(dir.path() + "/src"), sources);
        // Only src and target at the top level: no copy climbed out of target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"src", "target"}));
    }
};

// A main without a GUI, whose event loop still delivers the FileHelper signals that the spies
// count.
QTEST_GUILESS_MAIN(TestFilePlan)
#include "tst_fileplan.moc"
