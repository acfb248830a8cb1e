#pragma once

#include "tags/taghandler.h"

#include <memory>

#include <taglib/tstring.h>

namespace kst {

// Extended fields of Ogg Vorbis files: fields of the stream's Xiph comment, the cover in the
// comment's picture list. Other Ogg streams (Opus, Ogg FLAC) get no extended fields.
class OggTagFile : public TagHandler
{
public:
    explicit OggTagFile(void *fileRef);
    ~OggTagFile() override;

    QByteArray coverData() override;

    // The Xiph comment field of an extended field, shared with the FLAC handler. The composer
    // is "PERFORMER"; the cover's name "METADATA_BLOCK_PICTURE" is a key only, pictures go
    // through the picture lists.
    static const TagLib::String &xiphField(TagPropertiesKey key);

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class OggTagFileImpl;
    std::unique_ptr<OggTagFileImpl> d;
};

} // namespace kst
