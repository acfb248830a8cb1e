/*
 * Holds one static table of the tag fields, indexed by the numeric value of kst::FieldId, and
 * turns an item's field into text and back through it. The year and the cover have no string
 * member and are handled by id before the table is consulted; every other field is read or set
 * through its member pointer. Labels are marked for translation here and translated on request.
 */
#include "model/id3tagitemfields.h"

#include <QCoreApplication>

using kst::FieldId;

const std::vector<ID3TagItemFields::Field> &ID3TagItemFields::fields()
{
    // In the order of kst::FieldId.
    static const std::vector<Field> table = {
        {FieldId::Title, &ID3TagItem::title, QT_TRANSLATE_NOOP("ID3TagItemFields", "Title")},
        {FieldId::Artist, &ID3TagItem::artist, QT_TRANSLATE_NOOP("ID3TagItemFields", "Artist")},
        {FieldId::Album, &ID3TagItem::album, QT_TRANSLATE_NOOP("ID3TagItemFields", "Album")},
        {FieldId::Year, nullptr, QT_TRANSLATE_NOOP("ID3TagItemFields", "Year")},
        {FieldId::Genre, &ID3TagItem::genre, QT_TRANSLATE_NOOP("ID3TagItemFields", "Genre")},
        {FieldId::Comment, &ID3TagItem::comment, QT_TRANSLATE_NOOP("ID3TagItemFields", "Comment")},
        {FieldId::Track, &ID3TagItem::track, QT_TRANSLATE_NOOP("ID3TagItemFields", "Track No.")},
        {FieldId::Cover, nullptr, QT_TRANSLATE_NOOP("ID3TagItemFields", "Cover")},
        {FieldId::Lyrics, &ID3TagItem::lyrics, QT_TRANSLATE_NOOP("ID3TagItemFields", "Lyrics")},
        {FieldId::AlbumArtist, &ID3TagItem::albumArtist, QT_TRANSLATE_NOOP("ID3TagItemFields", "Album Artist")},
        {FieldId::Composer, &ID3TagItem::composer, QT_TRANSLATE_NOOP("ID3TagItemFields", "Composer")},
        {FieldId::Disc, &ID3TagItem::disc, QT_TRANSLATE_NOOP("ID3TagItemFields", "Disc No.")},
        {FieldId::Copyright, &ID3TagItem::copyright, QT_TRANSLATE_NOOP("ID3TagItemFields", "Copyright")},
        {FieldId::Publisher, &ID3TagItem::publisher, QT_TRANSLATE_NOOP("ID3TagItemFields", "Publisher")},
        {FieldId::Grouping, &ID3TagItem::grouping, QT_TRANSLATE_NOOP("ID3TagItemFields", "Grouping")},
        {FieldId::ReleaseDate, &ID3TagItem::releaseDate, QT_TRANSLATE_NOOP("ID3TagItemFields", "Release Date")},
    };
    return table;
}

const ID3TagItemFields::Field &ID3TagItemFields::field(FieldId id)
{
    // No range check: the id must be one of the sixteen in the table.
    return fields()[size_t(id)];
}

QString ID3TagItemFields::label(FieldId id)
{
    // Translated in the same context the labels were marked in, so the translation files find
    // them.
    return QCoreApplication::translate("ID3TagItemFields", field(id).label);
}

QString ID3TagItemFields::value(const ID3TagItem &item, FieldId id)
{
    if (id == FieldId::Year)
        return item.year > 0 ? QString::number(item.year) : QString();
    if (id == FieldId::Cover)
        return item.coverPath;
    return item.*field(id).member;
}

void ID3TagItemFields::setValue(ID3TagItem &item, FieldId id, const QString &value)
{
    if (id == FieldId::Year)
        item.year = value.toInt();
    else if (id == FieldId::Cover)
        item.coverPath = value;
    else
        item.*field(id).member = value;
}
