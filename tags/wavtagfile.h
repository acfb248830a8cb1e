#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of WAV files: fields of the file's RIFF INFO chunk. WAV files carry no cover
// here: cover() leaves coverImage null and setCover() does nothing.
class WavTagFile : public TagHandler
{
public:
    explicit WavTagFile(void *fileRef);
    ~WavTagFile() override;

protected:
    QVariant get(TagPropertiesKey key) const override;
    void set(TagPropertiesKey key, const QString &value, ItemType type) override;

private:
    class WavTagFileImpl;
    std::unique_ptr<WavTagFileImpl> d;
};

} // namespace kst
