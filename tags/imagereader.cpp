#include "tags/imagereader.h"

#include <sys/stat.h>

namespace kst {

ImageReader::ImageReader(const char *path) : TagLib::File(TagLib::FileName(path))
{
    // A directory or a device opens fine with fopen; its "length" is meaningless and reading
    // it whole could take all memory or never end.
    struct stat st;
    if (isOpen() && (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)))
        setValid(false);
}

ImageReader::~ImageReader() = default;

TagLib::ByteVector ImageReader::data()
{
    if (!isOpen() || !isValid())
        return TagLib::ByteVector();
    const long size = length();
    if (size <= 0 || size > MaxBytes)
        return TagLib::ByteVector();
    return readBlock(static_cast<unsigned long>(size));
}

TagLib::Tag *ImageReader::tag() const
{
    return nullptr;
}

TagLib::AudioProperties *ImageReader::audioProperties() const
{
    return nullptr;
}

bool ImageReader::save()
{
    return false;
}

} // namespace kst
