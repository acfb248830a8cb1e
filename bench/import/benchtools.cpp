/*
 * Turns the benchmark command line into Options, prints report lines, and reads the load and the
 * resident size from Linux's /proc; the functions share no state.
 */
#include "benchtools.h"

#include <QFile>
#include <QList>

#include <cstdio>
#include <unistd.h>

namespace benchtools {

Options parse(const QStringList &args, int defaultFiles)
{
    Options options;
    options.files = defaultFiles;
    for (int i = 1; i < args.size(); ++i) {
        // A flag that takes a value counts only when a word follows it, so a trailing --files is
        // ignored; toInt gives 0 for a non-number, which qMax raises to 1.
        if (args.at(i) == QLatin1String("--files") && i + 1 < args.size())
            options.files = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--repeat") && i + 1 < args.size())
            options.repeat = qMax(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--source") && i + 1 < args.size())
            options.source = args.at(++i);
        else if (args.at(i) == QLatin1String("--keep"))
            options.keep = true;
        else if (args.at(i) == QLatin1String("--no-save"))
            options.save = false;
    }
    return options;
}

void print(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second statm field counts resident pages: 3000 pages of 4096 bytes give 12,288,000
    // bytes.
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

} // namespace benchtools
