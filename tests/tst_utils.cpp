/*
 * Tests the program's utility and logging functions: the per-user data folders and their
 * owner-only permissions, log files and the shape of their lines, cover cache file names, the
 * first-launch web page and moving files to the trash. initTestCase sends every http, https and
 * file address the code asks the desktop to open to m_catcher, so no real browser or file manager
 * starts, and firstLaunchOpensPageOnce reads what it collected. Several tests first delete folders
 * under the writable data location, so the functions under test must create them again.
 */
#include "base/utils.h"
#include "base/vlog.h"
#include "testsupport.h"
#include "urlrecorder.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

class TestUtils : public QObject
{
    Q_OBJECT

private:
    // Collects each URL the code under test hands to the desktop; a test that reads it clears it
    // first, because the handlers stay installed for the whole run.
    testsupport::UrlRecorder m_catcher;

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The slot name "open" must match the recorder's slot, or the handler is never called.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
    }

    void placesOnDisk()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Deleting the folder before each query proves that the function creates what it returns;
        // after the second removal, getLogPath has to create the parent folder and the log folder
        // together.
        QDir(utils::AppWritableDir()).removeRecursively();
        QCOMPARE(utils::AppWritableDir(), data + QStringLiteral("/Sonnary"));
        QVERIFY(QFileInfo(data + QStringLiteral("/Sonnary")).isDir());
        QDir(utils::AppWritableDir()).removeRecursively();
        QCOMPARE(utils::getLogPath(), data + QStringLiteral("/Sonnary/log"));
        QVERIFY(QFileInfo(utils::getLogPath()).isDir());
        QCOMPARE(utils::getSaveCoverLocalPath(), data + QStringLiteral("/Sonnary/covers"));
        QVERIFY(QFileInfo(utils::getSaveCoverLocalPath()).isDir());
        QCOMPARE(utils::getMusicFileRecordsPath(), data + QStringLiteral("/Sonnary/musicfilerecords.dat"));
        // Only the records path is computed here; asking for it must not create the file.
        QVERIFY(!QFile::exists(utils::getMusicFileRecordsPath()));
        QCOMPARE(utils::getMusicDefaultSavedPath(),
                 QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + QStringLiteral("/Sonnary"));
    }

    // The data folder holds file paths, covers and the log: the user's alone, also when an
    // earlier version made it open to others.
    void dataFolderIsPrivate()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sonnary");
        QDir(data).removeRecursively();
        // Only the masked bits are compared, so comparing with owner requires every group and
        // other bit to be clear.
        const auto mode = [](const QString &path) { return QFileInfo(path).permissions() & QFile::Permissions(0x7077); };
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Called only to create the folders; the returned paths are not needed.
        utils::getLogPath();
        utils::getSaveCoverLocalPath();
        for (const QString &path : {data, data + QStringLiteral("/log"), data + QStringLiteral("/covers")})
            QCOMPARE(mode(path), owner);
        // Loosens the folder the way an earlier version left it; the next AppWritableDir call must
        // tighten it back to owner only.
        QVERIFY(QFile::setPermissions(data, owner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QCOMPARE(utils::AppWritableDir(), data);
        QCOMPARE(mode(data), owner);
    }

    void logFilesArePrivate()
    {
        // With the log folder emptied, the hand-made file below is the only one the logger can
        // find for today.
        QDir(utils::getLogPath()).removeRecursively();
        // A file of an earlier version, readable by all.
        const QString old = utils::getLogPath() + QLatin1Char('/') +
                            QDate::currentDate().toString(QStringLiteral("'app_'yyyy-MM-dd'.txt'"));
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        vlog::initLogger();
        vlog::info(QStringLiteral("private"));
        vlog::flush();
        // The logger keeps the existing file, appends to it (size above zero) and takes read
        // access away from group and others.
        QCOMPARE(QFileInfo(old).permissions() & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFileInfo(old).size() > 0);

        // Second case: with no file at all, the logger must create it again under the same name
        // and already owner-only.
        QVERIFY(QFile::remove(old));
        vlog::initLogger();
        vlog::info(QStringLiteral("new file"));
        vlog::flush();
        QVERIFY(QFileInfo::exists(old));
        QCOMPARE(QFileInfo(old).permissions() & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
    }

    void coverCacheNames()
    {
        const QString a = utils::getLocalCoverFileName(QStringLiteral("/music/Song.mp3"));
        QCOMPARE(a, utils::getLocalCoverFileName(QStringLiteral("/music/Song.mp3")));
        // Paths that differ only in case give different names, so the cache key is case-sensitive.
        QVERIFY(a != utils::getLocalCoverFileName(QStringLiteral("/music/song.mp3")));
        // MD5 of the UTF-8 path, as 32 lower-case hex digits.
        QCOMPARE(utils::getLocalCoverFileName(QStringLiteral("abc")),
                 utils::getSaveCoverLocalPath() + QStringLiteral("/900150983cd24fb0d6963f7d28e17f72.png"));
        // A non-ASCII path still yields a plain 32-digit hex name.
        const QString unicode = utils::getLocalCoverFileName(QStringLiteral("/m/曲.flac"));
        QVERIFY(QRegularExpression(QStringLiteral("/[0-9a-f]{32}\\.png$")).match(unicode).hasMatch());
    }

    void logLinesAreVerbatim()
    {
        vlog::initLogger();
        vlog::info(QStringLiteral("braces {} and %1 stay, 曲"));
        vlog::flush();
        // QtTest runs slots in declaration order, so this sees the folder logFilesArePrivate left,
        // which holds exactly one matching file.
        const QStringList files = QDir(utils::getLogPath()).entryList({QStringLiteral("app*.txt")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile f(utils::getLogPath() + QLatin1Char('/') + files.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // A line is a millisecond timestamp, the logger name, a number, the level and then the
        // message unchanged: braces and %1 are not treated as placeholders, and the non-ASCII
        // character survives UTF-8. MultilineOption lets ^ and $ match at each line.
        const QRegularExpression line(QStringLiteral(
            "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] \\[sonnary\\] \\[\\d+\\] \\[info\\] "
            "braces \\{\\} and %1 stay, 曲$"),
            QRegularExpression::MultilineOption);
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
    }

    void debugLinePrefix()
    {
        const QByteArray prefix = vlog::debugLinePrefix("void f(int)", 42);
        // The parentheses of the signature are escaped, because it must appear literally.
        QVERIFY(QRegularExpression(QStringLiteral(
                    "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\] \\[qDebug\\] \\[void f\\(int\\)\\] \\[line: 42\\]$"))
                    .match(QString::fromLatin1(prefix)).hasMatch());
    }

    void firstLaunchOpensPageOnce()
    {
        // Removing the key makes the next call count as a first launch.
        QSettings().remove(QStringLiteral("firstLaunch"));
        m_catcher.urls.clear();
        utils::openFirstLaunchUrl();
        QVERIFY(QSettings().value(QStringLiteral("firstLaunch")).toBool());
        // The flag is stored at once, but the page opens only on a timer, so right after the call
        // nothing has been recorded.
        QVERIFY(m_catcher.urls.isEmpty()); // not before the one-second timer
        // Polls for up to 3000 ms, well past the timer.
        QTRY_COMPARE_WITH_TIMEOUT(m_catcher.urls.size(), 1, 3000);
        QCOMPARE(m_catcher.urls.first().path(), QStringLiteral("/thankyou/install-sonnary-for-mac"));
        QCOMPARE(m_catcher.urls.first().scheme(), QStringLiteral("https"));
        utils::openFirstLaunchUrl();
        // The second call sees the flag set; waiting past the one-second timer shows it scheduled
        // nothing more.
        QTest::qWait(1300);
        QCOMPARE(m_catcher.urls.size(), 1);
    }

    void moveToTrash()
    {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/trash-test");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/gone.mp3");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        // Even with no data folder yet, the item goes to the trash under it, nowhere else.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        // Removing the whole data location makes moveToTrash create the trash folders itself.
        QDir(data).removeRecursively();
        QVERIFY(utils::moveToTrash(path));
        QVERIFY(!QFile::exists(path));
        QVERIFY(QFile::exists(data + QStringLiteral("/Trash/files/gone.mp3")));
        // The relative path checks that nothing was created under the working directory instead.
        QVERIFY(!QFileInfo::exists(QStringLiteral("files/gone.mp3")));
        QVERIFY(!utils::moveToTrash(path)); // nothing left to move
    }
};

QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
