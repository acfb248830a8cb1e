#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of WMA and ASF files: attributes of the ASF tag. An empty text value keeps
// the attribute with an empty string; the cover is the first "WM/Picture" of type front cover.
class AsfTagFile : public TagHandler
{
public:
    explicit AsfTagFile(void *fileRef);
    ~AsfTagFile() override;

    QByteArray coverData() override;

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class AsfTagFileImpl;
    std::unique_ptr<AsfTagFileImpl> d;
};

} // namespace kst
