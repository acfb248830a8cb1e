/*
 * Turns items and a name pattern into a plan of renames that stay in each file's folder. It also
 * picks the loaded items a batch covers, and hands the queued renames to the file worker.
 */
#include "model/renameplan.h"

#include "base/pathtext.h"
#include "model/filehelper.h"
#include "model/id3tagitem.h"
#include "model/tagnamepattern.h"

RenamePlan RenamePlan::build(const QList<ID3TagItem> &items, const TagNamePattern &pattern)
{
    RenamePlan plan;
    for (const ID3TagItem &item : items) {
        const QString &path = item.filePath;
        const QString fileName = pattern.targetFileName(item);
        // An empty name from the pattern keeps the file under its current name.
        if (fileName.isEmpty()) {
            plan.keep(path, Note::NoName);
            continue;
        }
        const QString folder = pathtext::folder(path);
        // The target keeps everything up to the last slash, so only the file name changes:
        // /m/a.mp3 with the name b.mp3 gives /m/b.mp3.
        const QString target = path.left(path.lastIndexOf(QLatin1Char('/'))) + QLatin1Char('/') + fileName;
        if (target == path)
            plan.keep(path, Note::Unchanged, target);
        else
            plan.queue(path, target, folder);
    }
    return plan;
}

QList<ID3TagItem> RenamePlan::scopeItems(Scope scope, const QList<ID3TagItem> &selected, int currentIndex,
                                         const QList<ID3TagItem> &loaded)
{
    if (scope == Scope::Selected)
        return selected;
    if (scope == Scope::All)
        return loaded;
    QList<ID3TagItem> items;
    // SameFolder needs a valid current file; without one it covers nothing.
    if (currentIndex < 0 || currentIndex >= selected.size())
        return items;
    // Compared as text, exactly: a subfolder or a folder differing only in case is another one.
    const QString folder = pathtext::folder(selected.at(currentIndex).filePath);
    for (const ID3TagItem &item : loaded) {
        if (pathtext::folder(item.filePath) == folder)
            items.append(item);
    }
    return items;
}

void RenamePlan::apply(FileHelper &helper) const
{
    helper.rename(queuedSources(), queuedTargets());
}
