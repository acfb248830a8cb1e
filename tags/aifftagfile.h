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
    QList<KeyFormat> formats() const override;
    bool has(KeyFormat format, const char *key) const override;
    QString read(KeyFormat format, const char *key) const override;
    void write(KeyFormat format, const char *key, const QString &value) override;
    void remove(KeyFormat format, const char *key) override;
    void writeCover(const QString &imagePath) override;
    bool hasFile() const override;

private:
    class AiffTagFileImpl;
    std::unique_ptr<AiffTagFileImpl> d;
};

} // namespace kst
