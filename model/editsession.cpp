#include "model/editsession.h"

#include "base/pathtext.h"
#include "base/utils.h"
#include "base/vlog.h"
#include "model/id3tagitemchanges.h"
#include "model/id3tagitemfields.h"
#include "model/id3tagmanager.h"
#include "tags/id3tagfileref.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace {

using kst::FieldId;

ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

// The displayed item of path, found again at every call; hint remembers where it was last.
ID3TagItem *findDisplayed(const QString &path, int &hint)
{
    if (path.isEmpty())
        return nullptr;
    QList<ID3TagItem> &list = *manager()->displayedDataModel();
    // Answers and edits mostly concern the item last seen or the one after it.
    for (int guess : {hint, hint + 1}) {
        if (guess >= 0 && guess < list.size() && list.at(guess).filePath == path) {
            hint = guess;
            return &list[guess];
        }
    }
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).filePath == path) {
            hint = i;
            return &list[i];
        }
    }
    return nullptr;
}

// Marks an edited item and announces it; saveState turns to unsaved with the first edit.
void announceEdit(ID3TagItem &item)
{
    if (!item.modified) {
        item.modified = true;
        item.saveState = ID3TagItem::Unsaved;
    }
    manager()->setItem(ID3TagItem(item), false);
}

void setFieldFromText(ID3TagItem &item, FieldId id, const QString &text)
{
    if (id != FieldId::Year) {
        ID3TagItemFields::setValue(item, id, text);
        return;
    }
    bool ok = false;
    const uint year = text.toUInt(&ok);
    // Digits beyond what the field holds count as no year rather than a negative one.
    item.year = ok && year <= static_cast<uint>(std::numeric_limits<qint32>::max()) ? static_cast<qint32>(year) : 0;
}

// Empties the item's tag fields and cover; true when there was anything to empty.
bool emptyItem(ID3TagItem &item)
{
    bool changed = false;
    for (const ID3TagItemFields::Field &field : ID3TagItemFields::fields()) {
        if (field.member && !(item.*(field.member)).isEmpty()) {
            (item.*(field.member)).clear();
            changed = true;
        }
    }
    if (item.year != 0) {
        item.year = 0;
        changed = true;
    }
    if (!item.coverPath.isEmpty()) {
        item.coverPath.clear();
        item.coverChanged = true;
        changed = true;
    }
    return changed;
}

// Empties item; an item with edits (new or earlier ones) is announced as unsaved.
void clearItem(ID3TagItem &item)
{
    if (emptyItem(item))
        item.modified = true;
    if (item.modified) {
        item.saveState = ID3TagItem::Unsaved;
        manager()->setItem(ID3TagItem(item), false);
    }
}

// A "number/total" text split at its first "/"; no total without a "/".
struct NumberAndTotal
{
    explicit NumberAndTotal(const QString &value) : hasTotal(value.contains(QLatin1Char('/')))
    {
        const QStringList parts = value.split(QLatin1Char('/'));
        number = hasTotal ? parts.at(0) : value;
        total = hasTotal ? parts.at(1) : QString();
    }
    bool hasTotal;
    QString number;
    QString total;
};

// Puts the source's number into dst, keeping dst's total.
bool applyNumber(const QString &src, QString &dst)
{
    const NumberAndTotal s(src);
    const NumberAndTotal d(dst);
    const QString number = s.hasTotal ? s.number : src;
    dst = d.hasTotal ? number + QLatin1Char('/') + d.total : number;
    return true;
}

// Puts the source's total into dst, keeping dst's number; false when nothing changes.
bool applyTotal(const QString &src, QString &dst)
{
    const NumberAndTotal s(src);
    const NumberAndTotal d(dst);
    if (!s.hasTotal && !d.hasTotal)
        return false;
    if (!s.hasTotal) {
        dst = d.number;
        return true;
    }
    dst = (d.hasTotal ? d.number : dst) + QLatin1Char('/') + s.total;
    return true;
}

