#include "model/id3tagitemwriter.h"

#include "model/id3tagitemfields.h"
#include "tags/id3tagfileref.h"

bool ID3TagItemWriter::write(kst::ID3TagFileRef &ref, const ID3TagItem &item)
{
    // The table's order: the common fields (track last of them), the cover, the extended ones.
    for (const ID3TagItemFields::Field &field : ID3TagItemFields::fields()) {
        if (field.id == kst::FieldId::Cover) {
            if (item.coverChanged)
                ref.setCover(item.coverPath);
            continue;
        }
        // A negative year is no year, not 4294967295.
        ref.setValue(field.id, ID3TagItemFields::value(item, field.id));
    }
    return ref.save();
}
