/*
 * Checks CommandLine through a data table. Each row of parse_data gives raw arguments and the
 * action, absolute paths and error text that CommandLine::parse must return for the home folder
 * /home/ann. texts() pins the help text, the version text and the exit code of a plain run.
 */
#include "services/commandline.h"

#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("error");
        const QString home = QStringLiteral("/home/ann");
        QTest::newRow("nothing") << QStringList() << int(CommandLine::Run) << QStringList() << QString();
        // Relative names resolve against the home folder and are normalised: "../b.flac" climbs
        // from /home/ann to /home/b.flac, and "./c d.ogg" keeps its space.
        QTest::newRow("absolute and relative")
            << QStringList{"/music/a.mp3", "album", "../b.flac", "./c d.ogg"} << int(CommandLine::Run)
            << QStringList{"/music/a.mp3", home + "/album", "/home/b.flac", home + "/c d.ogg"} << QString();
        // All three arguments resolve to /home/ann/album once the trailing slash is dropped, so
        // the row expects a single entry.
        QTest::newRow("duplicates once") << QStringList{"album", "/home/ann/album/", "album"} << int(CommandLine::Run)
                                         << QStringList{home + "/album"} << QString();
        QTest::newRow("empty argument skipped") << QStringList{"", "a.mp3"} << int(CommandLine::Run)
                                                << QStringList{home + "/a.mp3"} << QString();
        // Help wins over a path given before it: the action is ShowHelp and the path list stays
        // empty.
        QTest::newRow("help") << QStringList{"a.mp3", "--help"} << int(CommandLine::ShowHelp) << QStringList()
                              << QString();
        QTest::newRow("short help") << QStringList{"-h"} << int(CommandLine::ShowHelp) << QStringList() << QString();
        // With both options present, the expected action is ShowVersion, not ShowHelp.
        QTest::newRow("version") << QStringList{"--version", "--help"} << int(CommandLine::ShowVersion)
                                 << QStringList() << QString();
        QTest::newRow("short version") << QStringList{"-v"} << int(CommandLine::ShowVersion) << QStringList()
                                       << QString();
        // An unknown option turns the whole parse into an Error that drops the paths, and the
        // error text names the program and quotes the option.
        QTest::newRow("unknown option") << QStringList{"a.mp3", "--frobnicate"} << int(CommandLine::Error)
                                        << QStringList() << "sonnary: unknown option \"--frobnicate\"";
        // After "--" everything is a path, even what looks like an option.
        QTest::newRow("end of options") << QStringList{"--", "--help", "-v"} << int(CommandLine::Run)
                                        << QStringList{home + "/--help", home + "/-v"} << QString();
        // A single dash is not treated as an option, so it resolves like any relative name.
        QTest::newRow("lone dash is a name") << QStringList{"-"} << int(CommandLine::Run)
                                             << QStringList{home + "/-"} << QString();
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, paths);
        QFETCH(QString, error);
        // The home folder is passed in, so the expected paths do not depend on the machine running
        // the test.
        const CommandLine line = CommandLine::parse(arguments, QStringLiteral("/home/ann"));
        QCOMPARE(int(line.action()), action);
        QCOMPARE(line.paths(), paths);
        QCOMPARE(line.errorText(), error);
    }

    void texts()
    {
        QVERIFY(CommandLine::helpText().startsWith(QStringLiteral("Usage: sonnary [OPTION] [FILE|FOLDER]...\n")));
        QVERIFY(CommandLine::helpText().contains(QStringLiteral("--version")));
        QCOMPARE(CommandLine::versionText(), QStringLiteral("Sonnary 2.0.0\n"));
        // An empty argument list gives Run, whose printAndExitCode is expected to be -1.
        QCOMPARE(CommandLine::parse(QStringList(), QStringLiteral("/")).printAndExitCode(), -1);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
