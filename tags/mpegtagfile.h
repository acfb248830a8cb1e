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
    QList<KeyFormat> formats() const override;
    bool has(KeyFormat format, const char *key) const override;
    QString read(KeyFormat format, const char *key) const override;
    void write(KeyFormat format, const char *key, const QString &value) override;
    void remove(KeyFormat format, const char *key) override;
    void writeCover(const QString &imagePath) override;
    bool hasFile() const override;

private:
    class MpegTagFileImpl;
    std::unique_ptr<MpegTagFileImpl> d;
};

} // namespace kst
