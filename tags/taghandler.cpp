/*
 * Maps each table-driven field read and write onto the four key operations a subclass gives for
 * its stores. fieldValue walks formats() in order, and within each store the write key, synonyms
 * and fallbacks, joining a separately kept total. setFieldValue writes only the first store,
 * except that clearing a field removes every alternative key in every store. The typed accessors
 * all funnel through text() and setFieldValue, while the cover goes through coverData() and
 * writeCover() instead of the table.
 */
#include "tags/taghandler.h"

#include "tags/picturerules.h"

namespace kst {

TagHandler::TagHandler(void *ref) : ID3TagAbstractFileRef(ref) {}

TagHandler::~TagHandler() = default;

const FieldKeys &TagHandler::keysOf(FieldId id, KeyFormat format)
{
    return TagFieldTable::keys(id, format);
}

QImage &TagHandler::cover()
{
    // The picture is decoded again on each call, and a reference to the member is returned, so
    // every caller sees the same image.
    PictureRules::decodeInto(coverData(), coverImage);
    return coverImage;
}

QVariant TagHandler::fieldValue(FieldId id) const
{
    // Store order decides precedence: the first store holding any key of the field wins, even when
    // a later store holds the write key itself.
    const QList<KeyFormat> stores = formats();
    for (const KeyFormat format : stores) {
        const FieldKeys &keys = keysOf(id, format);
        // isEmpty() ignores totals, so a store whose row has only total keys is skipped entirely.
        if (keys.isEmpty())
            continue;
        std::vector<const char *> order;
        if (keys.write)
            order.push_back(keys.write);
        order.insert(order.end(), keys.synonyms.begin(), keys.synonyms.end());
        order.insert(order.end(), keys.fallbacks.begin(), keys.fallbacks.end());
        for (const char *key : order) {
            // has() can be true for an empty entry, so an empty value under the write key hides
            // the synonyms and fallbacks behind it.
            if (!has(format, key))
                continue;
            QString value = read(format, key);
            // A value that already carries its own total keeps it. Otherwise "3" with a total key
            // holding "12" reads as "3/12". The loop stops at the first total key present, even
            // when it is empty and adds nothing.
            if (!value.contains(QLatin1Char('/'))) {
                for (const char *totalKey : keys.totals) {
                    if (!has(format, totalKey))
                        continue;
                    const QString total = read(format, totalKey);
                    if (!total.isEmpty())
                        value += QLatin1Char('/') + total;
                    break;
                }
            }
            return value;
        }
    }
    // A null variant means no store holds any key, which is distinct from an empty value found
    // under a key.
    return QVariant();
}

void TagHandler::setFieldValue(FieldId id, const QString &value)
{
    // The cover has no table keys and goes straight to the subclass.
    if (id == FieldId::Cover) {
        writeCover(value);
        return;
    }
    const QList<KeyFormat> stores = formats();
    if (stores.isEmpty())
        return;
    // Only the first store is written; the other stores are touched only when the field is
    // cleared.
    const KeyFormat primary = stores.front();
    const FieldKeys &keys = keysOf(id, primary);
    // Without a write key in the first store the call does nothing, not even a clear; ownsField()
    // reports the same condition.
    if (!keys.write)
        return;
    if (value.isEmpty()) {
        write(primary, keys.write, QString());
        for (const KeyFormat format : stores) {
            const FieldKeys &other = keysOf(id, format);
            std::vector<const char *> stale(other.synonyms);
            stale.insert(stale.end(), other.fallbacks.begin(), other.fallbacks.end());
            stale.insert(stale.end(), other.totals.begin(), other.totals.end());
            // The primary write key was already cleared above through write(), while the write
            // keys of the other stores are removed here.
            if (format != primary && other.write)
                stale.push_back(other.write);
            for (const char *key : stale) {
                if (has(format, key))
                    remove(format, key);
            }
        }
        return;
    }
    // A total kept under its own key stays there.
    const char *totalKey = nullptr;
    // Only a total key the file already holds is used; otherwise "3/12" goes under the write key
    // whole.
    for (const char *key : keys.totals) {
        if (has(primary, key)) {
            totalKey = key;
            break;
        }
    }
    const int slash = value.indexOf(QLatin1Char('/'));
    // For example, "3/12" with a total key held writes "3" and then "12". "3" with a total key
    // held writes "3" and removes the total key, because the total part is empty.
    const QString number = totalKey && slash >= 0 ? value.left(slash) : value;
    write(primary, keys.write, number);
    // Synonyms are updated only where the file has them; no new keys are created.
    for (const char *key : keys.synonyms) {
        if (has(primary, key))
            write(primary, key, number);
    }
    if (totalKey) {
        const QString total = slash >= 0 ? value.mid(slash + 1) : QString();
        if (total.isEmpty())
            remove(primary, totalKey);
        else
            write(primary, totalKey, total);
    }
}

bool TagHandler::ownsField(FieldId id) const
{
    const QList<KeyFormat> stores = formats();
    // These are the same conditions setFieldValue needs before it writes a non-cover field.
    return hasFile() && !stores.isEmpty() && keysOf(id, stores.front()).write;
}

QString TagHandler::text(FieldId id) const
{
    const QVariant value = fieldValue(id);
    // A null variant becomes an empty string, so callers of the accessors cannot tell a missing
    // field from an empty one.
    return value.isNull() ? QString() : value.toString();
}

QString TagHandler::lyrics() const { return text(FieldId::Lyrics); }
QString TagHandler::albumArtist() const { return text(FieldId::AlbumArtist); }
QString TagHandler::disc() const { return text(FieldId::Disc); }
QString TagHandler::copyright() const { return text(FieldId::Copyright); }
QString TagHandler::composer() const { return text(FieldId::Composer); }
QString TagHandler::publisher() const { return text(FieldId::Publisher); }
QString TagHandler::grouping() const { return text(FieldId::Grouping); }
QString TagHandler::releaseDate() const { return text(FieldId::ReleaseDate); }

// This matches setFieldValue(FieldId::Cover, imagePath), which takes the same path to writeCover.
void TagHandler::setCover(const QString &imagePath) { writeCover(imagePath); }
void TagHandler::setLyrics(const QString &value) { setFieldValue(FieldId::Lyrics, value); }
void TagHandler::setAlbumArtist(const QString &value) { setFieldValue(FieldId::AlbumArtist, value); }
void TagHandler::setDisc(const QString &value) { setFieldValue(FieldId::Disc, value); }
void TagHandler::setCopyright(const QString &value) { setFieldValue(FieldId::Copyright, value); }
void TagHandler::setComposer(const QString &value) { setFieldValue(FieldId::Composer, value); }
void TagHandler::setPublisher(const QString &value) { setFieldValue(FieldId::Publisher, value); }
void TagHandler::setGrouping(const QString &value) { setFieldValue(FieldId::Grouping, value); }
void TagHandler::setReleaseDate(const QString &value) { setFieldValue(FieldId::ReleaseDate, value); }

} // namespace kst
