#include "tags/id3v2frames.h"

#include "tags/picturerules.h"
#include "tags/tagfieldtable.h"
#include "tags/tagstring.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <cstring>

namespace kst {

namespace {

// The frame ID of a field, from the field table.
TagLib::ByteVector frameOf(FieldId id)
{
    return TagLib::ByteVector(TagFieldTable::keys(id, KeyFormat::Id3v2).write);
}

const char releaseDateDescription[] = "RELEASETIME";

TagLib::ID3v2::Frame *firstFrame(const TagLib::ID3v2::Tag *tag, const TagLib::ByteVector &frameId)
{
    if (!tag)
        return nullptr;
    const TagLib::ID3v2::FrameListMap &map = tag->frameListMap();
    const auto it = map.find(frameId);
    if (it == map.end() || it->second.isEmpty())
        return nullptr;
    return it->second.front();
}

void removeReleaseDateCopy(TagLib::ID3v2::Tag *tag)
{
    while (auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, releaseDateDescription))
        tag->removeFrame(frame);
}

// The description of a "TXXX:NAME" key, or null for a frame ID.
const char *userTextName(const char *key)
{
    return std::strncmp(key, "TXXX:", 5) == 0 ? key + 5 : nullptr;
}

} // namespace

bool Id3v2Frames::has(const TagLib::ID3v2::Tag *tag, const char *key)
{
    if (!tag)
        return false;
    if (const char *name = userTextName(key))
        return TagLib::ID3v2::UserTextIdentificationFrame::find(const_cast<TagLib::ID3v2::Tag *>(tag), name);
    return firstFrame(tag, TagLib::ByteVector(key));
}

QString Id3v2Frames::read(const TagLib::ID3v2::Tag *tag, const char *key)
{
    if (!tag)
        return QString();
    if (const char *name = userTextName(key)) {
        auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(const_cast<TagLib::ID3v2::Tag *>(tag), name);
        const TagLib::StringList values = frame ? frame->fieldList() : TagLib::StringList();
        // fieldList() starts with the description.
        return values.size() >= 2 ? toQString(values[1]) : QString();
    }
    TagLib::ID3v2::Frame *frame = firstFrame(tag, TagLib::ByteVector(key));
    if (auto *lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(frame))
        return toQString(lyrics->text());
    if (auto *textFrame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame))
        return toQString(textFrame->toString());
    return QString();
}

void Id3v2Frames::remove(TagLib::ID3v2::Tag *tag, const char *key)
{
    if (!tag)
        return;
    if (const char *name = userTextName(key)) {
        while (auto *frame = TagLib::ID3v2::UserTextIdentificationFrame::find(tag, name))
            tag->removeFrame(frame);
        return;
    }
    tag->removeFrames(TagLib::ByteVector(key));
}

void Id3v2Frames::write(TagLib::ID3v2::Tag *tag, const char *key, const QString &value, bool keepEmpty)
{
    if (!tag)
        return;
    const TagLib::ByteVector frameId(key);
    // New lyrics go into the frame that showed the old ones, so its language and description
    // stay; lyrics in further languages are left as they are.
    if (frameId == frameOf(FieldId::Lyrics) && !value.isEmpty()) {
        if (auto *shown = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame *>(firstFrame(tag, frameId))) {
            shown->setText(toTagString(value));
            return;
        }
    }
    remove(tag, key);
    if (frameId == frameOf(FieldId::ReleaseDate))
        removeReleaseDateCopy(tag);
    if (value.isEmpty() && !keepEmpty)
        return;
    if (const char *name = userTextName(key)) {
        tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String(name),
                                                                     TagLib::StringList(toTagString(value)),
                                                                     TagLib::String::UTF8));
        return;
    }
    if (frameId == frameOf(FieldId::Lyrics)) {
        // Latin-1 is only the starting point: TagLib moves to UTF-16 or UTF-8 when the text
        // needs it.
        auto *frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::Latin1);
        frame->setText(toTagString(value));
        tag->addFrame(frame);
        return;
    }
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(frameId, TagLib::String::UTF8);
    frame->setText(TagLib::StringList(toTagString(value)));
    tag->addFrame(frame);
}

QByteArray Id3v2Frames::picture(const TagLib::ID3v2::Tag *tag)
{
    auto *frame = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(firstFrame(tag, frameOf(FieldId::Cover)));
    return frame ? PictureRules::toByteArray(frame->picture()) : QByteArray();
}

void Id3v2Frames::setPicture(TagLib::ID3v2::Tag *tag, const QString &imagePath)
{
    if (!tag)
        return;
    const TagLib::ByteVector data = PictureRules::readImageFile(imagePath);
    // The cover shown is the first picture frame. A new cover takes its place, first again;
    // the other pictures (a back cover, an artist's photo) follow in their order. Without a
    // new cover every picture goes, or the next one would show as the cover.
    TagLib::ID3v2::FrameList others;
    if (!data.isEmpty()) {
        others = tag->frameList(frameOf(FieldId::Cover));
        if (!others.isEmpty())
            others.erase(others.begin());
        for (TagLib::ID3v2::Frame *kept : others)
            tag->removeFrame(kept, false);
    }
    tag->removeFrames(frameOf(FieldId::Cover));
    if (data.isEmpty())
        return;
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType(toTagString(PictureRules::id3v2MimeType(imagePath)));
    frame->setPicture(data);
    tag->addFrame(frame);
    for (TagLib::ID3v2::Frame *kept : others)
        tag->addFrame(kept);
}

void Id3v2Frames::prepareReleaseDate(TagLib::ID3v2::Tag *tag, int version)
{
    if (!tag)
        return;
    TagLib::ID3v2::Frame *frame = firstFrame(tag, frameOf(FieldId::ReleaseDate));
    if (!frame)
        return;
    removeReleaseDateCopy(tag);
    if (version != 3)
        return;
    auto *copy = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String(releaseDateDescription),
                                                                 TagLib::StringList(frame->toString()),
                                                                 TagLib::String::UTF8);
    tag->addFrame(copy);
}

} // namespace kst
