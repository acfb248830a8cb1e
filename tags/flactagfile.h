#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of FLAC files. The text fields live in the Xiph comment or, when the
// preference flacTag is 1 at the moment the handler is built, in an ID3v2 tag; the cover is a
// FLAC picture block in both modes, so switching modes never loses or doubles a cover.
class FlacTagFile : public TagHandler
{
public:
    explicit FlacTagFile(void *fileRef);
    ~FlacTagFile() override;

    QByteArray coverData() override;

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class FlacTagFileImpl;
    std::unique_ptr<FlacTagFileImpl> d;
};

} // namespace kst
