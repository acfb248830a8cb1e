/*
 * Gives the tests an isolated settings identity and copies fixture files from the build-time
 * fixture directory into folders the tests can write to.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace testsupport {

void initTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrane Technology Limited. Tests"));
    QCoreApplication::setApplicationName(QStringLiteral("Sonnary Tests"));
}

QString fixturePath(const QString &name)
{
    return QStringLiteral(SONNARY_FIXTURES_DIR "/") + name;
}

QString copyFixture(const QString &name, const QString &dir, const QString &newName)
{
    const QString target = dir + QLatin1Char('/') + (newName.isEmpty() ? name : newName);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy refuses an existing target, so a copy left from an earlier run is removed first;
    // mkpath also covers a newName with subfolders.
    QFile::remove(target);
    if (!QFile::copy(fixturePath(name), target))
        return QString();
    // Owner read and write are set, so a read-only fixture still yields a copy the tests can save
    // into.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

QStringList audioFixtures()
{
    return {QStringLiteral("sample.mp3"),  QStringLiteral("sample.m4a"),  QStringLiteral("sample.m4r"),
            QStringLiteral("sample.flac"), QStringLiteral("sample.ogg"),  QStringLiteral("sample.wav"),
            QStringLiteral("sample.ape"),  QStringLiteral("sample.asf"),  QStringLiteral("sample.wma"),
            QStringLiteral("sample.aiff"), QStringLiteral("sample.aif")};
}

} // namespace testsupport
