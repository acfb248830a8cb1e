#pragma once

#include "model/fileplan.h"
#include "tags/tagfieldtable.h"

#include <QList>
#include <QString>

class FileHelper;
class ID3TagItem;
class TagNamePattern;

// The plan of a batch that copies files into a chosen folder: under the names a pattern
// gives them ("File Named by Tags"), or into subfolders named after one tag ("Manage
// Files"). The originals and the lists stay as they are. Tag values decide names and
// subfolders, never a place outside the chosen folder.
class CopyPlan : public FilePlan
{
public:
    // Whether folder can take the copies: named, and an existing folder.
    static bool isUsableFolder(const QString &folder);

    // Each file under the name pattern gives it, directly in folder; a file whose tags give
    // no name is copied under its current one (Note::NoName).
    static CopyPlan byPattern(const QList<ID3TagItem> &items, const TagNamePattern &pattern, const QString &folder);
    // Each file under its current name, in the subfolder of folder that its value of field
    // gives (subfolderFor); without a value, in folder itself.
    static CopyPlan byField(const QList<ID3TagItem> &items, kst::FieldId field, const QString &folder);

    // The subfolder (with a trailing "/", or empty) that a tag value gives: a "/" nests
    // folders; empty, "." and ".." components are dropped and NUL becomes "-".
    static QString subfolderFor(const QString &tagValue);

    // Queues the queued entries with the worker, in order; nothing when there are none.
    void apply(FileHelper &helper) const;

private:
    // folder with exactly the trailing "/" it needs.
    static QString withSlash(const QString &folder);
};
