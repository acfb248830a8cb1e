#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of AIFF files: frames of the ID3v2 tag in the file's "ID3 " chunk. An empty
// text value removes the frame.
class AiffTagFile : public TagHandler
{
public:
    explicit AiffTagFile(void *fileRef);
    ~AiffTagFile() override;

    QByteArray coverData() override;

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class AiffTagFileImpl;
    std::unique_ptr<AiffTagFileImpl> d;
};

} // namespace kst
