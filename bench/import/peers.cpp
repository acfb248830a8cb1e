/*
 * Runs other tag readers over a list of files as child processes and times them. kid3Read and
 * sonnaryTagsRead first check that their program can be run, and give a Run holding only a reason
 * if not. Otherwise they hand runChunks a lambda that turns a chunk of paths into that program's
 * arguments. runChunks measures wall time and the children's processor time across every chunk.
 */
#include "peers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

#include <functional>

namespace peers {

namespace {

// Example: 2,500 paths start three processes, with 1,000, 1,000 and 500 files.
constexpr int kFilesPerProcess = 1000;

// RUSAGE_CHILDREN totals every finished, waited-for child of this process so far, earlier ones
// included. It returns 0 when getrusage fails.
double childrenCpuSeconds()
{
    struct rusage usage;
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs program once per chunk of paths, with the arguments argumentsFor makes of the chunk,
// its output thrown away. Stops at the first process that fails.
Run runChunks(const QString &program, const QStringList &paths,
              const std::function<QStringList(const QStringList &)> &argumentsFor)
{
    Run run;
    run.files = paths.size();
    // The totals are cumulative, so the run's share is the difference from this baseline.
    const double cpuBefore = childrenCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    // With no paths no process starts, and the run still counts as ran with zero times.
    for (int first = 0; first < paths.size(); first += kFilesPerProcess) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, argumentsFor(paths.mid(first, kFilesPerProcess)));
        // A failure returns with ran false and wall and cpu left at 0, while files already holds
        // the full count.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            run.why = QStringLiteral("%1 failed (exit %2)").arg(QFileInfo(program).fileName()).arg(process.exitCode());
            return run;
        }
    }
    run.wall = timer.nsecsElapsed() / 1e9;
    run.cpu = childrenCpuSeconds() - cpuBefore;
    run.ran = true;
    return run;
}

} // namespace

Run kid3Read(const QStringList &paths)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("kid3-cli"));
    if (program.isEmpty()) {
        Run run;
        run.why = QStringLiteral("kid3-cli is not installed (Debian package kid3-cli)");
        return run;
    }
    QStringList readable;
    for (const QString &path : paths) {
        // kid3-cli's command words are quoted with double quotes; a name holding one is left out.
        if (!path.contains(QLatin1Char('"')))
            readable << path;
    }
    return runChunks(program, readable, [](const QStringList &chunk) {
        QStringList arguments;
        QString folder;
        for (const QString &path : chunk) {
            const QFileInfo info(path);
            // folder starts empty, so the first path always gets a "cd". Paths grouped by folder
            // need one "cd" per folder.
            if (info.absolutePath() != folder) {
                folder = info.absolutePath();
                arguments << QStringLiteral("-c") << QStringLiteral("cd \"%1\"").arg(folder);
            }
            // "select" adds to the selection, whose tags are shown merged: one file at a time.
            arguments << QStringLiteral("-c") << QStringLiteral("select none");
            arguments << QStringLiteral("-c") << QStringLiteral("select \"%1\"").arg(info.fileName());
            arguments << QStringLiteral("-c") << QStringLiteral("get all");
        }
        return arguments;
    });
}

Run sonnaryTagsRead(const QString &program, const QStringList &paths)
{
    if (!QFileInfo(program).isExecutable()) {
        Run run;
        run.why = QStringLiteral("%1 is not built").arg(program);
        return run;
    }
    return runChunks(program, paths, [](const QStringList &chunk) { return QStringList{QStringLiteral("read")} + chunk; });
}

} // namespace peers
