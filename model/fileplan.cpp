#include "model/fileplan.h"

#include "model/filehelper.h"
#include "model/id3tagitem.h"

#include <QDir>

const QList<FilePlan::Entry> &FilePlan::entries() const
{
    return m_entries;
}

int FilePlan::queuedCount() const
{
    int count = 0;
    for (const Entry &entry : m_entries)
        count += entry.queued ? 1 : 0;
    return count;
}

QStringList FilePlan::queuedSources() const
{
    return queuedPaths(&Entry::source);
}

QStringList FilePlan::queuedTargets() const
{
    return queuedPaths(&Entry::target);
}

QStringList FilePlan::queuedPaths(QString Entry::*path) const
{
    QStringList paths;
    for (const Entry &entry : m_entries) {
        if (entry.queued)
            paths << entry.*path;
    }
    return paths;
}

QStringList FilePlan::namelessFiles() const
{
    QStringList names;
    for (const Entry &entry : m_entries) {
        if (entry.note == Note::NoName)
            names << ID3TagItem::fileNameOf(entry.source);
    }
    return names;
}

bool FilePlan::isInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Relative paths are taken from the working folder, as the file worker takes them: "."
    // and "./b.mp3" must not be compared as the texts "." and "b.mp3".
    const QDir working;
    QString root = QDir::cleanPath(working.absoluteFilePath(folder));
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(working.absoluteFilePath(path));
    return cleaned.size() > root.size() && cleaned.startsWith(root);
}

void FilePlan::queue(const QString &source, const QString &target, const QString &folder, Note note)
{
    // The names are built so that no tag value can reach outside the folder; this is the
    // last word on it, whatever the builders do.
    if (!isInside(target, folder)) {
        keep(source, Note::OutsideFolder, target);
        return;
    }
    Entry entry{source, target, note, Clash::None, true};
    const QString cleaned = QDir::cleanPath(target);
    if (m_targets.contains(cleaned))
        entry.clash = Clash::SameTarget;
    else if (FileHelper::uniqueFilePath(target) != target)
        entry.clash = Clash::TargetTaken;
    m_targets.insert(cleaned);
    m_entries.append(entry);
}

void FilePlan::keep(const QString &source, Note note, const QString &target)
{
    m_entries.append(Entry{source, target, note, Clash::None, false});
}
