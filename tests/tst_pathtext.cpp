/*
 * Checks the pathtext helpers against a table of paths. Each row gives a path with the file name,
 * suffix and dotted suffix it should yield, and parts() checks all four helpers against that row,
 * expecting upperSuffix to return the row's suffix in upper case. folder() checks the folder
 * helper on three paths, down to a file at the root. When a row has a file name, its suffix is
 * also compared with QFileInfo's, so the two ways the program reads a suffix cannot drift apart.
 */
#include "base/pathtext.h"

#include <QFileInfo>
#include <QtTest>

class TestPathText : public QObject
{
    Q_OBJECT

private slots:
    void parts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("dotted");

        QTest::newRow("plain") << QStringLiteral("/music/a/song.mp3") << QStringLiteral("song.mp3")
                               << QStringLiteral("mp3") << QStringLiteral(".mp3");
        QTest::newRow("case kept") << QStringLiteral("/music/Song.FlaC") << QStringLiteral("Song.FlaC")
                                   << QStringLiteral("FlaC") << QStringLiteral(".FlaC");
        QTest::newRow("last dot") << QStringLiteral("/m/a.b.tar.ogg") << QStringLiteral("a.b.tar.ogg")
                                  << QStringLiteral("ogg") << QStringLiteral(".ogg");
        QTest::newRow("no dot") << QStringLiteral("/music/README") << QStringLiteral("README") << QString()
                                << QString();
        QTest::newRow("dot in folder") << QStringLiteral("/music/v1.0/cover") << QStringLiteral("cover") << QString()
                                       << QString();
        QTest::newRow("dot in folder and name") << QStringLiteral("/m/v1.0/a.wav") << QStringLiteral("a.wav")
                                                << QStringLiteral("wav") << QStringLiteral(".wav");
        // A name that is only a dot and a suffix still has that suffix; the QFileInfo check below
        // holds the helper to this too.
        QTest::newRow("leading dot") << QStringLiteral("/music/.mp3") << QStringLiteral(".mp3") << QStringLiteral("mp3")
                                     << QStringLiteral(".mp3");
        // The dotted suffix here is the dot alone while the suffix is empty; with no dot at all
        // both are empty, so dottedSuffix follows the dot itself rather than just putting a dot
        // before the suffix.
        QTest::newRow("trailing dot") << QStringLiteral("/music/song.") << QStringLiteral("song.") << QString()
                                      << QStringLiteral(".");
        QTest::newRow("no folder") << QStringLiteral("art.webp") << QStringLiteral("art.webp") << QStringLiteral("webp")
                                   << QStringLiteral(".webp");
        // A bare word with no folder and no dot has no suffix, even when the word reads like one.
        QTest::newRow("bare suffix word") << QStringLiteral("mp3") << QStringLiteral("mp3") << QString() << QString();
        // A trailing slash leaves an empty file name, so the dot in the folder gives no suffix,
        // and the QFileInfo comparison is skipped for this row.
        QTest::newRow("folder only") << QStringLiteral("/music/a.b/") << QString() << QString() << QString();
        QTest::newRow("empty") << QString() << QString() << QString() << QString();
        // Letters outside ASCII pass through unchanged, and upperSuffix must upper-case them as
        // well.
        QTest::newRow("non-ASCII") << QStringLiteral("/m/\u00e9t\u00e9.\u00f6gg")
                                   << QStringLiteral("\u00e9t\u00e9.\u00f6gg") << QStringLiteral("\u00f6gg")
                                   << QStringLiteral(".\u00f6gg");
    }

    void parts()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QFETCH(QString, suffix);
        QFETCH(QString, dotted);
        QCOMPARE(pathtext::fileName(path), fileName);
        QCOMPARE(pathtext::suffix(path), suffix);
        // For example, the row with suffix "FlaC" requires upperSuffix to return "FLAC".
        QCOMPARE(pathtext::upperSuffix(path), suffix.toUpper());
        QCOMPARE(pathtext::dottedSuffix(path), dotted);
        // The program also lists folders through QFileInfo; both must name the same suffix.
        if (!fileName.isEmpty())
            QCOMPARE(pathtext::suffix(path), QFileInfo(path).suffix());
    }

    void folder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("file") << "/m/a.mp3" << "/m";
        QTest::newRow("nested") << "/m/x/a.mp3" << "/m/x";
        // A file at the root keeps "/" as its folder, not an empty string.
        QTest::newRow("root") << "/a.mp3" << "/";
    }

    void folder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(pathtext::folder(path), folder);
    }
};

QTEST_GUILESS_MAIN(TestPathText)
#include "tst_pathtext.moc"
