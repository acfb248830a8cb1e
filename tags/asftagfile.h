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
    QList<KeyFormat> formats() const override;
    bool has(KeyFormat format, const char *key) const override;
    QString read(KeyFormat format, const char *key) const override;
    void write(KeyFormat format, const char *key, const QString &value) override;
    void remove(KeyFormat format, const char *key) override;
    void writeCover(const QString &imagePath) override;
    bool hasFile() const override;

private:
    class AsfTagFileImpl;
    std::unique_ptr<AsfTagFileImpl> d;
};

} // namespace kst
