#pragma once

#include "tags/id3tagabstractfileref.h"
#include "tags/tagfieldtable.h"
#include "tags/tagtypes.h"

#include <QVariant>

#include <taglib/fileref.h>

namespace kst {

// What the eight per-format handlers share: every field goes through the field table. A
// handler names the keyed stores it reads (formats(), the first one is written) and gives
// four operations on a key of such a store; the rules for alternative keys, separate totals
// and clearing live here, once for every format. The 18 extended operations are thin
// wrappers over fieldValue and setFieldValue.
class TagHandler : public ID3TagAbstractFileRef
{
public:
    explicit TagHandler(void *fileRef);
    ~TagHandler() override;

    // The file of a TagLib::FileRef as the TagLib class T; null when the reference is null,
    // failed, or holds a file of another class.
    template <class T> static T *fileOf(void *fileRef)
    {
        auto *ref = static_cast<TagLib::FileRef *>(fileRef);
        return ref && !ref->isNull() ? dynamic_cast<T *>(ref->file()) : nullptr;
    }

    // Decodes coverData() into coverImage; a file without a readable picture leaves
    // coverImage as it was.
    QImage &cover() override;
    QString lyrics() const override;
    QString albumArtist() const override;
    QString disc() const override;
    QString copyright() const override;
    QString composer() const override;
    QString publisher() const override;
    QString grouping() const override;
    QString releaseDate() const override;

    void setCover(const QString &imagePath) override;
    void setLyrics(const QString &value) override;
    void setAlbumArtist(const QString &value) override;
    void setDisc(const QString &value) override;
    void setCopyright(const QString &value) override;
    void setComposer(const QString &value) override;
    void setPublisher(const QString &value) override;
    void setGrouping(const QString &value) override;
    void setReleaseDate(const QString &value) override;

    // The field as the first store holding one of its keys gives it: the write key, then the
    // synonyms, then the fallbacks; a separate total joined with "/". Null when no store
    // holds it.
    QVariant fieldValue(FieldId id) const override;
    // Writes the value under the first store's write key and keeps the synonyms the file
    // holds in step; a total read from a separate key is written back there. An empty value
    // clears the field under every key and store it may have been read from.
    void setFieldValue(FieldId id, const QString &value) override;
    bool ownsField(FieldId id) const override;

    // Keys of the field in a store, from the table.
    static const FieldKeys &keysOf(FieldId id, KeyFormat format);

protected:
    // The stores this handler reads, in order; the first one is written.
    virtual QList<KeyFormat> formats() const = 0;
    // Whether the store holds the key (possibly with an empty value).
    virtual bool has(KeyFormat format, const char *key) const = 0;
    virtual QString read(KeyFormat format, const char *key) const = 0;
    // An empty value clears the key in the way of the format (some keep an empty entry).
    virtual void write(KeyFormat format, const char *key, const QString &value) = 0;
    virtual void remove(KeyFormat format, const char *key) = 0;
    // Replaces the cover by the image file at imagePath; a path that does not hold a picture
    // removes it.
    virtual void writeCover(const QString &imagePath) = 0;
    // The file is of the handler's TagLib class (an .ogg file may hold Opus, for one).
    virtual bool hasFile() const = 0;

private:
    QString text(FieldId id) const;
};

} // namespace kst
