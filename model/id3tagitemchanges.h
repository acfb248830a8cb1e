#pragma once

#include "model/id3tagitem.h"

#include <QStringList>

// Field by field comparison of versions of one file's item: what the user changed against
// what was last read or saved, and the merge of those changes with tags read afresh from
// the file. The tag fields are the fifteen the editor shows; the cover counts as changed only
// when a new picture was chosen or the picture cleared (coverChanged).
class ID3TagItemChanges
{
public:
    // The names of the tag fields edited differs from base in, in the save order; "cover" when
    // edited carries a cover change.
    static QStringList changedFields(const ID3TagItem &edited, const ID3TagItem &base);

    // Applies the changes edited carries against base on top of fresh, the file's tags as
    // read again: a field the user changed keeps the user's value, every other field takes
    // fresh's. The file's identity and what only reading sets (time, size, stamp) come from
    // fresh; the editing state (modified, saveState, coverChanged) from edited. The names of
    // fields that fresh also changed against base, to another value, go to conflicts: the
    // user's value has won there.
    static ID3TagItem merge(const ID3TagItem &fresh, const ID3TagItem &base, const ID3TagItem &edited,
                            QStringList *conflicts = nullptr);

    // After a save answer: displayed is the working copy, previous what the file was known
    // to hold before the save, saved what the save reported. Fields the user had not changed
    // take the saved values (they may come from the file, when another program had changed
    // it); edits made while the save was under way stay. Returns true when displayed still
    // carries edits that the file does not have; it is then modified and unsaved, otherwise
    // it takes the saved state.
    static bool adoptSaved(ID3TagItem &displayed, const ID3TagItem &previous, const ID3TagItem &saved);
};
