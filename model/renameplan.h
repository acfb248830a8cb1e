#pragma once

#include "model/fileplan.h"

#include <QList>
#include <QString>

class FileHelper;
class ID3TagItem;
class TagNamePattern;

// The plan of a "rename after tags" batch: every file gets the name the pattern gives it, in
// its own folder. A file whose tags give no name is kept as it is (Note::NoName), and so is
// a file that already has its name (Note::Unchanged), which the worker would otherwise move
// aside to "<name> - (1)".
class RenamePlan : public FilePlan
{
public:
    // Which loaded files a batch covers.
    enum class Scope {
        Selected,   // the files handed over (the selection)
        All,        // every loaded file
        SameFolder, // the loaded files in the current file's folder (not its subfolders)
    };

    static RenamePlan build(const QList<ID3TagItem> &items, const TagNamePattern &pattern);

    // The items a scope covers: selected for Selected; from loaded otherwise. SameFolder
    // takes the folder of selected[currentIndex] and is empty when that index is invalid.
    static QList<ID3TagItem> scopeItems(Scope scope, const QList<ID3TagItem> &selected, int currentIndex,
                                        const QList<ID3TagItem> &loaded);

    // Queues the queued entries with the worker, in order; nothing when there are none.
    void apply(FileHelper &helper) const;
};
