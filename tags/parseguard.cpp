#include "tags/parseguard.h"

#include "tags/tagstring.h"

#include <QFile>
#include <QSet>

#include <cstring>
#include <limits>

namespace kst {

namespace {

// Walks MP4 atoms the way TagLib's MP4::Atom does (same containers, same skips, a zero size
// meaning "to the end of the file"), counting atoms and depth instead of keeping them.
class Mp4Walk
{
public:
    explicit Mp4Walk(QFile &file) : file(file), fileSize(file.size()) {}

    bool atoms(qint64 begin, qint64 end, int depth)
    {
        if (depth > ParseGuard::MaxMp4Depth)
            return false;
        qint64 o = begin;
        while (o < end) {
            if (++count > ParseGuard::MaxMp4Atoms)
                return false;
            if (!file.seek(o))
                return true;
            const QByteArray header = file.read(8);
            if (header.size() != 8)
                return true;
            const auto *h = reinterpret_cast<const uchar *>(header.constData());
            qint64 length = (qint64(h[0]) << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
            if (length == 0) {
                length = fileSize - o;
            } else if (length == 1) {
                const QByteArray large = file.read(8);
                if (large.size() != 8)
                    return true;
                quint64 v = 0;
                for (char c : large)
                    v = (v << 8) | static_cast<uchar>(c);
                if (v > quint64(std::numeric_limits<qint64>::max()))
                    return true;
                length = static_cast<qint64>(v);
            }
            // TagLib ends the whole walk at an atom it cannot size.
            if (length < 8)
                return true;
            const QByteArray name = header.mid(4, 4);
            if (containers().contains(name)) {
                const qint64 skip = name == "meta" ? 4 : name == "stsd" ? 8 : 0;
                const qint64 headerSize = (h[0] | h[1] | h[2]) == 0 && h[3] == 1 ? 16 : 8;
                // TagLib walks a container's children up to its announced end, even past the
                // parent's; the end is taken as TagLib sees it.
                if (!atoms(o + headerSize + skip, o + length, depth + 1))
                    return false;
            }
            if (length > std::numeric_limits<qint64>::max() - o)
                return true;
            o += length;
        }
        return true;
    }

private:
    static const QSet<QByteArray> &containers()
    {
        static const QSet<QByteArray> names = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                               "minf", "moof", "traf", "trak", "stsd"};
        return names;
    }

    QFile &file;
    qint64 fileSize;
    int count = 0;
};

bool mp4Family(const QString &path, const QByteArray &head)
{
    static const QSet<QString> suffixes = {QStringLiteral("M4A"), QStringLiteral("M4R"), QStringLiteral("M4B"),
                                           QStringLiteral("M4P"), QStringLiteral("MP4"), QStringLiteral("3G2"),
                                           QStringLiteral("M4V")};
    return suffixes.contains(upperSuffix(path)) || head.mid(4, 4) == "ftyp";
}

} // namespace

bool ParseGuard::safeToOpen(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // TagLib fails on its own
    const QByteArray head = file.read(12);
    if (mp4Family(path, head)) {
        Mp4Walk walk(file);
        if (!walk.atoms(0, file.size(), 0))
            return false;
    }
    return true;
}

} // namespace kst
