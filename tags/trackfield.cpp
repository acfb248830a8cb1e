/*
 * Sets a file's track number directly in the tags it holds, leaving every other field as it is.
 * The format is chosen by a chain of dynamic_casts, with each branch writing its format's main tag
 * and updating secondary tags only when the file already has them. Values may carry a total, as in
 * "3/12". ID3v1 and RIFF INFO get the number before the slash, MP4 gets both parts as integers,
 * and the text tags get the string as given.
 */
#include "tags/trackfield.h"

#include "tags/tagstring.h"

#include <QStringList>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace kst {

namespace {

// The first TRCK frame takes the value in place (its encoding stays); further ones go.
void setId3v2(TagLib::ID3v2::Tag *tag, const TagLib::String &value)
{
    if (!tag)
        return;
    const TagLib::ID3v2::FrameList frames = tag->frameList("TRCK");
    TagLib::ID3v2::TextIdentificationFrame *kept = nullptr;
    // For example, with two TRCK frames and the value "5", the first text frame is kept and the
    // second is removed. An empty value removes every TRCK frame.
    for (TagLib::ID3v2::Frame *frame : frames) {
        auto *text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame);
        if (!kept && text && !value.isEmpty())
            kept = text;
        else
            tag->removeFrame(frame);
    }
    if (value.isEmpty())
        return;
    if (kept) {
        kept->setText(value);
        return;
    }
    // Only a newly made frame is UTF-8; a reused frame keeps its encoding.
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame("TRCK", TagLib::String::UTF8);
    frame->setText(value);
    tag->addFrame(frame);
}

// ID3v1 keeps the number alone, 0 for none.
void setId3v1(TagLib::ID3v1::Tag *tag, const QString &value)
{
    // "3/12" becomes 3. An empty or non-numeric value becomes 0, which ID3v1 takes as no track.
    if (tag)
        tag->setTrack(value.section(QLatin1Char('/'), 0, 0).toUInt());
}

void setXiph(TagLib::Ogg::XiphComment *xiph, const TagLib::String &value)
{
    if (!xiph)
        return;
    // Replacing drops every earlier value; nothing is added for an empty one.
    xiph->addField("TRACKNUMBER", value, true);
}

void setApe(TagLib::APE::Tag *tag, const TagLib::String &value)
{
    if (!tag)
        return;
    // Passing true to addValue replaces every earlier value of TRACK instead of appending one.
    if (value.isEmpty())
        tag->removeItem("TRACK");
    else
        tag->addValue("TRACK", value, true);
}

} // namespace

void TrackField::set(TagLib::File *file, const QString &text)
{
    if (!file)
        return;
    // The text is converted once for the string tags; the QString is kept for the numeric tags,
    // which parse it themselves.
    const TagLib::String value = toTagString(text);
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        // Passing true creates the ID3v2 tag when the file lacks one, while ID3v1 and APE are
        // updated only when they are already present.
        setId3v2(mpeg->ID3v2Tag(true), value);
        if (mpeg->hasID3v1Tag())
            setId3v1(mpeg->ID3v1Tag(), text);
        if (mpeg->hasAPETag())
            setApe(mpeg->APETag(), value);
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        setXiph(flac->xiphComment(true), value);
        if (flac->hasID3v2Tag())
            setId3v2(flac->ID3v2Tag(), value);
        if (flac->hasID3v1Tag())
            setId3v1(flac->ID3v1Tag(), text);
    } else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag())) {
        setXiph(xiph, value);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        setApe(ape->APETag(true), value);
        if (ape->hasID3v1Tag())
            setId3v1(ape->ID3v1Tag(), text);
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        TagLib::MP4::Tag *tag = mp4->tag();
        if (!tag)
            return;
        if (text.isEmpty()) {
            tag->removeItem("trkn");
            return;
        }
        // "3/12" becomes Item(3, 12). "3" becomes Item(3, 0), because the missing part reads as
        // empty, and a non-numeric part becomes 0.
        const QStringList parts = text.split(QLatin1Char('/'));
        tag->setItem("trkn", TagLib::MP4::Item(parts.value(0).toInt(), parts.value(1).toInt()));
    } else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        TagLib::ASF::Tag *tag = asf->tag();
        if (!tag)
            return;
        if (text.isEmpty())
            tag->removeItem("WM/TrackNumber");
        else
            tag->setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(value));
    } else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        setId3v2(aiff->tag(), value);
    } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        setId3v2(wav->ID3v2Tag(), value);
        // INFO gets only the number before the slash, as with ID3v1.
        wav->InfoTag()->setTrack(text.section(QLatin1Char('/'), 0, 0).toUInt());
    } else {
        // Formats without a handler of their own: the property interface is all there is.
        TagLib::PropertyMap map = file->properties();
        // The old values are erased first so that TRACKNUMBER holds only the new one; an empty
        // value leaves it erased.
        map.erase("TRACKNUMBER");
        if (!value.isEmpty())
            map.insert("TRACKNUMBER", TagLib::StringList(value));
        file->setProperties(map);
    }
}

} // namespace kst
