#pragma once

#include "model/id3tagitem.h"
#include "tags/tagfieldtable.h"

#include <QString>

#include <vector>

// The item side of the field table: where each tag field lives in an ID3TagItem and the
// label it goes by. The tag layer's table (kst::TagFieldTable) holds the rest, in the same
// order; the reader and the writer walk both.
class ID3TagItemFields
{
public:
    struct Field
    {
        kst::FieldId id;
        // The string member; null for the year (a number) and the cover (coverPath and
        // coverChanged together).
        QString ID3TagItem::*member;
        // Untranslated label in the context "ID3TagItemFields"; label() translates it.
        const char *label;
    };

    static const std::vector<Field> &fields();
    static const Field &field(kst::FieldId id);
    static QString label(kst::FieldId id);

    // The field as text: the year as its number, empty for none (0 or less); the cover as
    // coverPath.
    static QString value(const ID3TagItem &item, kst::FieldId id);
    // Sets the field from text: the year from its number (0 when the text is none).
    static void setValue(ID3TagItem &item, kst::FieldId id, const QString &value);
};
