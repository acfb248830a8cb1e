#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of APE files: items of the file's APE tag. The cover is the binary item
// "Cover Art (Front)" in the standard form, a file name, a NUL, then the image file's bytes;
// a value of raw image bytes, as earlier versions wrote it, reads as well.
class ApeTagFile : public TagHandler
{
public:
    explicit ApeTagFile(void *fileRef);
    ~ApeTagFile() override;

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
    class ApeTagFileImpl;
    std::unique_ptr<ApeTagFileImpl> d;
};

} // namespace kst
