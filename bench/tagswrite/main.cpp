// Write benchmark: "sonnary-tags write" of one field over a whole collection, against kid3-cli
// making the same change to the same files, side by side in one run, and against a plain
// TagLib loop (open, set the title, save) with none of the checks or the crash safety.
//
// Two layouts of the same files: the collection as made (Artist/Album/file, 12 files a
// folder) and a flat copy (every file in one folder). kid3-cli works on one folder at a time:
// given files from many folders at once it gets slower with every folder (quadratically), so
// on the collection it is given, in one process, a "cd", "select all", "set" and "save" per
// folder, the fastest form found; on the flat copy, one "select all", "set" and "save".
//
//   bench_tags_write [--files N] [--repeat R] [--source DIR] [--keep]
//
// Everything happens below a temporary folder: the collection (made there, or copied there
// from --source, whose files are never touched) and the data and settings folders of the
// commands run. Without kid3-cli installed its figures are left out.

#include "../import/benchtools.h"
#include "../import/corpus.h"
#include "tags/id3tagfileref.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <limits>

namespace {

using benchtools::loadAverage;
using benchtools::print;

struct Tool
{
    QString name;
    QString program;
    // The arguments that set the title of every file of the layout.
    std::function<QStringList(const QString &title)> arguments;
    double best = std::numeric_limits<double>::max();
    int failures = 0;
};

// Runs one command; seconds of wall time, or -1 when it failed.
double runCommand(const Tool &tool, const QString &title, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(tool.program, tool.arguments(title));
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

// Every file reads back the title the command was to write.
int wrongTitles(const QStringList &files, const QString &title)
{
    int wrong = 0;
    kst::ID3TagFileRef ref;
    for (const QString &path : files) {
        ref.open(path);
        if (ref.title() != title)
            ++wrong;
        ref.close();
    }
    return wrong;
}

double plainTagLibLoop(const QStringList &files, const QString &title)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : files) {
        TagLib::FileRef ref(QFile::encodeName(path).constData());
        if (!ref.isNull() && ref.tag()) {
            ref.tag()->setTitle(TagLib::String(title.toUtf8().constData(), TagLib::String::UTF8));
            ref.save();
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const benchtools::Options options = benchtools::parse(app.arguments(), 2000);
    QTemporaryDir work;
    work.setAutoRemove(!options.keep);
    if (!work.isValid()) {
        print(QStringLiteral("cannot make a temporary folder"));
        return 1;
    }
    print(QStringLiteral("bench_tags_write %1, load %2").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), loadAverage()));

