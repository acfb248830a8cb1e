/*
 * Lists every tag a TagLib file holds as flat Entry triples of tag name, key and value.
 * RawTags::list picks the file's concrete class by dynamic_cast and passes each tag that class can
 * carry to an add function. Every add function accepts null, so an absent tag adds nothing. Each
 * add function appends in the tag's own stored order. Pictures go through pictureText, which uses
 * the stated MIME type and falls back on mimeTypeOf's signature check of the bytes. A file of no
 * listed kind falls back on TagLib's generic property map.
 */
#include "tags/rawtags.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace kst {

namespace {

using Entries = QList<RawTags::Entry>;

// An empty MIME type reads as "unknown type": ("", 5120) gives "unknown type, 5120 bytes".
QString pictureText(const QString &mimeType, int size)
{
    return QStringLiteral("%1, %2 bytes").arg(mimeType.isEmpty() ? QStringLiteral("unknown type") : mimeType).arg(size);
}

// The stated type wins over the sniffed one, and when both are empty the overload above prints
// "unknown type". The default argument serves MP4 covers, which are passed here without a MIME
// string and so are always sniffed.
QString pictureText(const TagLib::ByteVector &data, const TagLib::String &mimeType = TagLib::String())
{
    const QByteArray bytes = PictureRules::toByteArray(data);
    const QString stated = toQString(mimeType);
    return pictureText(stated.isEmpty() ? RawTags::mimeTypeOf(bytes) : stated, bytes.size());
}

// One entry per frame, in frame order, all under a name built from the header's major version,
// such as "ID3v2.3". In TagLib, UserTextIdentificationFrame derives from TextIdentificationFrame,
// so the TXXX test must come before the plain text-frame test or TXXX frames would lose their
// description.
void addId3v2(Entries &out, const TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return;
    const QString name = QStringLiteral("ID3v2.%1").arg(tag->header()->majorVersion());
    for (TagLib::ID3v2::Frame *frame : tag->frameList()) {
        // The frame ID is four bytes and is read as Latin-1 text, such as "TIT2".
        QString key = QString::fromLatin1(QByteArray(frame->frameID().data(), int(frame->frameID().size())));
        QString value;
        if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame)) {
            value = pictureText(picture->picture(), picture->mimeType());
        } else if (auto *user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame)) {
            key += QLatin1Char(':') + toQString(user->description());
            const TagLib::StringList fields = user->fieldList();
            QStringList values;
            // Field 0 of a TXXX frame is its description, which is already in the key, so the
            // values start at index 1 and several values are joined with spaces.
            for (size_t i = 1; i < fields.size(); ++i)
                values.append(toQString(fields[i]));
            value = values.join(QLatin1Char(' '));
        } else if (auto *comment = dynamic_cast<TagLib::ID3v2::CommentsFrame *>(frame)) {
            key += QLatin1Char(':') + toQString(comment->description());
            value = toQString(comment->text());
        } else if (auto *lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(frame)) {
            key += QLatin1Char(':') + toQString(lyrics->description());
            value = toQString(lyrics->text());
        } else if (dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame)) {
            value = toQString(frame->toString());
        } else {
            // Frames of any other class appear only as their size.
            value = QStringLiteral("%1 bytes").arg(frame->size());
        }
        out.append({name, key, value});
    }
}

// Only the fields that hold something are listed. Year and track are 0 when unset, so they map to
// an empty string and are skipped.
void addId3v1(Entries &out, const TagLib::Tag *tag)
{
    if (!tag)
        return;
    const QString name = QStringLiteral("ID3v1");
    const QList<QPair<const char *, QString>> fields = {
        {"title", toQString(tag->title())},   {"artist", toQString(tag->artist())},
        {"album", toQString(tag->album())},   {"year", tag->year() ? QString::number(tag->year()) : QString()},
        {"comment", toQString(tag->comment())}, {"track", tag->track() ? QString::number(tag->track()) : QString()},
        {"genre", toQString(tag->genre())},
    };
    for (const auto &field : fields) {
        if (!field.second.isEmpty())
            out.append({name, QLatin1String(field.first), field.second});
    }
}

