/*
 * Compares and merges versions of an item through one table of pointers to the text members, so
 * all three functions walk the same fields in the same order; the year and the cover are handled
 * beside the table. merge is a three-way merge: the changes of edited against base are applied
 * onto fresh. adoptSaved runs it with the save's answer as fresh, then decides whether edits are
 * still pending.
 */
#include "model/id3tagitemchanges.h"

#include <array>

namespace {

// The text fields, in the order a save writes them. The year is the one numeric field and
// is handled beside them.
struct TextField
{
    const char *name;
    QString ID3TagItem::*member;
};

// Fourteen text fields; with the year they make the fifteen compared. A field added here takes
// part in every comparison and merge at once.
const std::array<TextField, 14> kTextFields = {{
    {"title", &ID3TagItem::title},
    {"artist", &ID3TagItem::artist},
    {"album", &ID3TagItem::album},
    {"genre", &ID3TagItem::genre},
    {"comment", &ID3TagItem::comment},
    {"track", &ID3TagItem::track},
    {"lyrics", &ID3TagItem::lyrics},
    {"albumArtist", &ID3TagItem::albumArtist},
    {"composer", &ID3TagItem::composer},
    {"disc", &ID3TagItem::disc},
    {"copyright", &ID3TagItem::copyright},
    {"publisher", &ID3TagItem::publisher},
    {"grouping", &ID3TagItem::grouping},
    {"releaseDate", &ID3TagItem::releaseDate},
}};

const char kYear[] = "year";
const char kCover[] = "cover";

// Null and empty are the same value: a field read as absent and one emptied in the form.
bool same(const QString &a, const QString &b)
{
    return a == b;
}

// The differences between two versions that a save would write, cover aside.
bool sameTexts(const ID3TagItem &a, const ID3TagItem &b)
{
    for (const TextField &field : kTextFields) {
        if (!same(a.*(field.member), b.*(field.member)))
            return false;
    }
    return a.year == b.year;
}

} // namespace

QStringList ID3TagItemChanges::changedFields(const ID3TagItem &edited, const ID3TagItem &base)
{
    QStringList names;
    for (const TextField &field : kTextFields) {
        if (!same(edited.*(field.member), base.*(field.member)))
            names << QLatin1String(field.name);
    }
    if (edited.year != base.year)
        names << QLatin1String(kYear);
    if (edited.coverChanged)
        names << QLatin1String(kCover);
    return names;
}

ID3TagItem ID3TagItemChanges::merge(const ID3TagItem &fresh, const ID3TagItem &base, const ID3TagItem &edited,
                                    QStringList *conflicts)
{
    ID3TagItem result = fresh;
    result.modified = edited.modified;
    result.saveState = edited.saveState;
    // Conflicts are collected only when a list was given; adoptSaved passes none.
    const auto conflict = [&](const char *name) {
        if (conflicts)
            conflicts->append(QLatin1String(name));
    };
    for (const TextField &field : kTextFields) {
        const QString &mine = edited.*(field.member);
        const QString &before = base.*(field.member);
        const QString &theirs = fresh.*(field.member);
        // A field the user left alone keeps fresh's value from the copy above.
        if (same(mine, before))
            continue;
        // Example: base "A", edited "B", fresh "C" is a conflict and "B" stays; fresh "B" is no
        // conflict, since both sides arrived at the same value.
        if (!same(theirs, before) && !same(theirs, mine))
            conflict(field.name);
        result.*(field.member) = mine;
    }
    if (edited.year != base.year) {
        if (fresh.year != base.year && fresh.year != edited.year)
            conflict(kYear);
        result.year = edited.year;
    }
    if (edited.coverChanged) {
        result.coverPath = edited.coverPath;
        result.coverChanged = true;
    } else {
        // Without a cover change, fresh's coverPath stays and the flag is cleared, whatever fresh
        // carried.
        result.coverChanged = false;
    }
    return result;
}

bool ID3TagItemChanges::adoptSaved(ID3TagItem &displayed, const ID3TagItem &previous, const ID3TagItem &saved)
{
    ID3TagItem merged = merge(saved, previous, displayed);
    // A cover chosen again while the save ran differs from the one written.
    const bool coverPending = displayed.coverChanged && displayed.coverPath != saved.coverPath;
    merged.coverChanged = coverPending;
    if (coverPending)
        merged.coverPath = displayed.coverPath;
    // Pending when the merged texts differ from what was written: the user edited during the save,
    // so the file lacks those values.
    const bool pending = coverPending || !sameTexts(merged, saved);
    if (pending) {
        merged.modified = true;
        merged.saveState = ID3TagItem::Unsaved;
    } else {
        merged.modified = false;
        merged.saveState = saved.saveState;
    }
    displayed = merged;
    return pending;
}
