/*
 * Builds the program's paths under the generic data folder, creating folders on demand, and wraps
 * a few desktop actions. Every path getter starts from AppWritableDir, so asking for any of them
 * also creates the base folder. Cover names hash the track path, so each track maps to one PNG.
 * The welcome page opens once per settings store, and the record update is handed to the tag
 * manager singleton.
 */
#include "app/utils.h"

#include "app/platformfiles.h"
#include "app/vlog.h"
#include "model/id3tagmanager.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace utils {

const char *const kWebSiteBaseUrl = "https://www.kestrane.com";

namespace {

// Creates the folder and any missing parents, then returns the path unchanged; an existing folder
// is left alone, and a failed creation is not reported.
QString ensurePath(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return path;
}

} // namespace

QString AppWritableDir()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sonnary");
    // With parents: on a fresh account ~/.local/share may not exist yet.
    return ensurePath(path);
}

QString getLogPath()
{
    return ensurePath(AppWritableDir() + QStringLiteral("/log"));
}

QString getMusicFileRecordsPath()
{
    // Only the folder is ensured here; the file itself is left to its writer.
    return AppWritableDir() + QStringLiteral("/musicfilerecords.dat");
}

QString getSaveCoverLocalPath()
{
    return ensurePath(AppWritableDir() + QStringLiteral("/covers"));
}

QString getLocalCoverFileName(const QString &filePath)
{
    // The 32-character hex digest of the path's local 8-bit bytes names the file, so the same path
    // always gives the same cover name, whatever the path's length.
    const QByteArray digest = QCryptographicHash::hash(filePath.toLocal8Bit(), QCryptographicHash::Md5).toHex();
    return getSaveCoverLocalPath() + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".png");
}

QString getMusicDefaultSavedPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + QStringLiteral("/Sonnary");
}

bool showFileInFolder(const QString &path)
{
    return platformfiles::showFileInFolder(path.toUtf8().constData());
}

bool moveToTrash(const QString &path)
{
    return platformfiles::moveToTrash(path.toUtf8().constData());
}

void openFirstLaunchUrl()
{
    QSettings settings;
    // A missing key reads as false, so a new settings store counts as a first launch.
    if (settings.value(QStringLiteral("firstLaunch"), false).toBool())
        return;
    // The flag goes first, so a browser that fails never brings the page back.
    settings.setValue(QStringLiteral("firstLaunch"), true);
    settings.sync();
    // The page opens one second later through the calling thread's event loop, which must be
    // running.
    QTimer::singleShot(1000, [] {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebSiteBaseUrl) + QStringLiteral("/thankyou/install-sonnary-for-mac")));
    });
}

void updateMusicFileRecords()
{
    VLOG_DEBUG() << "Begin updateMusicFileRecords!";
    ID3TagManager::instance()->updateMusicFileRecords();
}

} // namespace utils
