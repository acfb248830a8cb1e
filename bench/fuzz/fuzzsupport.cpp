#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace fuzzsupport {

namespace {

// Both live until the process ends: destroying Qt's application object from an exit handler,
// after libFuzzer has finished, crashes inside Qt.
QCoreApplication *app = nullptr;
QTemporaryDir *dir = nullptr;
QString currentSuffix;

void removeScratch()
{
    if (dir)
        dir->remove();
}

} // namespace

void initialize()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    app = new QCoreApplication(argc, argv);
    currentSuffix = QString::fromLocal8Bit(qgetenv("SONNARY_FUZZ_SUFFIX"));
    if (currentSuffix.isEmpty())
        currentSuffix = QStringLiteral("mp3");
    dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/sonnary-fuzz-XXXXXX"));
    if (!dir->isValid())
        fail("no scratch folder");
    std::atexit(removeScratch);
    // No single file may pass 64 MiB: a save that tries is killed by SIGXFSZ, which libFuzzer
    // reports as a crash with the input that caused it.
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 64 * 1024 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
}

QString suffix()
{
    return currentSuffix;
}

QString scratch()
{
    return dir->path();
}

QString writeInput(const unsigned char *data, size_t size)
{
    const QString path = dir->filePath(QStringLiteral("input.") + currentSuffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        fail("cannot write the input file");
    return path;
}

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s %s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

} // namespace fuzzsupport
