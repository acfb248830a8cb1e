#pragma once

#include "model/id3tagitem.h"
#include "model/id3tagitemreader.h"

#include <QStringList>

namespace kst {
class ID3TagFileRef;
}

// Saves one working copy into its file so that nothing else is lost: only the fields the user
// changed are written, and a file that another program changed since it was read is read
// again first, the user's changes applied on top of what it holds now.
//
// The file counts as changed when its stamp (FileStamp: size, times, inode) differs from
// the one recorded with the original, or when no stamp was recorded.
class ID3TagItemSaver
{
public:
    struct Result
    {
        bool opened = false;  // the file could be opened
        bool saved = false;   // the tags were written and the save stood
        bool reread = false;  // the file had changed and was read again before writing
        // After a save: the item the file now holds (the user's changes, and with reread
        // the fresh values of every other field), stamped, with saveState and modified as
        // edited had them. After a failure: edited unchanged.
        ID3TagItem item;
        QStringList conflicts; // fields changed both in the file and by the user
    };

    // edited is the working copy; original what the file held when last read or saved, or
    // null when that is not known (every field is then written, as given). onCover receives
    // the picture of a file that is read again (see ID3TagItemReader). ref is left open.
    static Result save(kst::ID3TagFileRef &ref, const ID3TagItem &edited, const ID3TagItem *original,
                       const ID3TagItemReader::CoverHandler &onCover = ID3TagItemReader::CoverHandler());

    // Reads path again into item, as the read worker does, with its stamp; a file that no
    // longer has a picture loses its cached one. Returns false when it cannot be opened.
    static bool reread(kst::ID3TagFileRef &ref, const QString &path, ID3TagItem &item,
                       const ID3TagItemReader::CoverHandler &onCover);
};
