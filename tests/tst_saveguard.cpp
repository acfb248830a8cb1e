#include "filebytes.h"
#include "tags/audiopayload.h"
#include "tags/boundedstream.h"
#include "tags/id3tagfileref.h"
#include "tags/preferences.h"
#include "tags/savebatch.h"
#include "tags/saveguard.h"
#include "tags/savejournal.h"
#include "tags/tagstring.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using kst::AudioPayload;
using kst::ID3TagFileRef;

namespace {

AudioPayload scan(const QString &path)
{
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    return AudioPayload::scan(ref.file(), path);
}

void putBE32(QByteArray &bytes, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Makes a folder refuse new entries. Root may create files in a folder without write
// permission, so for root the folder is made immutable instead.
bool setFolderClosed(const QString &folder, bool closed)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(folder, closed ? QFile::ReadOwner | QFile::ExeOwner
                                                    : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = closed ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

void putLE32(QByteArray &bytes, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

class TestSaveGuard : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_serial = 0;

    QString copy(const QString &fixture)
    {
        return testsupport::copyFixture(fixture, m_dir.path(), QStringLiteral("g%1-").arg(++m_serial) + fixture);
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        kst::Preferences::getSingleton()->id3v2Version = 4;
        kst::Preferences::getSingleton()->flacTag = 0;
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const QString &name : testsupport::audioFixtures())
            QTest::newRow(qPrintable(name)) << name;
        QTest::newRow("opus") << QStringLiteral("opus-stream.ogg");
    }

    // Every format's walk understands the fixture, and a tag save leaves the digest as it was.
    void payloadSurvivesTagSaves_data() { fixtures_data(); }
    void payloadSurvivesTagSaves()
    {
        QFETCH(QString, fixture);
        const QString path = copy(fixture);
        const AudioPayload before = scan(path);
        QCOMPARE(int(before.status()), int(AudioPayload::Consistent));
        QVERIFY(!before.digest().isEmpty());
        {
            TagLib::FileRef ref(QFile::encodeName(path).constData());
            // A tag larger than any padding the file has, so that TagLib has to move the audio.
            ref.tag()->setComment(TagLib::String(std::string(70000, 'c')));
            ref.tag()->setTitle("moved");
            QVERIFY(ref.save());
        }
        const AudioPayload after = scan(path);
        QCOMPARE(int(after.status()), int(AudioPayload::Consistent));
        QCOMPARE(after.digest(), before.digest());
    }

    // One changed byte near the end of the file, which is audio in every fixture, changes
    // the digest.
    void payloadSeesAudioChanges_data() { fixtures_data(); }
    void payloadSeesAudioChanges()
    {
        QFETCH(QString, fixture);
        const QString path = copy(fixture);
        const AudioPayload before = scan(path);
        QByteArray bytes = filebytes::read(path);
        bytes[bytes.size() - 10] = char(bytes.at(bytes.size() - 10) ^ 0x5a);
        QVERIFY(filebytes::write(path, bytes));
        const AudioPayload after = scan(path);
        QVERIFY(after.status() == AudioPayload::Consistent);
        QVERIFY(after.digest() != before.digest());
    }

    // A save that TagLib reports as done but that changed the audio is undone.
    void changedAudioIsUndone()
    {
        const QString path = copy(QStringLiteral("sample.flac"));
        const QByteArray original = filebytes::read(path);
        {
            TagLib::FileRef ref(QFile::encodeName(path).constData());
            kst::SaveGuard guard(path, ref.file());
            QVERIFY(guard.isReady());
            guard.setGrowthAllowance(1 << 20);
            QByteArray damaged = original;
            damaged[damaged.size() / 2 + 100] = char(damaged.at(damaged.size() / 2 + 100) ^ 1);
            QVERIFY(guard.writePath() != path);
            QVERIFY(filebytes::write(guard.writePath(), damaged));
            QVERIFY(!guard.commit());
            QVERIFY(guard.problem().contains(QLatin1String("audio")));
        }
        QCOMPARE(filebytes::read(path), original);
    }

    // A save may add the tag data it writes plus padding, no more.
    void growthBeyondAllowanceIsUndone()
    {
        const QString path = copy(QStringLiteral("sample.mp3"));
        const QByteArray original = filebytes::read(path);
        TagLib::FileRef ref(QFile::encodeName(path).constData());
        kst::SaveGuard guard(path, ref.file());
        guard.setGrowthAllowance(100);
        QCOMPARE(guard.maximumSize(), qint64(original.size() + 100));
        QVERIFY(filebytes::write(guard.writePath(), original + QByteArray(101, '\0')));
        QVERIFY(!guard.commit());
        QVERIFY(guard.problem().contains(QLatin1String("grew")));
        QCOMPARE(filebytes::read(path), original);
    }

    // The stream refuses a write that would pass the limit before it reaches the disk.
    void streamRefusesGrowth()
    {
        const QString path = copy(QStringLiteral("sample.wav"));
        const QByteArray original = filebytes::read(path);
        kst::BoundedStream stream(path);
        stream.setWriteLimit(original.size() + 10);
        stream.insert(TagLib::ByteVector(100, 'x'), 0, 0);
        QVERIFY(stream.exceeded());
        stream.seek(0, TagLib::IOStream::End);
        stream.writeBlock(TagLib::ByteVector(11, 'y'));
        QCOMPARE(stream.length(), long(original.size()));
        stream.resetBudget();
        QVERIFY(!stream.exceeded());
        stream.seek(0, TagLib::IOStream::End);
        stream.writeBlock(TagLib::ByteVector(10, 'y'));
        QVERIFY(!stream.exceeded());
        QCOMPARE(stream.length(), long(original.size() + 10));
    }

    // A parser that keeps reading runs out of budget and gets nothing more.
    void streamReadBudget()
    {
        const QString path = copy(QStringLiteral("sample.ogg"));
        kst::BoundedStream stream(path);
        int reads = 0;
        while (!stream.exceeded() && reads < 10000000) {
            stream.seek(0);
            stream.readBlock(64 * 1024 * 1024);
            ++reads;
        }
        QVERIFY(stream.exceeded());
        QVERIFY(reads < 100);
        stream.seek(0);
        QVERIFY(stream.readBlock(4).isEmpty());
    }

    // Restoring writes the old bytes into the same file: a symbolic link stays a link, a hard
    // link keeps sharing the file.
    void restoreKeepsLinks()
    {
        const QString target = copy(QStringLiteral("sample.ogg"));
        const QString hard = m_dir.filePath(QStringLiteral("hard-link.ogg"));
        const QString soft = m_dir.filePath(QStringLiteral("soft-link.ogg"));
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(hard).constData()) == 0);
        QVERIFY(QFile::link(target, soft));
        const QByteArray original = filebytes::read(target);
        {
            TagLib::FileRef ref(QFile::encodeName(soft).constData());
            kst::SaveGuard guard(soft, ref.file());
            QVERIFY(guard.isReady());
            QVERIFY(filebytes::write(target, QByteArray("ruined")));
            guard.restore();
        }
        QVERIFY(QFileInfo(soft).isSymLink());
        QCOMPARE(filebytes::read(target), original);
        QCOMPARE(filebytes::read(hard), original);
        struct stat a, b;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &a) == 0);
        QVERIFY(::stat(QFile::encodeName(hard).constData(), &b) == 0);
        QCOMPARE(a.st_ino, b.st_ino);
        // Saving through the link works and keeps it a link.
        ID3TagFileRef ref(soft);
        ref.setTitle(QStringLiteral("via link"));
        QVERIFY(ref.save());
        QVERIFY(QFileInfo(soft).isSymLink());
        ref.open(hard);
        QCOMPARE(ref.title(), QStringLiteral("via link"));
        const QStringList leftovers = QDir(m_dir.path()).entryList({QStringLiteral(".sonnary-*")}, QDir::Files | QDir::Hidden);
        QVERIFY(leftovers.isEmpty());
    }


    // A save replaces the file by a rename where that keeps everything the file had, and
    // writes in place (after a journaled backup) where it would not. Either way the file ends
    // up saved, with its permissions, owner and extended attributes, and nothing is left over.
    void replaceOrInPlace_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("plain file: replaced") << QStringLiteral("plain") << false;
        QTest::newRow("hard link: in place") << QStringLiteral("hard link") << true;
        QTest::newRow("closed folder: in place") << QStringLiteral("closed folder") << true;
        QTest::newRow("other owner: replaced, owner kept") << QStringLiteral("other owner") << false;
        QTest::newRow("extended attribute: replaced, kept") << QStringLiteral("xattr") << false;
        QTest::newRow("name of 255 bytes") << QStringLiteral("long name") << false;
        QTest::newRow("symbolic link: target replaced") << QStringLiteral("symlink") << false;
        QTest::newRow("folder with a default ACL: replaced, no ACL added")
            << QStringLiteral("default acl") << false;
    }
    void replaceOrInPlace()
    {
        QFETCH(QString, setup);
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path() + QStringLiteral("/music");
        QVERIFY(QDir().mkpath(folder));
        QString name = QStringLiteral("song.flac");
        if (setup == QLatin1String("long name"))
            name = QString(250, QLatin1Char('n')) + QStringLiteral(".flac");
        const QString path = testsupport::copyFixture(QStringLiteral("sample.flac"), folder, name);
        QVERIFY(!path.isEmpty());
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QString savePath = path;
        const QString link = dir.path() + QStringLiteral("/link.flac");
        if (setup == QLatin1String("hard link"))
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
        if (setup == QLatin1String("symlink")) {
            QVERIFY(QFile::link(path, link));
            savePath = link;
        }
        if (setup == QLatin1String("other owner")) {
            if (::geteuid() != 0)
                QSKIP("only root can give a file another owner");
            QVERIFY(::chown(QFile::encodeName(path).constData(), 4321, 4322) == 0);
        }
        if (setup == QLatin1String("xattr")
            && ::setxattr(QFile::encodeName(path).constData(), "user.sonnary.test", "kept", 4, 0) != 0)
            QSKIP("the file system keeps no user extended attributes");
        if (setup == QLatin1String("closed folder"))
            QVERIFY(setFolderClosed(folder, true));
        if (setup == QLatin1String("default acl")) {
            // New files in the folder get an ACL granting another user access; the file has
            // none, and its copy must not get one. (Linux's binary ACL form: a version, then
            // tag, permissions, id: owner rwx, user 65534 rwx, group r-x, mask rwx, others r-x.)
            QByteArray acl;
            auto put = [&acl](quint32 v, int bytes) {
                for (int i = 0; i < bytes; ++i)
                    acl.append(char((v >> (8 * i)) & 0xff));
            };
            put(2, 4);
            static const quint32 entries[][3] = {
                {0x01, 7, 0xffffffff}, {0x02, 7, 65534}, {0x04, 5, 0xffffffff}, {0x10, 7, 0xffffffff}, {0x20, 5, 0xffffffff}};
            for (const auto &entry : entries) {
                put(entry[0], 2);
                put(entry[1], 2);
                put(entry[2], 4);
            }
            if (::setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_default", acl.constData(),
                           size_t(acl.size()), 0) != 0)
                QSKIP("the file system keeps no ACLs");
        }
        const struct stat before = statOf(path);

        ID3TagFileRef ref(savePath);
        QVERIFY(ref.isOpen());
        // Longer than the padding: TagLib rewrites the whole file.
        ref.setTitle(QStringLiteral("saved ") + QString(9000, QLatin1Char('t')));
        const bool saved = ref.save();
        if (setup == QLatin1String("closed folder"))
            QVERIFY(setFolderClosed(folder, false));
        QVERIFY2(saved, qPrintable(ref.saveProblem()));
        ref.close();

        const struct stat after = statOf(path);
        QCOMPARE(after.st_ino == before.st_ino, inPlace);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QVERIFY(after.st_size > before.st_size);
        ID3TagFileRef check(path);
        QVERIFY(check.title().startsWith(QLatin1String("saved ")));
        if (setup == QLatin1String("hard link")) {
            QCOMPARE(statOf(link).st_ino, after.st_ino);
            QCOMPARE(statOf(link).st_nlink, nlink_t(2));
        }
        if (setup == QLatin1String("symlink"))
            QVERIFY(QFileInfo(link).isSymLink());
        if (setup == QLatin1String("default acl")) {
            char value[256];
            QCOMPARE(::getxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", value, sizeof value),
                     ssize_t(-1));
        }
        if (setup == QLatin1String("xattr")) {
            char value[16] = {};
            QCOMPARE(::getxattr(QFile::encodeName(path).constData(), "user.sonnary.test", value, sizeof value), ssize_t(4));
            QCOMPARE(QByteArray(value), QByteArray("kept"));
        }
        QCOMPARE(hiddenFiles(folder), QStringList());
        QCOMPARE(QDir(kst::SaveJournal::folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A file whose whole name is its suffix (".flac") is saved through a copy that has the same
    // suffix, so that the copy is read, and checked, as the same kind of file.
    void nameThatIsOnlyASuffix()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = testsupport::copyFixture(QStringLiteral("sample.flac"), dir.path(), QStringLiteral(".flac"));
        QVERIFY(!path.isEmpty());
        ID3TagFileRef ref(path);
        QVERIFY(ref.isOpen());
        ref.setTitle(QStringLiteral("saved"));
        ref.setComposer(QStringLiteral("composer"));
        QVERIFY2(ref.save(), qPrintable(ref.saveProblem()));
        ref.close();
        ID3TagFileRef check(path);
        QCOMPARE(check.title(), QStringLiteral("saved"));
        QCOMPARE(check.composer(), QStringLiteral("composer"));
        QCOMPARE(hiddenFiles(dir.path()), QStringList{QStringLiteral(".flac")});
    }

    // A save that does not pass the check leaves the file as it was, whichever way it writes.
    void refusedSaveLeavesFile_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("replaced") << false;
        QTest::newRow("in place") << true;
    }
    void refusedSaveLeavesFile()
    {
        QFETCH(bool, hardLink);
        const QString path = copy(QStringLiteral("sample.ogg"));
        const QString link = path + QStringLiteral(".link");
        if (hardLink)
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
        const QByteArray original = filebytes::read(path);
        const struct stat before = statOf(path);
        {
            TagLib::FileRef ref(QFile::encodeName(path).constData());
            kst::SaveGuard guard(path, ref.file());
            QVERIFY(guard.isReady());
            QCOMPARE(guard.inPlace(), hardLink);
            guard.setGrowthAllowance(1 << 20);
            QVERIFY(filebytes::write(guard.writePath(), original.left(original.size() / 2)));
            QVERIFY(!guard.commit([](const QString &) { return QString(); }));
            QVERIFY(!guard.problem().isEmpty());
        }
        QCOMPARE(filebytes::read(path), original);
        QCOMPARE(statOf(path).st_ino, before.st_ino);
        QVERIFY(hiddenFiles(m_dir.path()).isEmpty());
        QCOMPARE(QDir(kst::SaveJournal::folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        if (hardLink)
            QFile::remove(link);
    }

    // Saves in a batch are not in place before the commit; then all are. A file changed by
    // someone else meanwhile is not overwritten. Small and larger batches (the larger ones
    // sync on several threads at once).
    void batchCommit_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("three files") << 0;
        QTest::newRow("twelve files") << 9;
    }
    void batchCommit()
    {
        QFETCH(int, extra);
        const QString a = copy(QStringLiteral("sample.mp3"));
        const QString b = copy(QStringLiteral("sample.m4a"));
        const QString c = copy(QStringLiteral("sample.ogg"));
        QStringList more;
        for (int i = 0; i < extra; ++i)
            more << copy(QStringLiteral("sample.flac"));
        const QByteArray bBefore = filebytes::read(b);
        kst::SaveBatch batch;
        ID3TagFileRef ref;
        ref.setSaveBatch(&batch);
        for (const QString &path : QStringList{a, b} + more + QStringList{c}) {
            ref.open(path);
            ref.setTitle(QStringLiteral("batched"));
            QVERIFY2(ref.save(), qPrintable(ref.saveProblem()));
            ref.close();
        }
        QCOMPARE(batch.size(), 3 + extra);
        QVERIFY(batch.contains(a));
        QVERIFY(!batch.contains(a + QStringLiteral("x")));
        QCOMPARE(filebytes::read(b), bBefore);
        // Someone else writes c meanwhile.
        QByteArray other = filebytes::read(c);
        QVERIFY(filebytes::write(c, other));
        ::utimensat(AT_FDCWD, QFile::encodeName(c).constData(), nullptr, 0);
        struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(c).constData(), times, 0) == 0);
        const QStringList problems = batch.commit();
        QCOMPARE(problems.size(), 3 + extra);
        for (int i = 0; i < 2 + extra; ++i)
            QVERIFY2(problems.at(i).isEmpty(), qPrintable(problems.at(i)));
        QVERIFY(problems.last().contains(QLatin1String("changed on disk")));
        QCOMPARE(batch.size(), 0);
        ref.setSaveBatch(nullptr);
        for (const QString &path : QStringList{a, b} + more) {
            ref.open(path);
            QCOMPARE(ref.title(), QStringLiteral("batched"));
        }
        ref.open(c);
        QVERIFY(ref.title() != QLatin1String("batched"));
        ref.close();
        QVERIFY(hiddenFiles(m_dir.path()).isEmpty());
    }

    // A recovery run while saves are in progress (another process starting) leaves their
    // backups and temporaries alone: their records are locked.
    // Another program writes the file after it was opened (parsed): before the save (the tags
    // in memory are the older file's, so writing them would undo the other change) or while
    // the save waits in its batch. The save is refused and the other program's change stays,
    // also when that program writes in place and sets the old modification time back.
    void fileChangedAfterOpenIsNotOverwritten_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("writer");
        QTest::addColumn<bool>("batched");
        QTest::addColumn<bool>("afterStaging");
        const char *const writers[] = {"replaced", "written in place", "written in place, time kept"};
        for (const QString &fixture : {QStringLiteral("sample.mp3"), QStringLiteral("sample.flac")}) {
            for (int writer = 0; writer < 3; ++writer) {
                for (int when = 0; when < 3; ++when) {
                    const bool batched = when > 0;
                    const bool afterStaging = when == 2;
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2%3")
                                                 .arg(fixture, QLatin1String(writers[writer]),
                                                      afterStaging ? QStringLiteral(", staged")
                                                      : batched    ? QStringLiteral(", batched")
                                                                   : QString())))
                        << fixture << writer << batched << afterStaging;
                }
            }
        }
    }

    void fileChangedAfterOpenIsNotOverwritten()
    {
        QFETCH(QString, fixture);
        QFETCH(int, writer);
        QFETCH(bool, batched);
        QFETCH(bool, afterStaging);
        // The other change keeps every size and offset: "Other" takes the place of "First".
        const QString path = copy(fixture);
        const QString scratch = copy(fixture);
        for (const QString &file : {path, scratch}) {
            ID3TagFileRef first(file);
            first.setArtist(QStringLiteral("First"));
            QVERIFY2(first.save(), qPrintable(first.saveProblem()));
        }
        kst::SaveBatch batch;
        ID3TagFileRef mine;
        if (batched)
            mine.setSaveBatch(&batch);
        mine.open(path);
        QVERIFY(mine.isOpen());

        const auto otherWrites = [&] {
            // The other program: a save of its own, then (for the in-place writers) the new
            // bytes copied into the same file, and perhaps its old modification time put back.
            const struct stat before = statOf(path);
            ID3TagFileRef other(writer == 0 ? path : scratch);
            other.setArtist(QStringLiteral("Other"));
            QVERIFY2(other.save(), qPrintable(other.saveProblem()));
            other.close();
            if (writer == 0)
                return;
            QVERIFY(filebytes::write(path, filebytes::read(scratch)));
            if (writer == 2) {
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
                QCOMPARE(statOf(path).st_size, before.st_size);
            }
        };

        mine.setTitle(QStringLiteral("Mine"));
        if (!afterStaging)
            otherWrites();
        bool saved = mine.save();
        if (afterStaging) {
            QVERIFY2(saved, qPrintable(mine.saveProblem()));
            otherWrites();
        }
        const QByteArray theirs = filebytes::read(path);
        QString problem = mine.saveProblem();
        if (saved && batched) {
            problem = batch.commit().value(0);
            saved = problem.isEmpty();
        }
        mine.close();
        QVERIFY(!saved);
        QVERIFY2(problem.contains(QLatin1String("changed on disk")), qPrintable(problem));
        QCOMPARE(filebytes::read(path), theirs);
        QVERIFY(hiddenFiles(m_dir.path()).isEmpty());
    }

    void recoveryLeavesLiveSavesAlone()
    {
        const QString path = copy(QStringLiteral("sample.ogg"));
        const QString link = path + QStringLiteral(".link");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
        const QByteArray original = filebytes::read(path);
        const QString other = copy(QStringLiteral("sample.mp3"));
        kst::SaveBatch batch;
        ID3TagFileRef ref(other);
        ref.setSaveBatch(&batch);
        ref.setTitle(QStringLiteral("staged"));
        QVERIFY(ref.save());
        ref.close();
        {
            TagLib::FileRef file(QFile::encodeName(path).constData());
            kst::SaveGuard guard(path, file.file());
            QVERIFY(guard.isReady());
            QVERIFY(guard.inPlace());
            // Halfway through the write.
            QVERIFY(filebytes::write(path, original.left(100)));
            const kst::SaveJournal::Report report = kst::SaveJournal::recover();
            QVERIFY(report.isEmpty());
            QCOMPARE(filebytes::read(path).size(), 100);
            QCOMPARE(hiddenFiles(m_dir.path()).size(), 1); // the staged temporary
            guard.restore();
        }
        QCOMPARE(filebytes::read(path), original);
        QCOMPARE(batch.commit(), QStringList{QString()});
        QCOMPARE(ID3TagFileRef(other).title(), QStringLiteral("staged"));
        QVERIFY(hiddenFiles(m_dir.path()).isEmpty());
        QCOMPARE(QDir(kst::SaveJournal::folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QFile::remove(link);
    }

    // A batch dropped without a commit leaves every file as it was.
    void batchDropped()
    {
        const QString a = copy(QStringLiteral("sample.flac"));
        const QByteArray before = filebytes::read(a);
        {
            kst::SaveBatch batch;
            ID3TagFileRef ref(a);
            ref.setSaveBatch(&batch);
            ref.setTitle(QStringLiteral("never"));
            QVERIFY(ref.save());
            ref.close();
        }
        QCOMPARE(filebytes::read(a), before);
        QVERIFY(hiddenFiles(m_dir.path()).isEmpty());
        QCOMPARE(QDir(kst::SaveJournal::folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An ID3v2.3 save keeps the ID3v2.4 text frames v2.3 lacks, as TXXX frames that read back
    // as the same properties; the frames v2.3 has stay as they are.
    void v23SaveKeepsV24TextFrames()
    {
        const QString path = copy(QStringLiteral("sample.mp3"));
        {
            TagLib::MPEG::File file(QFile::encodeName(path).constData());
            TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
            for (const char *id : {"TMOO", "TPRO", "TSST", "TSOA"}) {
                auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
                frame->setText(TagLib::String(std::string("value of ") + id + " \xc3\xa4", TagLib::String::UTF8));
                tag->addFrame(frame);
            }
            QVERIFY(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
        }
        kst::Preferences::getSingleton()->id3v2Version = 3;
        ID3TagFileRef ref(path);
        ref.setTitle(QStringLiteral("in v2.3"));
        QVERIFY2(ref.save(), qPrintable(ref.saveProblem()));
        ref.close();

        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        TagLib::ID3v2::Tag *tag = file.ID3v2Tag();
        QVERIFY(tag);
        QCOMPARE(int(tag->header()->majorVersion()), 3);
        QVERIFY(tag->frameList("TMOO").isEmpty());
        const TagLib::PropertyMap properties = file.properties();
        static const char *const kept[][2] = {
            {"MOOD", "TMOO"}, {"PRODUCEDNOTICE", "TPRO"}, {"DISCSUBTITLE", "TSST"}, {"ALBUMSORT", "TSOA"}};
        for (const auto &entry : kept) {
            QVERIFY2(properties.contains(entry[0]), entry[0]);
            QCOMPARE(kst::toQString(properties[entry[0]].front()),
                     QStringLiteral("value of %1 ä").arg(QLatin1String(entry[1])));
        }
        QVERIFY(TagLib::ID3v2::UserTextIdentificationFrame::find(tag, "MOOD"));
        QCOMPARE(kst::toQString(tag->title()), QStringLiteral("in v2.3"));
    }

    void inconsistentStructure_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("damage");
        // Each row names one way a size in the file can lie; the test applies it below.
        QTest::newRow("mp3 APE tag larger than the file") << QStringLiteral("sample.mp3") << QByteArray("ape-footer");
        QTest::newRow("m4a udta beyond moov") << QStringLiteral("sample.m4a") << QByteArray("udta-size");
        QTest::newRow("m4a stco count beyond atom") << QStringLiteral("sample.m4a") << QByteArray("stco-count");
        QTest::newRow("ogg cut inside a page") << QStringLiteral("sample.ogg") << QByteArray("truncate");
        QTest::newRow("wav chunk beyond the end") << QStringLiteral("sample.wav") << QByteArray("data-size");
        QTest::newRow("aiff chunk beyond the end") << QStringLiteral("sample.aiff") << QByteArray("ssnd-size");
        QTest::newRow("flac block beyond the end") << QStringLiteral("sample.flac") << QByteArray("block-size");
        QTest::newRow("asf header beyond the end") << QStringLiteral("sample.wma") << QByteArray("header-size");
        QTest::newRow("ape APE tag larger than the file") << QStringLiteral("sample.ape") << QByteArray("ape-footer");
    }

    // A file whose sizes do not add up is never saved: either TagLib refuses it or the guard
    // does, and the bytes stay as they were.
    void inconsistentStructure()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, damage);
        const QString path = copy(fixture);
        QByteArray bytes = filebytes::read(path);
        if (damage == "ape-footer") {
            QByteArray footer("APETAGEX");
            footer += QByteArray(24, '\0');
            putLE32(footer, 8, 2000);
            putLE32(footer, 12, quint32(bytes.size() * 4));
            bytes += footer;
        } else if (damage == "udta-size") {
            const int at = bytes.indexOf("udta") - 4;
            putBE32(bytes, at, 100000);
        } else if (damage == "stco-count") {
            const int at = bytes.indexOf("stco") + 8;
            putBE32(bytes, at, 100000);
        } else if (damage == "truncate") {
            bytes.chop(7);
        } else if (damage == "data-size") {
            putLE32(bytes, bytes.indexOf("data") + 4, quint32(bytes.size() * 2));
        } else if (damage == "ssnd-size") {
            putBE32(bytes, bytes.indexOf("SSND") + 4, quint32(bytes.size() * 2));
        } else if (damage == "block-size") {
            // The last metadata block, usually padding, claims more bytes than there are.
            const int last = bytes.indexOf("fLaC") + 4 + 4 + 34;
            bytes[last + 1] = char(0x7f);
        } else if (damage == "header-size") {
            putLE32(bytes, 16, quint32(bytes.size() * 3));
        }
        QVERIFY(filebytes::write(path, bytes));
        ID3TagFileRef ref(path);
        ref.setTitle(QStringLiteral("should not land"));
        ref.setAlbumArtist(QStringLiteral("nor this"));
        QVERIFY(!ref.save());
        // Where TagLib accepts the file, it is the structure walk that refuses it: TagLib
        // would append the tag inside a chunk or atom that claims more than the file holds.
        if (ref.isOpen())
            QVERIFY2(ref.saveProblem().startsWith(QLatin1String("inconsistent")), qPrintable(ref.saveProblem()));
        ref.close();
        QCOMPARE(filebytes::read(path), bytes);
        const QStringList leftovers = QDir(m_dir.path()).entryList({QStringLiteral(".sonnary-*")}, QDir::Files | QDir::Hidden);
        QVERIFY(leftovers.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSaveGuard)
#include "tst_saveguard.moc"
