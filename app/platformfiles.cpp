/*
 * Shows a path in the file manager and moves paths to the trash, both taking UTF-8 C strings.
 * Showing asks the desktop's FileManager1 service over the session bus to select the item, and
 * opens the folder instead when that gives no normal reply.
 */
#include "app/platformfiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace platformfiles {

void showFileInFolder(const char *utf8Path)
{
    const QString path = QString::fromUtf8(utf8Path);
    const QUrl url = QUrl::fromLocalFile(path);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{url.toString()} << QString();
        // Waits up to 3 seconds; an error reply or a timeout falls through to opening the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    const QFileInfo info(path);
    // A folder opens itself; anything else opens its parent.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool moveToTrash(const char *utf8Path)
{
    const QString path = QString::fromUtf8(utf8Path);
    // A dangling link fails exists() yet can still be trashed, so it passes this check.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return false;
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    // Success means the item left its place and now exists in the trash.
    return !QFileInfo::exists(path) && !inTrash.isEmpty() && QFileInfo::exists(inTrash);
}

} // namespace platformfiles
