#pragma once

#include "tags/taghandler.h"

#include <memory>

namespace kst {

// Extended fields of WAV files: fields of the file's RIFF INFO chunk, read from the frames of
// its ID3v2 chunk when INFO lacks them. The common fields live in the ID3v2 chunk; when the
// file came with an INFO chunk, its copies of them (INAM, IART, ...) are kept in step, and
// they are read when the ID3v2 chunk lacks a field. WAV files carry no cover here: cover()
// leaves coverImage null and setCover() does nothing.
class WavTagFile : public TagHandler
{
public:
    explicit WavTagFile(void *fileRef);
    ~WavTagFile() override;

    void followCommonField(FieldId id, const QString &value) override;
    // The track is the handler's own: TRCK in the ID3v2 chunk, INFO's copy kept in step.
    // (TagLib's property map would rewrite the whole INFO chunk from the ID3v2 chunk.)
    bool ownsField(FieldId id) const override;
    QVariant fieldValue(FieldId id) const override;
    void setFieldValue(FieldId id, const QString &value) override;

protected:
    QList<KeyFormat> formats() const override;
    bool has(KeyFormat format, const char *key) const override;
    QString read(KeyFormat format, const char *key) const override;
    void write(KeyFormat format, const char *key, const QString &value) override;
    void remove(KeyFormat format, const char *key) override;
    void writeCover(const QString &imagePath) override;
    bool hasFile() const override;

private:
    class WavTagFileImpl;
    std::unique_ptr<WavTagFileImpl> d;
};

} // namespace kst