// Each value of a multi-valued field becomes its own entry, so two ARTIST values give two rows
// with the same key.
void addXiph(Entries &out, const TagLib::Ogg::XiphComment *xiph)
{
    if (!xiph)
        return;
    const QString name = QStringLiteral("Xiph");
    const TagLib::Ogg::FieldListMap &fields = xiph->fieldListMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        for (const TagLib::String &value : it->second)
            out.append({name, toQString(it->first), toQString(value)});
    }
    // Pictures held in the comment are listed after all text fields, under METADATA_BLOCK_PICTURE.
    for (const TagLib::FLAC::Picture *picture : const_cast<TagLib::Ogg::XiphComment *>(xiph)->pictureList())
        out.append({name, QStringLiteral("METADATA_BLOCK_PICTURE"), pictureText(picture->data(), picture->mimeType())});
}

// The picture blocks of a native FLAC file are listed apart from its Xiph comment. The key is the
// numeric picture type, so a front cover shows as "type 3".
void addFlacPictures(Entries &out, TagLib::FLAC::File *flac)
{
    for (const TagLib::FLAC::Picture *picture : flac->pictureList())
        out.append({QStringLiteral("FLAC picture"), QStringLiteral("type %1").arg(int(picture->type())),
                    pictureText(picture->data(), picture->mimeType())});
}

// Items that are not binary list each of their values. A binary item is shown as a picture when
// its bytes, or the bytes after its first NUL, carry a known signature. Otherwise it is shown only
// as a byte count.
void addApe(Entries &out, const TagLib::APE::Tag *tag)
{
    if (!tag)
        return;
    const QString name = QStringLiteral("APE");
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    for (auto it = items.begin(); it != items.end(); ++it) {
        const TagLib::APE::Item &item = it->second;
        const QString key = toQString(item.key());
        if (item.type() != TagLib::APE::Item::Binary) {
            for (const TagLib::String &value : item.values())
                out.append({name, key, toQString(value)});
            continue;
        }
        // A standard cover item holds a file name and a NUL before the picture.
        QByteArray data = PictureRules::toByteArray(item.binaryData());
        // The prefix is cut only when the bytes do not already start with a known signature,
        // because a raw JPEG holds zero bytes in its header. For example, "cover.jpg", a NUL, then
        // FF D8 FF... sniffs as empty, loses its first ten bytes and then sniffs as image/jpeg.
        if (RawTags::mimeTypeOf(data).isEmpty() && data.indexOf('\0') >= 0)
            data = data.mid(data.indexOf('\0') + 1);
        const QString type = RawTags::mimeTypeOf(data);
        // An unrecognised item reports the full stored size, including any name prefix.
        out.append({name, key, type.isEmpty() ? QStringLiteral("%1 bytes").arg(item.binaryData().size())
                                              : pictureText(type, data.size())});
    }
}

// Scalar attribute types are printed directly. Every other type is tried as a WM/Picture, and is
// shown as a byte count when it is not a valid one.
QString asfText(const TagLib::ASF::Attribute &attribute)
{
    switch (attribute.type()) {
    case TagLib::ASF::Attribute::UnicodeType: return toQString(attribute.toString());
    case TagLib::ASF::Attribute::BoolType: return attribute.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case TagLib::ASF::Attribute::DWordType: return QString::number(attribute.toUInt());
    case TagLib::ASF::Attribute::QWordType: return QString::number(attribute.toULongLong());
    case TagLib::ASF::Attribute::WordType: return QString::number(attribute.toUShort());
    default: break;
    }
    const TagLib::ASF::Picture picture = attribute.toPicture();
    if (picture.isValid())
        return pictureText(picture.picture(), picture.mimeType());
    return QStringLiteral("%1 bytes").arg(attribute.toByteVector().size());
}

// The five content-description fields come first, and only when they are not empty. Then every
// value of every extended attribute follows, in map order.
void addAsf(Entries &out, const TagLib::ASF::Tag *tag)
{
    if (!tag)
        return;
    const QString name = QStringLiteral("ASF");
    // The content description object.
    const QList<QPair<const char *, TagLib::String>> described = {
        {"Title", tag->title()},       {"Author", tag->artist()}, {"Copyright", tag->copyright()},
        {"Description", tag->comment()}, {"Rating", tag->rating()},
    };
    for (const auto &field : described) {
        if (!field.second.isEmpty())
            out.append({name, QLatin1String(field.first), toQString(field.second)});
    }
    const TagLib::ASF::AttributeListMap &attributes = tag->attributeListMap();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        for (const TagLib::ASF::Attribute &attribute : it->second)
            out.append({name, toQString(it->first), asfText(attribute)});
    }
}