    const QString music = work.path() + QStringLiteral("/music");
    const corpus::Collection collection =
        options.source.isEmpty() ? corpus::make(music, options.files) : corpus::copyFrom(options.source, music);
    const QStringList &files = collection.paths;
    print(QStringLiteral("collection: %1 files (%2) in %3").arg(files.size()).arg(collection.formatMix, music));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), work.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("HOME"), work.path() + QStringLiteral("/home"));

    // The flat copy: the same files, all in one folder.
    const QString flatFolder = work.path() + QStringLiteral("/flat");
    QDir().mkpath(flatFolder);
    QStringList flatFiles;
    for (int i = 0; i < files.size(); ++i) {
        const QString copy = QStringLiteral("%1/%2.%3").arg(flatFolder).arg(i, 5, 10, QLatin1Char('0')).arg(QFileInfo(files.at(i)).suffix());
        if (QFile::copy(files.at(i), copy))
            flatFiles << copy;
    }
    QStringList folders;
    for (const QString &path : files) {
        const QString folder = QFileInfo(path).absolutePath();
        if (folders.isEmpty() || folders.last() != folder)
            folders << folder;
    }
    folders.removeDuplicates();

    const QString sonnaryTags = QStringLiteral(SONNARY_TAGS_COMMAND);
    const QString kid3 = QStandardPaths::findExecutable(QStringLiteral("kid3-cli"));
    if (kid3.isEmpty())
        print(QStringLiteral("kid3-cli not found: its figures are left out (apt-get install kid3-cli)"));
    auto sonnaryOn = [&sonnaryTags](const QString &layout, const QStringList &paths) {
        return Tool{QStringLiteral("sonnary-tags write, ") + layout, sonnaryTags, [paths](const QString &title) {
                        return QStringList{QStringLiteral("write"), QStringLiteral("--set"), QStringLiteral("title=") + title} + paths;
                    }};
    };

    struct Layout
    {
        QString name;
        QStringList files;
        QList<Tool> tools;
    };
    QList<Layout> layouts;
    layouts.append({QStringLiteral("collection (%1 folders)").arg(folders.size()), files, {sonnaryOn(QStringLiteral("collection"), files)}});
    layouts.append({QStringLiteral("flat (1 folder)"), flatFiles, {sonnaryOn(QStringLiteral("flat"), flatFiles)}});
    if (!kid3.isEmpty()) {
        layouts[0].tools.append({QStringLiteral("kid3-cli, collection"), kid3, [folders](const QString &title) {
                                     // kid3-cli gives up on a command after 3 s by default,
                                     // which a busy machine can take.
                                     QStringList arguments{QStringLiteral("-c"), QStringLiteral("timeout off")};
                                     for (const QString &folder : folders)
                                         arguments << QStringLiteral("-c") << QStringLiteral("cd '%1'").arg(folder)
                                                   << QStringLiteral("-c") << QStringLiteral("select all")
                                                   << QStringLiteral("-c") << QStringLiteral("set title '%1'").arg(title)
                                                   << QStringLiteral("-c") << QStringLiteral("save");
                                     return arguments;
                                 }});
        layouts[1].tools.append({QStringLiteral("kid3-cli, flat"), kid3, [flatFolder](const QString &title) {
                                     return QStringList{QStringLiteral("-c"), QStringLiteral("timeout off"),
                                                        QStringLiteral("-c"), QStringLiteral("select all"),
                                                        QStringLiteral("-c"), QStringLiteral("set title '%1'").arg(title),
                                                        QStringLiteral("-c"), QStringLiteral("save"), flatFolder};
                                 }});
    }

    double plain = std::numeric_limits<double>::max();
    for (int round = 0; round < options.repeat; ++round) {
        for (Layout &layout : layouts) {
            // The tools take turns going first: neither always meets a cold or a warm cache.
            for (int k = 0; k < layout.tools.size(); ++k) {
                Tool &tool = layout.tools[(k + round) % layout.tools.size()];
                const QString title = QStringLiteral("Round %1 by %2").arg(round).arg(tool.name.section(QLatin1Char(','), 0, 0));
                const double s = runCommand(tool, title, env);
                const int wrong = s < 0 ? layout.files.size() : wrongTitles(layout.files, title);
                if (s < 0 || wrong > 0) {
                    ++tool.failures;
                    print(QStringLiteral("  %1: failed (%2 files without the new title)").arg(tool.name).arg(wrong));
                    continue;
                }
                tool.best = std::min(tool.best, s);
                print(QStringLiteral("  round %1, %2: %3 s, load %4").arg(round + 1).arg(tool.name).arg(s, 0, 'f', 3).arg(loadAverage()));
            }
        }
        const double p = plainTagLibLoop(files, QStringLiteral("Round %1 plain").arg(round));
        plain = std::min(plain, p);
        print(QStringLiteral("  round %1, plain TagLib loop: %2 s").arg(round + 1).arg(p, 0, 'f', 3));
    }

    print(QStringLiteral("best of %1 runs, %2 files:").arg(options.repeat).arg(files.size()));
    for (const Layout &layout : qAsConst(layouts)) {
        for (const Tool &tool : layout.tools) {
            if (tool.best == std::numeric_limits<double>::max())
                print(QStringLiteral("  %1: no successful run").arg(tool.name));
            else
                print(QStringLiteral("  %1: %2 s (%3 files/s)").arg(tool.name).arg(tool.best, 0, 'f', 3).arg(layout.files.size() / tool.best, 0, 'f', 0));
        }
        if (layout.tools.size() > 1 && layout.tools.at(0).best < std::numeric_limits<double>::max()
            && layout.tools.at(1).best < std::numeric_limits<double>::max())
            print(QStringLiteral("  %1: kid3-cli / sonnary-tags = %2 (target >= 2.0)")
                      .arg(layout.name).arg(layout.tools.at(1).best / layout.tools.at(0).best, 0, 'f', 2));
    }
    print(QStringLiteral("  plain TagLib loop, collection: %1 s (%2 files/s)").arg(plain, 0, 'f', 3).arg(files.size() / plain, 0, 'f', 0));
    print(QStringLiteral("load %1").arg(loadAverage()));
    return 0;
}
