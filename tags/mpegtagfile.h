#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of MP3 files: frames of the file's ID3v2 tag. An empty text value leaves
// an empty frame behind; the first APIC frame is the cover, whatever its picture type.
class MpegTagFile : public TagHandler
{
public:
    explicit MpegTagFile(void *fileRef);
    ~MpegTagFile() override;

    QByteArray coverData() override;

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class MpegTagFileImpl;
    std::unique_ptr<MpegTagFileImpl> d;
};

} // namespace kst