// The covr, trkn and disk atoms get their own formats. Any other atom is shown as a string list
// when it has one, else as byte sizes, else as its integer value.
void addMp4(Entries &out, const TagLib::MP4::Tag *tag)
{
    if (!tag)
        return;
    const QString name = QStringLiteral("MP4");
    const TagLib::MP4::ItemMap &items = tag->itemMap();
    for (auto it = items.begin(); it != items.end(); ++it) {
        // Atom names are Latin-1 ("\251nam").
        const QString key = QString::fromLatin1(it->first.toCString(false));
        const TagLib::MP4::Item &item = it->second;
        if (key == QLatin1String("covr")) {
            for (const TagLib::MP4::CoverArt &cover : item.toCoverArtList())
                out.append({name, key, pictureText(cover.data())});
        } else if (key == QLatin1String("trkn") || key == QLatin1String("disk")) {
            const TagLib::MP4::Item::IntPair pair = item.toIntPair();
            // The track atom for track 3 of 12 prints as "3/12", and an unset total prints as
            // "3/0".
            out.append({name, key, QStringLiteral("%1/%2").arg(pair.first).arg(pair.second)});
        } else if (!item.toStringList().isEmpty()) {
            for (const TagLib::String &value : item.toStringList())
                out.append({name, key, toQString(value)});
        } else if (!item.toByteVectorList().isEmpty()) {
            for (const TagLib::ByteVector &value : item.toByteVectorList())
                out.append({name, key, QStringLiteral("%1 bytes").arg(value.size())});
        } else {
            out.append({name, key, QString::number(item.toInt())});
        }
    }
}

// RIFF INFO chunk IDs are four-byte vectors, decoded as Latin-1. Each ID holds one string value.
void addInfo(Entries &out, const TagLib::RIFF::Info::Tag *tag)
{
    if (!tag)
        return;
    const TagLib::RIFF::Info::FieldListMap fields = tag->fieldListMap();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        out.append({QStringLiteral("RIFF INFO"),
                    QString::fromLatin1(QByteArray(it->first.data(), int(it->first.size()))), toQString(it->second)});
    }
}

} // namespace

// Only leading bytes are checked, and bytes too short for a signature yield an empty string. WebP
// needs "RIFF" and also "WEBP" at offset 8, so RIFF audio such as WAV data is not taken for an
// image. Any data that begins with "BM" counts as BMP.
QString RawTags::mimeTypeOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("image/png");
    if (bytes.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    if (bytes.startsWith("BM"))
        return QStringLiteral("image/bmp");
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QString();
}

// A null file gives an empty list. The branch order matters. The last typed test asks whether the
// file's tag() is a XiphComment, which catches the Ogg kinds after every concrete class above has
// been ruled out.
QList<RawTags::Entry> RawTags::list(TagLib::File *file)
{
    Entries out;
    if (!file)
        return out;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        // Presence is checked first, and a missing tag is passed as null. For MPEG the output
        // order is ID3v2, APE, then ID3v1.
        addId3v2(out, mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr);
        addApe(out, mpeg->hasAPETag() ? mpeg->APETag() : nullptr);
        addId3v1(out, mpeg->hasID3v1Tag() ? mpeg->ID3v1Tag() : nullptr);
    } else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        // For AIFF files, TagLib's tag() is the ID3v2 tag.
        addId3v2(out, aiff->hasID3v2Tag() ? aiff->tag() : nullptr);
    } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        addId3v2(out, wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr);
        addInfo(out, wav->hasInfoTag() ? wav->InfoTag() : nullptr);
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        addXiph(out, flac->hasXiphComment() ? flac->xiphComment() : nullptr);
        // Native FLAC pictures come between the Xiph comment and any ID3 tags.
        addFlacPictures(out, flac);
        addId3v2(out, flac->hasID3v2Tag() ? flac->ID3v2Tag() : nullptr);
        addId3v1(out, flac->hasID3v1Tag() ? flac->ID3v1Tag() : nullptr);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        addApe(out, ape->hasAPETag() ? ape->APETag() : nullptr);
        addId3v1(out, ape->hasID3v1Tag() ? ape->ID3v1Tag() : nullptr);
    } else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        // The ASF tag is passed unchecked, because addAsf returns early on null.
        addAsf(out, asf->tag());
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        addMp4(out, mp4->hasMP4Tag() ? mp4->tag() : nullptr);
    } else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag())) {
        // Ogg Vorbis, Opus, Speex and Ogg FLAC streams.
        addXiph(out, xiph);
    } else {
        // Every value of every property becomes an entry under the tag name "properties".
        const TagLib::PropertyMap properties = file->properties();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            for (const TagLib::String &value : it->second)
                out.append({QStringLiteral("properties"), toQString(it->first), toQString(value)});
        }
    }
    return out;
}

} // namespace kst
