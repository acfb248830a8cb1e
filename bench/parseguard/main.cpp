// Times the check the tag layer runs before TagLib opens a file, on MP3 files crafted
// against it (bench/make-crafted-id3.py), beside TagLib's own open of the same file and
// the peers that are installed (python3-mutagen, kid3-cli).

#include "../import/benchtools.h"
#include "tags/parseguard.h"
#include "tags/tagstring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <taglib/fileref.h>

#include <functional>

namespace {

struct Settings
{
    QStringList kinds{QStringLiteral("nested"), QStringLiteral("onetag")};
    QStringList sizes{QStringLiteral("1M"), QStringLiteral("4M"), QStringLiteral("16M"), QStringLiteral("64M")};
    int repeat = 3;
    // A run slower than this is not repeated, and larger sizes of the same kind are skipped;
    // a peer slower than this is stopped and not run on larger files of the kind.
    double limitSeconds = 20;
    // TagLib keeps an object per frame: the one-tag files above this size would need gigabytes.
    qint64 taglibOneTagMax = 8 * 1024 * 1024;
    bool keep = false;
};

Settings parse(const QStringList &args)
{
    Settings s;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--kinds") && i + 1 < args.size())
            s.kinds = args.at(++i).split(QLatin1Char(','));
        else if (a == QLatin1String("--sizes") && i + 1 < args.size())
            s.sizes = args.at(++i).split(QLatin1Char(','));
        else if (a == QLatin1String("--repeat") && i + 1 < args.size())
            s.repeat = qMax(1, args.at(++i).toInt());
        else if (a == QLatin1String("--limit") && i + 1 < args.size())
            s.limitSeconds = args.at(++i).toDouble();
        else if (a == QLatin1String("--keep"))
            s.keep = true;
    }
    return s;
}

// Best of repeat runs in seconds; a first run above the limit is not repeated.
double best(int repeat, double limit, const std::function<void()> &run)
{
    double fastest = -1;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (fastest < 0 || seconds < fastest)
            fastest = seconds;
        if (seconds > limit)
            break;
    }
    return fastest;
}

// Wall time of a peer's process reading the file; -1 when it failed, -2 when it ran past
// limit seconds and was stopped. -3 stands for a peer not run.
double peer(const QString &program, const QStringList &args, double limit = 600)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(int(limit * 1000))) {
        process.kill();
        process.waitForFinished(5000);
        return -2;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

QString seconds(double s, double limit = 0)
{
    if (s == -2)
        return QStringLiteral("> %1 s (stopped)").arg(limit);
    if (s == -1)
        return QStringLiteral("error");
    return s < 0 ? QStringLiteral("-") : QStringLiteral("%1 s").arg(s, 0, 'f', s < 0.01 ? 4 : 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Settings settings = parse(app.arguments());
    const QString script = QStringLiteral(SONNARY_BENCH_DIR "/make-crafted-id3.py");
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        benchtools::print(QStringLiteral("python3 is needed to make the crafted files"));
        return 1;
    }
    // Debian's python3-mutagen belongs to the system interpreter; a python3 earlier on PATH
    // (pyenv, a virtualenv) may lack it.
    QString mutagenPython;
    for (const QString &candidate : {python, QStringLiteral("/usr/bin/python3")}) {
        if (mutagenPython.isEmpty() && peer(candidate, {QStringLiteral("-c"), QStringLiteral("import mutagen")}) >= 0)
            mutagenPython = candidate;
    }
    const bool mutagen = !mutagenPython.isEmpty();
    const QString kid3 = QStandardPaths::findExecutable(QStringLiteral("kid3-cli"));
    QTemporaryDir dir;
    dir.setAutoRemove(!settings.keep);

    benchtools::print(QStringLiteral("bench_parseguard, load average %1").arg(benchtools::loadAverage()));
    benchtools::print(QStringLiteral("peers: mutagen %1, kid3-cli %2")
                          .arg(mutagen ? QStringLiteral("yes") : QStringLiteral("no"),
                               kid3.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes")));
    const double pythonStart =
        mutagen ? peer(mutagenPython, {QStringLiteral("-c"), QStringLiteral("import mutagen")}) : -1;
    if (mutagen)
        benchtools::print(QStringLiteral("python3 start with mutagen imported: %1").arg(seconds(pythonStart)));
    benchtools::print(QStringLiteral("kind\tsize\tfile bytes\tcheck\tMB/s\tTagLib open\tmutagen\tkid3-cli"));
    for (const QString &kind : settings.kinds) {
        bool mutagenTooSlow = false;
        bool kid3TooSlow = false;
        for (const QString &size : settings.sizes) {
            const QString path = dir.filePath(QStringLiteral("%1-%2.mp3").arg(kind, size));
            if (QProcess::execute(python, {script, kind, size, path}) != 0) {
                benchtools::print(QStringLiteral("could not make %1").arg(path));
                return 1;
            }
            const qint64 bytes = QFileInfo(path).size();
            bool safe = false;
            const double check = best(settings.repeat, settings.limitSeconds, [&] { safe = kst::ParseGuard::safeToOpen(path); });
            double taglib = -3;
            if (kind != QLatin1String("onetag") || bytes <= settings.taglibOneTagMax) {
                const QByteArray name = kst::toFileName(path);
                taglib = best(settings.repeat, settings.limitSeconds, [&] {
                    TagLib::FileRef ref(name.constData(), true, TagLib::AudioProperties::Average);
                });
            }
            const double mutagenTime = mutagen && !mutagenTooSlow
                ? peer(mutagenPython, {QStringLiteral("-c"), QStringLiteral("import sys, mutagen; mutagen.File(sys.argv[1])"), path},
                       settings.limitSeconds)
                : -3;
            const double kid3Time = kid3.isEmpty() || kid3TooSlow
                ? -3
                : peer(kid3, {QStringLiteral("-c"), QStringLiteral("get"), path}, settings.limitSeconds);
            mutagenTooSlow = mutagenTooSlow || mutagenTime == -2;
            kid3TooSlow = kid3TooSlow || kid3Time == -2;
            benchtools::print(QStringLiteral("%1\t%2\t%3\t%4 (%5)\t%6\t%7\t%8\t%9")
                                  .arg(kind, size)
                                  .arg(bytes)
                                  .arg(seconds(check), safe ? QStringLiteral("opens") : QStringLiteral("refused"))
                                  .arg(check > 0 ? bytes / check / 1e6 : 0.0, 0, 'f', 0)
                                  .arg(seconds(taglib), seconds(mutagenTime, settings.limitSeconds),
                                       seconds(kid3Time, settings.limitSeconds)));
            QFile::remove(path);
            if (check > settings.limitSeconds)
                break;
        }
    }
    benchtools::print(QStringLiteral("load average %1").arg(benchtools::loadAverage()));
    return 0;
}
