#pragma once

#include <QString>
#include <QStringList>

// What the benchmark programs share: their command line, their output and the machine
// readings they report.
namespace benchtools {

struct Options
{
    int files = 0;
    int repeat = 3;
    QString source;
    bool keep = false;
    bool save = true;
};

// --files N, --repeat N, --source DIR, --keep, --no-save; unknown words are ignored.
Options parse(const QStringList &args, int defaultFiles);

// One line on standard output, flushed at once so a long run shows its progress.
void print(const QString &line);

// The three load averages of /proc/loadavg, "?" when unreadable.
QString loadAverage();

// The process's resident size in bytes, 0 when unreadable.
qint64 residentBytes();

} // namespace benchtools
