/*
 * Records the values given to one file's setters, estimates how many bytes a save may add, and
 * compares the values with a fresh read of the saved file. note() keeps the last value per field,
 * noteUnchecked() only adds to the byte count, and noteCover() remembers the image path. verify()
 * checks the text fields in FieldId order and reports the first mismatch, then checks the cover.
 */
#include "tags/writtenfields.h"

#include "tags/picturerules.h"
#include "tags/tagstring.h"
#include "tags/tagtypes.h"

#include <QFileInfo>
#include <QStringList>

#include <taglib/id3v1genres.h>

#include <memory>

namespace kst {

namespace {

// ID3v2 readers turn a genre given as an ID3v1 genre number, "17" or "(17)", into its name.
bool sameGenre(const QString &written, const QString &read)
{
    QString number = written;
    // Both "(17)" and "17" become 17 before the lookup.
    if (number.startsWith(QLatin1Char('(')) && number.endsWith(QLatin1Char(')')))
        number = number.mid(1, number.size() - 2);
    bool isNumber = false;
    const int index = number.toInt(&isNumber);
    // A written value that is not a number in range never matches, so the plain comparison in
    // verify() alone decides it.
    return isNumber && index >= 0 && index < 256 && read == toQString(TagLib::ID3v1::genre(index));
}

// MP4 keeps the disc as a pair of numbers: what reads back is the numbers of what was written.
QString mp4Disc(const QString &value)
{
    if (value.isEmpty())
        return value;
    // For example, "03" becomes "3", "1/" becomes "1/0", and "x" becomes "0".
    if (!value.contains(QLatin1Char('/')))
        return QString::number(value.toInt());
    const QStringList parts = value.split(QLatin1Char('/'));
    return QStringLiteral("%1/%2").arg(parts.value(0).toInt()).arg(parts.value(1).toInt());
}

} // namespace

void WrittenFields::clear()
{
    m_text.clear();
    m_uncheckedBytes = 0;
    m_coverSet = false;
    m_coverPath.clear();
}

void WrittenFields::note(FieldId field, const QString &value)
{
    // Insert replaces an earlier value, so only the last call per field is checked.
    m_text.insert(field, value);
}

void WrittenFields::noteUnchecked(const QString &value)
{
    // Three bytes per UTF-16 unit covers the worst UTF-8 case, and the 32 bytes allow for framing;
    // for example, "abc" counts as 3*3+32 = 41.
    m_uncheckedBytes += 3 * qint64(value.size()) + 32;
}

void WrittenFields::noteCover(const QString &imagePath)
{
    m_coverSet = true;
    m_coverPath = imagePath;
}

qint64 WrittenFields::bytes() const
{
    qint64 total = m_uncheckedBytes;
    for (const QString &value : m_text)
        total += 3 * qint64(value.size()) + 32;
    if (m_coverSet && !m_coverPath.isEmpty()) {
        // Ogg keeps pictures in base64: twice the file covers every format.
        total += 2 * QFileInfo(m_coverPath).size() + 1024;
    }
    return total;
}

QString WrittenFields::verify(const ReadBack &saved, int handlerType) const
{
    if (!saved.opened)
        return QStringLiteral("the saved file does not open");
    for (auto it = m_text.constBegin(); it != m_text.constEnd(); ++it) {
        const TagFieldInfo &field = TagFieldTable::field(it.key());
        // With no handler the extended fields are never written, so they are not compared.
        if (field.extended && handlerType < 0)
            continue;
        // A year of "0" means none, so it reads back empty, and an MP4 disc reads back as numbers
        // only.
        const QString expected = it.key() == FieldId::Disc && handlerType == Mp4 ? mp4Disc(it.value())
            : it.key() == FieldId::Year && it.value() == QLatin1String("0")     ? QString()
                                                                                : it.value();
        const QString actual = saved.value(it.key());
        if (actual != expected && !(it.key() == FieldId::Genre && sameGenre(expected, actual)))
            return QStringLiteral("the %1 did not keep its value").arg(QLatin1String(field.words));
    }
    // WAV carries no cover here, and without a handler no cover is written.
    if (m_coverSet && handlerType >= 0 && handlerType != Wav) {
        QByteArray expected;
        if (handlerType == Flac || handlerType == Ogg) {
            // These keep a picture only when it decodes.
            std::unique_ptr<TagLib::FLAC::Picture> picture(PictureRules::makeFlacPicture(m_coverPath));
            // A picture that does not decode leaves expected empty, so the saved file must then
            // read back no cover.
            if (picture)
                expected = PictureRules::toByteArray(picture->data());
        } else {
            expected = PictureRules::toByteArray(PictureRules::readImageFile(m_coverPath));
        }
        // A path that holds no image presumably yields empty bytes, and the saved cover must then
        // be empty as well.
        if (saved.coverData() != expected)
            return QStringLiteral("the cover did not keep its value");
    }
    return QString();
}

} // namespace kst
