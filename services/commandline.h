#pragma once

#include <QString>
#include <QStringList>

// The program's command line: "sonnary [OPTION] [FILE|FOLDER]...". Files and folders are
// opened as if they had been dropped on the window; --help and --version only print. Parsed
// without an application object, so that the information options work without a display.
class CommandLine
{
public:
    enum Action {
        Run,         // start (or hand the paths to the running instance)
        ShowHelp,    // print helpText() to standard output, exit 0
        ShowVersion, // print versionText() to standard output, exit 0
        Error        // print errorText() and the usage to standard error, exit 2
    };

    // arguments without the program name. Relative paths are made absolute against
    // workingDirectory; "--" ends the options, so a file may be named "-x".
    static CommandLine parse(const QStringList &arguments, const QString &workingDirectory);
    // The same for main's argc and argv (argv[0] skipped), against the current folder.
    static CommandLine parse(int argc, char *argv[]);

    Action action() const { return m_action; }
    // Absolute paths, in the order given, duplicates removed. Whether they exist is for the
    // caller to see.
    const QStringList &paths() const { return m_paths; }
    const QString &errorText() const { return m_error; }

    static QString helpText();
    static QString versionText();
    // Prints what the action asks for and returns the exit status, or -1 for Run.
    int printAndExitCode() const;

private:
    Action m_action = Run;
    QStringList m_paths;
    QString m_error;
};