// Copies the chosen fields of src onto item; an item that has edits afterwards is announced.
void applyItem(const ID3TagItem &src, const QVector<EditSession::ApplyField> &fields, ID3TagItem &item)
{
    for (const EditSession::ApplyField &field : fields) {
        bool changed = true;
        if (field.id == FieldId::Cover) {
            // WAV files carry no picture.
            changed = pathtext::upperSuffix(item.filePath) != QLatin1String("WAV");
            if (changed) {
                item.coverPath = src.coverPath;
                item.coverChanged = true;
            }
        } else if (field.id == FieldId::Year) {
            item.year = src.year;
        } else if (field.part == EditSession::ApplyField::Whole) {
            ID3TagItemFields::setValue(item, field.id, ID3TagItemFields::value(src, field.id));
        } else {
            QString ID3TagItem::*member = ID3TagItemFields::field(field.id).member;
            changed = field.part == EditSession::ApplyField::Number ? applyNumber(src.*member, item.*member)
                                                                    : applyTotal(src.*member, item.*member);
        }
        if (changed)
            item.modified = true;
    }
    if (item.modified) {
        item.saveState = ID3TagItem::Unsaved;
        manager()->setItem(ID3TagItem(item), false);
    }
}

// The suffix a picture's bytes are written under, so that the writer names its kind right;
// empty for a kind no format takes as a cover.
QString pictureSuffix(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (bytes.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (bytes.startsWith("BM"))
        return QStringLiteral("bmp");
    return QString();
}

// The picture Apply All gives the other files. A cover chosen in this session (or none) is
// the item's own path. A cover read from the file is known to the list only by its cache
// picture, a thumbnail: the file's embedded picture is written out whole instead, named by its
// digest so that saves still waiting for an earlier one keep theirs. When the file gives no
// picture, the cache picture is the only one there is.
QString coverToApply(const ID3TagItem &src)
{
    if (src.coverChanged || src.coverPath.isEmpty())
        return src.coverPath;
    const QByteArray bytes = kst::ID3TagFileRef(src.filePath).coverData();
    const QString suffix = pictureSuffix(bytes);
    if (suffix.isEmpty()) {
        vlog::info(QStringLiteral("Apply All: %1 gives no cover of its own, its list picture is applied")
                       .arg(src.filePath));
        return src.coverPath;
    }
    const QString folder = utils::getSaveCoverLocalPath() + QStringLiteral("/applied");
    const QString path = folder + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
        + QLatin1Char('.') + suffix;
    if (QFileInfo(path).size() == bytes.size())
        return path;
    QSaveFile file(path);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        vlog::info(QStringLiteral("Apply All: the cover of %1 could not be written to %2, its list picture is applied")
                       .arg(src.filePath, path));
        return src.coverPath;
    }
    return path;
}

} // namespace

class EditSession::EditSessionImpl
{
public:
    void adopt(EditSession &session, const ID3TagItem &saved);

    mutable int lookupHint = -1;
    int answerHint = -1;
    int answers = 0;
    int total = 0;
    bool savingAll = false;
};

EditSession::EditSession(QObject *parent) : QObject(parent), d(std::make_unique<EditSessionImpl>())
{
    // The save worker's signals come from its own thread: the connections queue them here.
    ID3TagManager *tags = manager();
    connect(tags, &ID3TagManager::saveStarted, this, &EditSession::onSaveStarted);
    connect(tags, &ID3TagManager::saveFinished, this, &EditSession::onSaveFinished);
}

EditSession::~EditSession() = default;

const ID3TagItem *EditSession::displayedItem(const QString &filePath) const
{
    return findDisplayed(filePath, d->lookupHint);
}

void EditSession::setFieldText(const QString &filePath, kst::FieldId id, const QString &text)
{
    ID3TagItem *item = findDisplayed(filePath, d->lookupHint);
    if (!item)
        return;
    setFieldFromText(*item, id, text);
    announceEdit(*item);
}

void EditSession::setCover(const QString &filePath, const QString &coverPath)
{
    ID3TagItem *item = findDisplayed(filePath, d->lookupHint);
    if (!item || (coverPath.isEmpty() && item->coverPath.isEmpty()))
        return;
    item->coverPath = coverPath;
    item->coverChanged = true;
    item->modified = true;
    item->saveState = ID3TagItem::Unsaved;
    manager()->setItem(ID3TagItem(*item), false);
}

bool EditSession::save(const QString &filePath)
{
    const ID3TagItem *item = findDisplayed(filePath, d->lookupHint);
    if (!item || !item->modified)
        return false;
    d->total = 1;
    // A save queued while the worker's run is still ending joins that run without a new
    // saveStarted: the batch is counted from here.
    d->answers = 0;
    d->savingAll = false;
    manager()->save(*item);
    return true;
}

int EditSession::saveAll()
{
    d->total = 0;
    d->answers = 0;
    QList<ID3TagItem> copies;
    // Files that have gone from disk are passed over.
    for (const ID3TagItem &item : manager()->displayedItems()) {
        if (item.modified && QFile::exists(item.filePath)) {
            ++d->total;
            copies.append(item);
        }
    }
    if (d->total == 0)
        return 0;
    d->savingAll = true;
    for (const ID3TagItem &item : qAsConst(copies))
        manager()->save(item);
    return d->total;
}

