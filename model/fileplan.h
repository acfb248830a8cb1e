#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What a batch of renames or copies will do, decided before any file is touched: one entry
// per file, in the order given, with the path it goes to and why it is kept back or may not
// get exactly that name. Building a plan only reads the disk; RenamePlan and CopyPlan hand
// the queued entries to the file worker (FileHelper), which never replaces a file.
//
// A plain value, built and applied on one thread (the GUI thread in the program).
class FilePlan
{
public:
    // Why an entry is not simply done as planned.
    enum class Note {
        None,
        // The tags give no name: a rename keeps the file as it is, a copy uses its current name.
        NoName,
        // The file already has the name it would get: nothing to do.
        Unchanged,
        // The target would lie outside the folder the plan writes into: never done.
        OutsideFolder,
    };
    // Why a queued entry may end up under another name: the worker then steps aside to
    // "<base> - (n)<.ext>" (FileHelper::uniqueFilePath).
    enum class Clash {
        None,
        // A file (or link) holds the target now.
        TargetTaken,
        // An earlier queued entry of the plan goes to the same target.
        SameTarget,
    };

    struct Entry
    {
        QString source;
        QString target; // empty when the entry has none (a rename of a nameless file)
        Note note = Note::None;
        Clash clash = Clash::None;
        bool queued = false; // handed to the worker by apply
    };

    const QList<Entry> &entries() const;
    int queuedCount() const;
    QStringList queuedSources() const;
    QStringList queuedTargets() const;
    // The file names of the sources whose tags give no name, in order.
    QStringList namelessFiles() const;

    // Whether path lies inside folder (at any depth), after "." and ".." are resolved; the
    // folder itself is not inside. Relative paths are taken from the working folder.
    static bool isInside(const QString &path, const QString &folder);

protected:
    // Queues source to target, unless target lies outside folder; notes a clash.
    void queue(const QString &source, const QString &target, const QString &folder, Note note = Note::None);
    void keep(const QString &source, Note note, const QString &target = QString());

private:
    QStringList queuedPaths(QString Entry::*path) const;

    QList<Entry> m_entries;
    QSet<QString> m_targets; // cleaned targets of the queued entries
};
