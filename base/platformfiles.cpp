#include "base/platformfiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace platformfiles {

bool showFileInFolder(const char *utf8Path)
{
    const QString path = QString::fromUtf8(utf8Path);
    const QUrl url = QUrl::fromLocalFile(path);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{url.toString()} << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool moveToTrash(const char *utf8Path)
{
    const QString path = QString::fromUtf8(utf8Path);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return false;
    // Qt puts the home trash under the data folder; when that folder is missing it falls back
    // to a relative path and "trashes" into the working directory. Make sure it exists.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    // Success means the item left its place and now sits in a trash "files" folder.
    const QFileInfo trashed(inTrash);
    return !QFileInfo::exists(path) && trashed.isAbsolute() && trashed.exists()
        && trashed.absolutePath().endsWith(QLatin1String("/files"))
        && trashed.absolutePath().contains(QLatin1String("Trash"));
}

} // namespace platformfiles