int EditSession::batchSize() const
{
    return d->total;
}

int EditSession::answerCount() const
{
    return d->answers;
}

bool EditSession::isSavingAll() const
{
    return d->savingAll;
}

void EditSession::onSaveStarted()
{
    d->answers = 0;
    emit saveStarted();
}

void EditSession::onSaveFinished(const ID3TagItem &item, bool result)
{
    ++d->answers;
    if (result)
        d->adopt(*this, item);
    // Taken before anyone hears of the answer: a receiver may start the next batch.
    const bool batchDone = d->answers == d->total;
    emit saveAnswered(item, result);
    if (batchDone) {
        d->savingAll = false;
        emit batchFinished();
    }
}

void EditSession::EditSessionImpl::adopt(EditSession &session, const ID3TagItem &saved)
{
    ID3TagItem *displayed = findDisplayed(saved.filePath, answerHint);
    // Edits made while the save was under way are not in the file: that working copy stays
    // modified and its row shows it, or they would be lost without a question. Fields the
    // user had not changed take what the file holds now, which another program may have
    // changed before the save.
    bool editedMeanwhile = false;
    if (displayed) {
        const int index = manager()->findItem(saved.filePath);
        const ID3TagItem previous = index >= 0 ? manager()->originalItems().at(index) : saved;
        editedMeanwhile = ID3TagItemChanges::adoptSaved(*displayed, previous, saved);
        // A copy: a receiver may change the list.
        emit session.itemAdopted(ID3TagItem(*displayed));
    }
    manager()->setItem(saved, true);
    if (editedMeanwhile) {
        displayed = findDisplayed(saved.filePath, answerHint);
        if (displayed)
            manager()->setItem(ID3TagItem(*displayed), false);
    }
}

bool EditSession::undo(const QString &filePath)
{
    ID3TagItem *item = findDisplayed(filePath, d->lookupHint);
    if (!item || !item->modified)
        return false;
    const int index = manager()->findItem(item->filePath);
    if (index < 0)
        return false;
    const ID3TagItem saved = manager()->originalItems().at(index);
    *item = saved;
    manager()->setItem(saved, false);
    return true;
}

void EditSession::undoAll()
{
    manager()->resetDataModel();
    d->lookupHint = -1;
}

void EditSession::clear(const QString &filePath)
{
    if (ID3TagItem *item = findDisplayed(filePath, d->lookupHint))
        clearItem(*item);
}

void EditSession::clearAll()
{
    QList<ID3TagItem> &displayed = *manager()->displayedDataModel();
    // By index: setItem's listeners may touch the list, so no reference is kept across it.
    for (int i = 0; i < displayed.size(); ++i)
        clearItem(displayed[i]);
}

bool EditSession::hasEdits()
{
    const QList<ID3TagItem> &displayed = manager()->displayedItems();
    return std::any_of(displayed.cbegin(), displayed.cend(), [](const ID3TagItem &item) { return item.modified; });
}

void EditSession::applyAll(const ID3TagItem &source, const QVector<ApplyField> &fields, bool sameFolderOnly)
{
    if (fields.isEmpty())
        return;
    // A copy taken before any change: source may itself be an item of the list.
    ID3TagItem src = source;
    const bool coverApplied = std::any_of(fields.cbegin(), fields.cend(),
                                          [](const ApplyField &field) { return field.id == FieldId::Cover; });
    if (coverApplied)
        src.coverPath = coverToApply(src);
    const QString sourceFolder = pathtext::folder(src.filePath);
    QList<ID3TagItem> &items = *manager()->displayedDataModel();
    // By index: receivers of itemChanged run while the list is being walked.
    for (int i = 0; i < items.size(); ++i) {
        ID3TagItem &item = items[i];
        if (item.filePath == src.filePath)
            continue;
        if (sameFolderOnly && pathtext::folder(item.filePath) != sourceFolder)
            continue;
        applyItem(src, fields, item);
    }
}

bool EditSession::isMissing(const QString &filePath)
{
    return !QFileInfo(filePath).isFile();
}

bool EditSession::removeMissing(const QString &filePath)
{
    // Asked again: the file may have come back while the user was asked about it.
    if (!isMissing(filePath) || !manager()->contains(filePath))
        return false;
    manager()->removeItem(filePath);
    return true;
}
