#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of APE files: items of the file's APE tag. The cover is the binary item
// "COVER ART (FRONT)" holding the image file's bytes exactly, with no file name in front.
class ApeTagFile : public TagHandler
{
public:
    explicit ApeTagFile(void *fileRef);
    ~ApeTagFile() override;

    QByteArray coverData() override;

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class ApeTagFileImpl;
    std::unique_ptr<ApeTagFileImpl> d;
};

} // namespace kst
