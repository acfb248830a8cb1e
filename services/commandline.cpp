/*
 * Turns program arguments into either a list of absolute, de-duplicated paths to open or a single
 * action (help, version or error), and prints that action's text and gives its exit code. The
 * argc/argv overload skips argv[0], decodes with the file name encoding and resolves paths against
 * the current directory.
 */
#include "services/commandline.h"

#include "services/serviceconfig.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

CommandLine CommandLine::parse(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine result;
    const QDir base(workingDirectory);
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The first option ends parsing and drops any paths gathered so far, so "a.mp3 -v" gives
        // ShowVersion only. A lone "-" is not an option and becomes a path, as does anything after
        // "--".
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            CommandLine ends;
            if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                ends.m_action = ShowHelp;
            } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
                ends.m_action = ShowVersion;
            } else {
                ends.m_action = Error;
                ends.m_error = QStringLiteral("sonnary: unknown option \"%1\"").arg(argument);
            }
            return ends;
        }
        if (argument.isEmpty())
            continue;
        // Relative arguments resolve against workingDirectory, and cleanPath removes . and ..
        // segments, so "./a.mp3" and "a.mp3" become one entry, kept in order of first appearance.
        const QString path = QDir::cleanPath(base.absoluteFilePath(argument));
        if (!result.m_paths.contains(path))
            result.m_paths << path;
    }
    return result;
}

CommandLine CommandLine::parse(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return parse(arguments, QDir::currentPath());
}

QString CommandLine::helpText()
{
    return QStringLiteral("Usage: sonnary [OPTION] [FILE|FOLDER]...\n"
                          "Edit the tags of music files: titles, artists, albums, covers and more.\n"
                          "\n"
                          "The files given, and the music files inside the folders given, are added to\n"
                          "the list. When Sonnary already runs, they are added to its window.\n"
                          "Supported files: MP3, M4A, M4R, FLAC, OGG, WAV, APE, ASF, WMA, AIFF, AIF.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n"
                          "  --             end of options: every later argument is a file or folder\n");
}

QString CommandLine::versionText()
{
    return QStringLiteral("Sonnary %1\n").arg(QString::fromLatin1(services::kAppVersion));
}

int CommandLine::printAndExitCode() const
{
    switch (m_action) {
    case ShowHelp:
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case ShowVersion:
        std::fputs(versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case Error:
        std::fputs((m_error + QLatin1Char('\n') + helpText()).toLocal8Bit().constData(), stderr);
        return 2;
    case Run:
        break;
    }
    // Run prints nothing and gives −1, outside the 0 and 2 of the printing actions.
    return -1;
}
