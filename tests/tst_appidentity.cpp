// The names the program goes by on Linux, and the one-time takeover of the settings that
// earlier versions kept under the macOS product's name. Each test has its own
// XDG_CONFIG_HOME (see CMakeLists.txt), so the real user's settings are never read.
#include "services/appidentity.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

class TestAppIdentity : public QObject
{
    Q_OBJECT

private:
    // Looked up on each call, so it reflects the test mode that initTestCase switches on before
    // the first use.
    static QString configHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

    static void removeStores()
    {
        // Deletes the organization folder, which holds both the former and the current store, so
        // nothing is left to take over.
        QDir(configHome() + QStringLiteral("/Kestrane Technology Limited.")).removeRecursively();
    }

private slots:
    void initTestCase()
    {
        // Test mode comes before the first path lookup; clearing right away also drops stores left
        // behind by an interrupted run.
        QStandardPaths::setTestModeEnabled(true);
        removeStores();
    }

    // Runs after each test function, so a store written by one test cannot feed the takeover in
    // the next one.
    void cleanup() { removeStores(); }

    void namesAndPlace()
    {
        AppIdentity::apply();
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Kestrane Technology Limited."));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Sonnary"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2.0.0"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("sonnary"));
        // A default QSettings must land in the organization folder, under the application name
        // with a .conf suffix.
        QCOMPARE(QSettings().fileName(),
                 configHome() + QStringLiteral("/Kestrane Technology Limited./Sonnary.conf"));
    }

    void formerSettingsTakenOverOnce()
    {
        {
            // The block closes this QSettings, so its four keys are written out before apply reads
            // the former store.
            QSettings former(QStringLiteral("Kestrane Technology Limited."), QStringLiteral("Sonnary for Mac"));
            former.setValue(QStringLiteral("ID3v2Version"), 3);
            former.setValue(QStringLiteral("FlacTag"), 1);
            former.setValue(QStringLiteral("LastAddFilesPath"), QStringLiteral("/home/ann/Music"));
            former.setValue(QStringLiteral("GAnalytics-cid"), QStringLiteral("5f1c"));
        }
        AppIdentity::apply();
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("ID3v2Version")).toInt(), 3);
        QCOMPARE(settings.value(QStringLiteral("FlacTag")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("LastAddFilesPath")).toString(), QStringLiteral("/home/ann/Music"));
        QCOMPARE(settings.value(QStringLiteral("GAnalytics-cid")).toString(), QStringLiteral("5f1c"));
        QVERIFY(QFile::exists(configHome() + QStringLiteral("/Kestrane Technology Limited./Sonnary.conf")));

        // Later runs keep what the user chose since, whatever the old store still says.
        settings.setValue(QStringLiteral("ID3v2Version"), 4);
        // Syncing puts the changed value and the removed key on disk before the second apply; the
        // old store still holds 3 and 1, and neither comes back.
        settings.remove(QStringLiteral("FlacTag"));
        settings.sync();
        AppIdentity::apply();
        QSettings again;
        QCOMPARE(again.value(QStringLiteral("ID3v2Version")).toInt(), 4);
        QVERIFY(!again.contains(QStringLiteral("FlacTag")));
    }

    void nothingToTakeOver()
    {
        QSettings from(QDir::temp().filePath(QStringLiteral("sonnary-empty-from.ini")), QSettings::IniFormat);
        from.clear();
        QSettings to(QDir::temp().filePath(QStringLiteral("sonnary-empty-to.ini")), QSettings::IniFormat);
        to.clear();
        // An empty source returns false and leaves the target empty.
        QVERIFY(!AppIdentity::takeOverSettings(from, to));
        QVERIFY(to.allKeys().isEmpty());

        // The slash makes "a" a group; the copy keeps the nested key.
        from.setValue(QStringLiteral("a/b"), QStringLiteral("nested"));
        QVERIFY(AppIdentity::takeOverSettings(from, to));
        QCOMPARE(to.value(QStringLiteral("a/b")).toString(), QStringLiteral("nested"));
        from.setValue(QStringLiteral("a/b"), QStringLiteral("changed"));
        // Once the target has content, the call returns false and keeps "nested" even though the
        // source changed.
        QVERIFY(!AppIdentity::takeOverSettings(from, to));
        QCOMPARE(to.value(QStringLiteral("a/b")).toString(), QStringLiteral("nested"));
        // Both temporary files are removed; clear at the start covers any that survive anyway.
        QFile::remove(from.fileName());
        QFile::remove(to.fileName());
    }
};

QTEST_MAIN(TestAppIdentity)
#include "tst_appidentity.moc"
