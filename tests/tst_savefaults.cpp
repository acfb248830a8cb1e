/*
 * Runs the tags command under a kill shim that crashes it at its n-th write, for n = 1, 2, … until
 * one run finishes, and after each kill checks the file's audio and tags before and after journal
 * recovery. stateOf takes a snapshot of audio digest, length, sample rate, title and comment,
 * which is compared against the one taken before the first run. The child and this process share
 * one journal folder through XDG_DATA_HOME, so SaveJournal::recover() here acts on the child's
 * records. A second test gets an in-place save killed with the file half written, then checks that
 * the next start of the command puts it back, and that recovery refuses a file replaced since the
 * backup.
 */
#include "filebytes.h"
#include "tags/audiopayload.h"
#include "tags/id3tagfileref.h"
#include "tags/savejournal.h"
#include "testsupport.h"
#include "ui/saverecoverynotice.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <sys/stat.h>
#include <unistd.h>

using kst::AudioPayload;
using kst::ID3TagFileRef;
using kst::SaveJournal;

namespace {

const QString newTitle = QStringLiteral("after the save");
// Larger than the padding of every fixture: TagLib has to move the audio.
const QString newComment = QString(12000, QLatin1Char('c'));

// Snapshot of one file; the defaults (false, empty, -1) stay when stateOf cannot parse the file,
// so such a file fails the "opens" and payload checks.
struct FileState
{
    bool opens = false;
    QByteArray payload;
    int lengthMs = -1;
    int sampleRate = -1;
    QString title;
    QString comment;
};

// The TagLib FileRef lives in its own scope and is destroyed before ID3TagFileRef opens the same
// path, so the two never hold the file at once.
FileState stateOf(const QString &path)
{
    FileState s;
    {
        TagLib::FileRef ref(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        // An unparsable file or one without audio properties returns the default state.
        if (ref.isNull() || !ref.file()->isValid() || !ref.audioProperties())
            return s;
        const AudioPayload payload = AudioPayload::scan(ref.file(), path);
        // Only a Consistent scan has a digest worth comparing; any other status returns with an
        // empty payload.
        if (payload.status() != AudioPayload::Consistent)
            return s;
        s.payload = payload.digest();
        s.lengthMs = ref.audioProperties()->lengthInMilliseconds();
        s.sampleRate = ref.audioProperties()->sampleRate();
    }
    ID3TagFileRef ref(path);
    s.opens = ref.isOpen();
    s.title = ref.title();
    s.comment = ref.comment();
    return s;
}

// Any dot-named file in the folder counts as a leftover of the save.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression(QStringLiteral("^\\.")));
}

} // namespace

class TestSaveFaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // XDG_DATA_HOME for the child; journalFolder() lies under it.
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }

    // Runs sonnary-tags with the kill shim; true when it was killed.
    bool runTags(const QStringList &arguments, long killAt, int *exitCode = nullptr, QByteArray *errors = nullptr)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        // A killAt of 0 or less runs the command without the shim, as a plain start.
        if (killAt > 0) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SONNARY_KILLSHIM));
            env.insert(QStringLiteral("SONNARY_KILL_AT"), QString::number(killAt));
        }
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(SONNARY_TAGS_COMMAND), arguments);
        // A timeout of 60 seconds also returns false, leaving exitCode and errors untouched.
        if (!child.waitForFinished(60000))
            return false;
        if (exitCode)
            *exitCode = child.exitCode();
        if (errors)
            *errors = child.readAllStandardError();
        // Only a crash counts as killed; a normal exit, even with a nonzero code, returns false.
        return child.exitStatus() == QProcess::CrashExit;
    }

    QString journalFolder() const { return dataHome() + QStringLiteral("/Sonnary/journal"); }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
        // Must come before any recover() call, so recovery in this process reads the same journal
        // the child writes.
        SaveJournal::setFolder(journalFolder());
    }

    // Four formats, each saved by rename and in place, plus an ID3v2.3 MP3 row: nine rows.
    void killAtEveryWrite_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<QString>("id3v2");
        for (const char *name : {"sample.mp3", "sample.flac", "sample.m4a", "sample.ogg"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 replaced").arg(QLatin1String(name))))
                << QString::fromLatin1(name) << false << QStringLiteral("4");
            QTest::newRow(qPrintable(QStringLiteral("%1 in place (hard link)").arg(QLatin1String(name))))
                << QString::fromLatin1(name) << true << QStringLiteral("4");
        }
        QTest::newRow("sample.mp3 replaced, ID3v2.3") << QStringLiteral("sample.mp3") << false << QStringLiteral("3");
    }

    // A save killed at any of its writes leaves the file whole: its audio, and either its old
    // tags or its new ones. A file saved by a rename is whole at once; one written in place
    // (several hard links) is whole again after the next start's recovery. The recovery
    // leaves no hidden file and no journal record behind.
    void killAtEveryWrite()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, hardLink);
        QFETCH(QString, id3v2);
        // One folder per row, keyed on the row's tag, so that rows share no files and no leftover
        // checks.
        const QString folder = m_dir.path() + QStringLiteral("/music-") + QString::number(qHash(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        // The copy keeps the suffix from the first dot, e.g. "sample.flac" becomes "song.flac".
        const QString path = testsupport::copyFixture(fixture, folder, QStringLiteral("song") + fixture.mid(fixture.indexOf(QLatin1Char('.'))));
        QVERIFY(!path.isEmpty());
        if (hardLink) {
            // A second name in m_dir, outside the folder, gives the file two links, which makes
            // the save write in place, and stays out of hiddenFiles(folder).
            const QString link = m_dir.path() + QStringLiteral("/link-") + QFileInfo(folder).fileName();
            QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
        }
        const QByteArray originalBytes = filebytes::read(path);
        const FileState old = stateOf(path);
        QVERIFY(old.opens);
        QVERIFY(!old.payload.isEmpty());
        const QStringList arguments = {QStringLiteral("write"), QStringLiteral("--id3v2"), id3v2,
                                       QStringLiteral("--set"), QStringLiteral("title=") + newTitle,
                                       QStringLiteral("--set"), QStringLiteral("comment=") + newComment, path};

        // Audio, length and sample rate must be unchanged, and the tags all old or all new: a new
        // title with the old comment fails.
        auto whole = [&](const char *when, long n) {
            const FileState now = stateOf(path);
            const QByteArray where = QByteArray(when) + " the kill at write " + QByteArray::number(qlonglong(n));
            QVERIFY2(now.opens, where.constData());
            QVERIFY2(now.payload == old.payload, where.constData());
            QVERIFY2(now.lengthMs == old.lengthMs && now.sampleRate == old.sampleRate, where.constData());
            const bool oldTags = now.title == old.title && now.comment == old.comment;
            const bool newTags = now.title == newTitle && now.comment == newComment;
            QVERIFY2(oldTags || newTags, (where + ": title " + now.title.left(40).toUtf8()).constData());
        };

        // n is the write the shim kills at; the first run that is not killed has finished in fewer
        // than n writes and ends the loop.
        long n = 1;
        int kills = 0;
        for (; n < 2000; ++n) {
            // Back to the original bytes, in place so that a hard link stays one.
            QVERIFY(filebytes::write(path, originalBytes));
            int exitCode = -1;
            const bool killed = runTags(arguments, n, &exitCode);
            if (!killed) {
                QCOMPARE(exitCode, 0);
                const FileState now = stateOf(path);
                QCOMPARE(now.title, newTitle);
                QCOMPARE(now.comment, newComment);
                QCOMPARE(now.payload, old.payload);
                break;
            }
            ++kills;
            // An in-place file may be half written until recovery, so only replaced files are
            // checked before it.
            if (!hardLink)
                whole("after", n);
            const SaveJournal::Report report = SaveJournal::recover();
            QVERIFY2(report.failed.isEmpty(), qPrintable(report.failures.join(QLatin1Char('\n'))));
            whole("after the recovery of", n);
            QVERIFY2(hiddenFiles(folder).isEmpty(), qPrintable(hiddenFiles(folder).join(QLatin1Char(' '))));
            QCOMPARE(QDir(journalFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        // Reaching 2000 means every run was killed and no save ever completed.
        QVERIFY(n < 2000);
        qInfo("%d kills, the run completes at write %ld", kills, n);
        // The run went through the copy, the tag writes, the sync and the rename (or the
        // backup and the in-place writes): many places to be killed at.
        QVERIFY2(kills >= 8, qPrintable(QString::number(kills)));
        QVERIFY(hiddenFiles(folder).isEmpty());
    }

    // The next start of sonnary-tags puts back a file whose in-place save was killed halfway,
    // says so, and the program's message names the file.
    void nextStartRecovers()
    {
        const QString folder = m_dir.path() + QStringLiteral("/next-start");
        QVERIFY(QDir().mkpath(folder));
        const QString path = testsupport::copyFixture(QStringLiteral("sample.flac"), folder, QStringLiteral("song.flac"));
        // The second name in the same folder makes the save write in place, after a journaled
        // backup.
        const QString link = folder + QStringLiteral("/second-name.flac");
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);
        const QByteArray original = filebytes::read(path);
        const QStringList arguments = {QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("comment=") + newComment, path};
        // A kill after the backup, once TagLib has written into the file.
        bool damaged = false;
        // Stops at the first kill that leaves both changed bytes and a journal record; a run that
        // completes breaks out with damaged still false.
        for (long n = 1; n < 200 && !damaged; ++n) {
            QVERIFY(filebytes::write(path, original));
            if (!runTags(arguments, n))
                break;
            damaged = filebytes::read(path) != original
                && !QDir(journalFolder()).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty();
        }
        QVERIFY2(damaged, "no kill left the file written halfway");
        int exitCode = -1;
        QByteArray errors;
        // Killing at write 0 starts the command without the shim; its startup recovery should
        // restore the file and report "put back" on stderr.
        QVERIFY(!runTags({QStringLiteral("read"), path}, 0, &exitCode, &errors));
        QCOMPARE(exitCode, 0);
        QVERIFY2(errors.contains("put back"), errors.constData());
        QCOMPARE(filebytes::read(path), original);
        // Both names share one inode, so equal bytes through the link show the restore wrote into
        // the same file.
        QCOMPARE(filebytes::read(link), original);
        QCOMPARE(QDir(journalFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // A file replaced by another one after the killed save is not overwritten with the
        // backup: recovery says so and keeps the backup.
        damaged = false;
        // Same search again, to get a second half-written file with a live journal record.
        for (long n = 1; n < 200 && !damaged; ++n) {
            QVERIFY(filebytes::write(path, original));
            if (!runTags(arguments, n))
                break;
            damaged = filebytes::read(path) != original
                && !QDir(journalFolder()).entryList({QStringLiteral("*.journal")}, QDir::Files).isEmpty();
        }
        QVERIFY(damaged);
        const QString replacement = folder + QStringLiteral("/replacement.flac");
        QVERIFY(QFile::copy(testsupport::fixturePath(QStringLiteral("sample.flac")), replacement));
        // The rename gives the path a new inode, which recovery must see as a file replaced since
        // its backup.
        QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()) == 0);
        const QByteArray theirs = filebytes::read(path);
        // Recovery here lists the path as failed, leaves the replacement as it is and keeps
        // exactly one backup.
        SaveJournal::Report refused = SaveJournal::recover();
        QCOMPARE(refused.failed, QStringList{path});
        QVERIFY2(refused.failures.value(0).contains(QLatin1String("replaced since")), qPrintable(refused.failures.value(0)));
        QCOMPARE(filebytes::read(path), theirs);
        QCOMPARE(QDir(journalFolder()).entryList({QStringLiteral("*.backup")}, QDir::Files).size(), 1);
        QVERIFY(SaveRecoveryNotice::message(refused).contains(path));
        // Cleared by hand here, as a user would after looking at the backup.
        QDir(journalFolder()).removeRecursively();

        // A hand-built report with one restored path; the notice must name it, while an empty
        // report gives no message.
        SaveJournal::Report report;
        report.restored.append(path);
        const QString message = SaveRecoveryNotice::message(report);
        QVERIFY(message.contains(path));
        QVERIFY(SaveRecoveryNotice::message(SaveJournal::Report()).isEmpty());
    }
};

QTEST_MAIN(TestSaveFaults)
#include "tst_savefaults.moc"
