#include "model/id3tagitemwriter.h"

#include "model/id3tagitemfields.h"
#include "tags/id3tagfileref.h"

bool ID3TagItemWriter::write(kst::ID3TagFileRef &ref, const ID3TagItem &item, const ID3TagItem *original)
{
    // A field whose value equals what the file held is not set at all: setting it would
    // rewrite its frame or item from the one value the form shows, and lose what the form does
    // not show (further values, a frame's language or description, the original encoding).
    bool anyChanged = false;
    // The table's order: the common fields (track last of them), the cover, the extended ones.
    for (const ID3TagItemFields::Field &field : ID3TagItemFields::fields()) {
        if (field.id == kst::FieldId::Cover) {
            // The cover is compared by the user's choice, not by path: the path names the cache.
            if (item.coverChanged) {
                anyChanged = true;
                ref.setCover(item.coverPath);
            }
            continue;
        }
        // The year as text: a negative year is no year, as 0 is.
        const QString value = ID3TagItemFields::value(item, field.id);
        if (original && value == ID3TagItemFields::value(*original, field.id))
            continue;
        anyChanged = true;
        ref.setValue(field.id, value);
    }
    // Values copied over equal ones (Apply All does that) change nothing: the file is not
    // written at all.
    if (!anyChanged)
        return true;
    return ref.save();
}
