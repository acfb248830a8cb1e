#include "model/duplicateitem.h"

#include "model/id3tagitem.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The grouping hashes every field: qHash alone (size only) would put every key of a scan that
// does not compare sizes into one bucket and make the scan quadratic in the number of files.
struct FullHash
{
    size_t operator()(const DuplicateItem &item) const
    {
        size_t h = qHash(item.size);
        for (const QString *text : {&item.path, &item.title, &item.artist, &item.album, &item.time})
            h = h * 31 + qHash(*text);
        return h;
    }
};

} // namespace

bool DuplicateItem::operator==(const DuplicateItem &other) const
{
    return path == other.path && title == other.title && artist == other.artist && album == other.album &&
           time == other.time && size == other.size;
}

DuplicateItem DuplicateItem::keyOf(const ID3TagItem &item, Fields fields)
{
    const auto orPath = [&item](const QString &value) { return value.isEmpty() ? item.filePath : value; };
    DuplicateItem key;
    if (fields.testFlag(Title))
        key.title = orPath(item.title);
    if (fields.testFlag(Artist))
        key.artist = orPath(item.artist);
    if (fields.testFlag(Album))
        key.album = orPath(item.album);
    if (fields.testFlag(Time))
        key.time = item.time;
    if (fields.testFlag(Size))
        key.size = item.fileSize;
    return key;
}

DuplicateItem DuplicateItem::valueOf(const ID3TagItem &item)
{
    DuplicateItem value;
    value.path = item.filePath;
    value.time = item.time;
    value.size = item.fileSize;
    return value;
}

bool DuplicateItem::lessThan(const DuplicateItem &a, const DuplicateItem &b)
{
    if (a.time == b.time)
        return a.size < b.size;
    return a.time < b.time;
}

QList<QList<DuplicateItem>> DuplicateItem::findGroups(const QList<ID3TagItem> &items, Fields fields)
{
    // Keys in order of first appearance, so the groups come out in a stable order.
    std::unordered_map<DuplicateItem, int, FullHash> groupOfKey;
    QList<QList<DuplicateItem>> candidates;
    for (const ID3TagItem &item : items) {
        const auto inserted = groupOfKey.emplace(keyOf(item, fields), candidates.size());
        if (inserted.second)
            candidates.append(QList<DuplicateItem>());
        candidates[inserted.first->second].append(valueOf(item));
    }

    QList<QList<DuplicateItem>> groups;
    for (QList<DuplicateItem> &group : candidates) {
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(), &DuplicateItem::lessThan);
        groups.append(group);
    }
    return groups;
}

uint qHash(const DuplicateItem &item, uint seed)
{
    Q_UNUSED(seed)
    return static_cast<uint>(static_cast<quint64>(item.size) & 0xFFFFFFFFu);
}
