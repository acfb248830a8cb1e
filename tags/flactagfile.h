#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of FLAC files. The text fields live in the Xiph comment or, when the
// preference flacTag is 1 at the moment the handler is built, in an ID3v2 tag; the cover is a
// FLAC picture block in both modes, so switching modes never loses or doubles a cover.
class FlacTagFile : public TagHandler
{
public:
    explicit FlacTagFile(void *fileRef);
    ~FlacTagFile() override;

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
    class FlacTagFileImpl;
    std::unique_ptr<FlacTagFileImpl> d;
};

} // namespace kst
