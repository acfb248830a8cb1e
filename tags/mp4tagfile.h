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
    QList<KeyFormat> formats() const override;
    bool has(KeyFormat format, const char *key) const override;
    QString read(KeyFormat format, const char *key) const override;
    void write(KeyFormat format, const char *key, const QString &value) override;
    void remove(KeyFormat format, const char *key) override;
    void writeCover(const QString &imagePath) override;
    bool hasFile() const override;

private:
    class Mp4TagFileImpl;
    std::unique_ptr<Mp4TagFileImpl> d;
};

} // namespace kst
