// The menu entry that file managers read for "Open With": it must pass the files on, list
// every audio type the program reads, and be valid for desktop-file-validate.
#include "testsupport.h"
#include "widgets/uihelper.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private:
    QString m_path = QStringLiteral(SONNARY_FIXTURES_DIR "/../../dist/sonnary.desktop");

    // The value of key in the entry's main group, as written (no escapes are used in it).
    QString value(const QString &key) const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
        bool inMainGroup = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inMainGroup = line == QLatin1String("[Desktop Entry]");
            else if (inMainGroup && line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(QFileInfo::exists(m_path));
    }

    void passesFilesOn()
    {
        QCOMPARE(value(QStringLiteral("Exec")), QStringLiteral("sonnary %F"));
        QCOMPARE(value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(value(QStringLiteral("Name")), QStringLiteral("Sonnary"));
        // The X window class of the program's windows, so the desktop groups them under the entry.
        QCOMPARE(value(QStringLiteral("StartupWMClass")), QStringLiteral("Sonnary"));
    }

    void listsEverySupportedType_data()
    {
        QTest::addColumn<QString>("suffix");
        for (const QString &suffix : Uihelper::supportedId3FileFormats())
            QTest::newRow(qPrintable(suffix)) << suffix.toLower();
    }

    void listsEverySupportedType()
    {
        QFETCH(QString, suffix);
        const QStringList listed = value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("song.") + suffix,
                                                               QMimeDatabase::MatchExtension);
        QVERIFY2(type.isValid() && !type.isDefault(), qPrintable(suffix));
        QStringList names = type.aliases();
        names << type.name();
        bool found = false;
        for (const QString &name : qAsConst(names))
            found = found || listed.contains(name);
        QVERIFY2(found, qPrintable(QStringLiteral("%1 (%2) is not in MimeType").arg(suffix, names.join(QLatin1Char(' ')))));
    }

    void validates()
    {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/deps.sh test)");
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(validator, {m_path});
        QVERIFY(process.waitForFinished(20000));
        const QString report = QString::fromLocal8Bit(process.readAll());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(report));
        // Warnings and hints count too: an entry that desktops may read differently is not done.
        QVERIFY2(report.trimmed().isEmpty(), qPrintable(report));
    }
};

QTEST_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
