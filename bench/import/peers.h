#pragma once

#include <QString>
#include <QStringList>

// Other programs reading the same files, run side by side with the tag manager: kid3-cli
// (when it is installed) and Sonnary's own command-line companion.
namespace peers {

struct Run
{
    bool ran = false;
    QString why;      // why it did not run
    int files = 0;    // files handed to it
    double wall = 0;  // seconds
    double cpu = 0;   // processor seconds of the child processes (user + system)
};

// kid3-cli reading and printing every tag of every file ("get all" after selecting each
// file), 1,000 files per process. Not run when kid3-cli is not installed.
Run kid3Read(const QStringList &paths);

// `sonnary-tags read` on every file, 1,000 files per process.
Run sonnaryTagsRead(const QString &program, const QStringList &paths);

} // namespace peers
