#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of the MP4 family: atoms of the file's MP4 tag. The disc is the integer pair
// "disk"; the cover is the first entry of "covr".
class Mp4TagFile : public TagHandler
{
public:
    explicit Mp4TagFile(void *fileRef);
    ~Mp4TagFile() override;

    QByteArray coverData() override;

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class Mp4TagFileImpl;
    std::unique_ptr<Mp4TagFileImpl> d;
};

} // namespace kst
