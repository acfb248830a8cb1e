#pragma once

#include <taglib/tfile.h>

namespace kst {

// Reads a whole image file into a TagLib::ByteVector for the handlers that store a cover.
// Never writes.
class ImageReader : public TagLib::File
{
public:
    // Largest image file read as a cover. A FLAC picture block holds at most 16 MiB (24-bit
    // length) and TagLib 1.13 silently wraps larger ones into a broken file.
    static constexpr long long MaxBytes = 15 * 1024 * 1024;

    explicit ImageReader(const char *path);
    ~ImageReader() override;

    // The whole file from the current position (the start for a fresh reader). Empty when the
    // file is larger than any cover the layer stores, or is not a regular file.
    TagLib::ByteVector data();

    TagLib::Tag *tag() const override;
    TagLib::AudioProperties *audioProperties() const override;
    bool save() override;
};

} // namespace kst
