#pragma once

#include "tags/taghandler.h"

#include <memory>

#include <taglib/tstring.h>

namespace TagLib {
namespace Ogg {
class XiphComment;
}
} // namespace TagLib

namespace kst {

// Extended fields of Ogg Vorbis files: fields of the stream's Xiph comment, the cover in the
// comment's picture list. Other Ogg streams (Opus, Ogg FLAC) get no extended fields.
class OggTagFile : public TagHandler
{
public:
    explicit OggTagFile(void *fileRef);
    ~OggTagFile() override;

    QByteArray coverData() override;

    // Fields of a Xiph comment by name, shared with the FLAC handler. Pictures never go
    // through these: they are kept in the picture lists.
    static bool hasField(const TagLib::Ogg::XiphComment *xiph, const char *name);
    static QString readField(const TagLib::Ogg::XiphComment *xiph, const char *name);
    // Replaces every value of the field; an empty value removes it.
    static void writeField(TagLib::Ogg::XiphComment *xiph, const char *name, const QString &value);

protected:
    QList<KeyFormat> formats() const override;
    bool has(KeyFormat format, const char *key) const override;
    QString read(KeyFormat format, const char *key) const override;
    void write(KeyFormat format, const char *key, const QString &value) override;
    void remove(KeyFormat format, const char *key) override;
    void writeCover(const QString &imagePath) override;
    bool hasFile() const override;

private:
    class OggTagFileImpl;
    std::unique_ptr<OggTagFileImpl> d;
};

} // namespace kst
