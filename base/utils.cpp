#include "base/utils.h"

#include "base/platformfiles.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace utils {

const char *const kWebSiteBaseUrl = "https://www.kestrane.com";

namespace {

// The folder for the user's alone: it holds file paths, covers and the log. Made 0700 when
// missing (its parents as usual); one of ours left more open by an earlier version is closed.
QString ensurePrivatePath(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::mkdir(name.constData(), 0700);
    } else if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        ::chmod(name.constData(), st.st_mode & 0700);
    }
    return path;
}

} // namespace

QString AppWritableDir()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Sonnary");
    // With parents: on a fresh account ~/.local/share may not exist yet.
    return ensurePrivatePath(path);
}

QString getLogPath()
{
    return ensurePrivatePath(AppWritableDir() + QStringLiteral("/log"));
}

QString getMusicFileRecordsPath()
{
    return AppWritableDir() + QStringLiteral("/musicfilerecords.dat");
}

QString getSaveCoverLocalPath()
{
    return ensurePrivatePath(AppWritableDir() + QStringLiteral("/covers"));
}

QString getLocalCoverFileName(const QString &filePath)
{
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
    if (settings.value(QStringLiteral("firstLaunch"), false).toBool())
        return;
    // The flag goes first, so a browser that fails never brings the page back.
    settings.setValue(QStringLiteral("firstLaunch"), true);
    settings.sync();
    QTimer::singleShot(1000, [] {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebSiteBaseUrl) + QStringLiteral("/thankyou/install-sonnary-for-mac")));
    });
}

} // namespace utils
