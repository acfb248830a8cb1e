/*
 * Implements the sonnary-tags command line: it parses the arguments into TagsCommandImpl, then
 * either prints each file's tags as one JSON line or writes the requested fields and cover to each
 * file. run checks the usage, repairs saves an earlier run left unfinished, applies the ID3v2 and
 * FLAC preferences and only then calls read or write. Writing fills a kst::SaveBatch through a
 * single ID3TagFileRef; each full batch is committed on another thread while the next one fills,
 * and each file's result is printed only once its batch is committed. Usage errors stop the run
 * before any file is opened.
 */
#include "tagscommand.h"

#include "model/id3tagitemfields.h"
#include "model/id3tagitemreader.h"
#include "tags/id3tagfileref.h"
#include "tags/picturerules.h"
#include "tags/preferences.h"
#include "tags/savebatch.h"
#include "tags/savejournal.h"
#include "tags/tagfieldtable.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <future>

namespace {

QString tr(const char *text)
{
    // Translations use the "TagsCommand" context, the same for every message of this file.
    return QCoreApplication::translate("TagsCommand", text);
}

// The fields "write --set" knows, by their item names, in the order the save worker writes
// them: every text field of the table (the cover has options of its own).
QStringList textFieldNames()
{
    // Keeps the table's order and drops only the cover, which has its own options.
    QStringList names;
    for (const kst::TagFieldInfo &field : kst::TagFieldTable::fields()) {
        if (field.id != kst::FieldId::Cover)
            names.append(QLatin1String(field.key));
    }
    return names;
}

// Built once at static initialisation; parse matches --set names against it and keeps its
// spelling.
const QStringList fieldNames = textFieldNames();

kst::FieldId fieldId(const QString &name)
{
    // Dereferences the lookup unchecked, so the name must be one the table knows; every caller
    // passes names taken from fieldNames.
    return kst::TagFieldTable::find(name)->id;
}

void printLine(FILE *stream, const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fputc('\n', stream);
    // Flushed after each line, so a reader of the pipe sees every file's result as soon as it is
    // handled.
    std::fflush(stream);
}

void printError(const QString &text)
{
    // Messages are converted to the local 8-bit encoding for the terminal.
    printLine(stderr, text.toLocal8Bit());
}

QString fieldValue(const kst::ID3TagFileRef &ref, const QString &name)
{
    return ref.value(fieldId(name));
}

void setField(kst::ID3TagFileRef &ref, const QString &name, const QString &value)
{
    const kst::FieldId id = fieldId(name);
    // year=0 clears the year.
    ref.setValue(id, id == kst::FieldId::Year && value.toUInt() == 0 ? QString() : value);
}

// Builds the JSON object for read: the item's file facts, then one key per item field, with the
// year kept as a number and the cover given as coverPath.
QJsonObject itemJson(const ID3TagItem &item)
{
    QJsonObject o;
    o.insert(QStringLiteral("filePath"), item.filePath);
    o.insert(QStringLiteral("fileName"), item.fileName);
    o.insert(QStringLiteral("folderName"), item.folderName);
    o.insert(QStringLiteral("modified"), item.modified);
    o.insert(QStringLiteral("saveState"), item.saveState);
    for (const ID3TagItemFields::Field &field : ID3TagItemFields::fields()) {
        const QString key = QLatin1String(kst::TagFieldTable::field(field.id).key);
        if (field.id == kst::FieldId::Year)
            o.insert(key, item.year);
        else if (field.id == kst::FieldId::Cover)
            o.insert(QStringLiteral("coverPath"), item.coverPath);
        else
            o.insert(key, ID3TagItemFields::value(item, field.id));
    }
    o.insert(QStringLiteral("coverChanged"), item.coverChanged);
    o.insert(QStringLiteral("time"), item.time);
    // The 64-bit file size is stored as a JSON number through double.
    o.insert(QStringLiteral("fileSize"), double(item.fileSize));
    return o;
}

} // namespace

class TagsCommand::TagsCommandImpl
{
public:
    bool parse(const QStringList &arguments);
    int read();
    int write();
    bool readFile(kst::ID3TagFileRef &ref, const QString &path);
    bool readRawFile(kst::ID3TagFileRef &ref, const QString &path);
    bool writeFile(kst::ID3TagFileRef &ref, const QString &path);
    QStringList notStored(kst::ID3TagFileRef &saved);
    void usageError(const QString &text);

    // The first plain argument; every later one is a file.
    QString command;
    QStringList files;
    QList<QPair<QString, QString>> sets;
    QString coverPath;
    bool setCover = false;
    bool raw = false;
    bool help = false;
    // 0 means not given on the command line, so run falls back to the stored preference.
    int id3v2Version = 0;
    // -1 means not given; 0 is xiph and 1 is id3v2.
    int flacTag = -1;
};

void TagsCommand::TagsCommandImpl::usageError(const QString &text)
{
    printError(QStringLiteral("sonnary-tags: ") + text);
    printError(tr("Try 'sonnary-tags --help' for more information."));
}

bool TagsCommand::TagsCommandImpl::parse(const QStringList &arguments)
{
    bool options = true;
    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        // A plain word, a lone "-" or anything after "--" is positional.
        if (!options || !arg.startsWith(QLatin1String("-")) || arg == QLatin1String("-")) {
            if (command.isEmpty())
                command = arg;
            else
                files.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (arg == QLatin1String("--raw")) {
            raw = true;
            continue;
        }
        if (arg == QLatin1String("--no-cover")) {
            setCover = true;
            // --cover and --no-cover both set setCover, so the later of the two wins; an empty
            // coverPath means the cover is removed.
            coverPath.clear();
            continue;
        }
        // Options with a value, as "--name value" or "--name=value".
        QString value;
        // eq must be above zero: "--set=title=x" splits at the first '=' into "--set" and
        // "title=x", and the remaining '=' is handled by --set itself.
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            usageError(tr("option %1 needs a value").arg(arg));
            return false;
        }
        if (arg == QLatin1String("--id3v2")) {
            if (value != QLatin1String("3") && value != QLatin1String("4")) {
                usageError(tr("--id3v2 takes 3 or 4"));
                return false;
            }
            id3v2Version = value.toInt();
        } else if (arg == QLatin1String("--flac-tag")) {
            if (value != QLatin1String("xiph") && value != QLatin1String("id3v2")) {
                usageError(tr("--flac-tag takes xiph or id3v2"));
                return false;
            }
            flacTag = value == QLatin1String("id3v2") ? 1 : 0;
        } else if (arg == QLatin1String("--set")) {
            const int split = value.indexOf(QLatin1Char('='));
            const QString name = split < 0 ? value : value.left(split);
            // Matching ignores case, but the table's spelling is stored: "--set YEAR=1999" is kept
            // as ("year", "1999").
            auto known = std::find_if(fieldNames.begin(), fieldNames.end(), [&](const QString &f) {
                return f.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (split < 0) {
                usageError(tr("--set takes FIELD=VALUE"));
                return false;
            }
            if (known == fieldNames.end()) {
                usageError(tr("unknown field: %1").arg(name));
                return false;
            }
            const QString text = value.mid(split + 1);
            bool number = true;
            // An empty year is allowed and clears the field; anything else must parse as an
            // unsigned number, so "19x9" is rejected.
            if (*known == QLatin1String("year") && !text.isEmpty())
                text.toUInt(&number);
            if (!number) {
                usageError(tr("year must be a number: %1").arg(text));
                return false;
            }
            sets.append(qMakePair(*known, text));
        } else if (arg == QLatin1String("--cover")) {
            setCover = true;
            // Made absolute now, since the same string is compared and opened later.
            coverPath = QFileInfo(value).absoluteFilePath();
        } else {
            usageError(tr("unknown option: %1").arg(arg));
            return false;
        }
    }
    return true;
}

bool TagsCommand::TagsCommandImpl::readFile(kst::ID3TagFileRef &ref, const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    ID3TagItem item;
    // Defaults for a file without a picture; the reader's callback overwrites them only when it
    // hands over picture data.
    QJsonObject cover{{QStringLiteral("present"), false},
                      {QStringLiteral("width"), 0},
                      {QStringLiteral("height"), 0},
                      {QStringLiteral("bytes"), 0}};
    const bool ok = QFileInfo(absolute).isFile()
        && ID3TagItemReader::read(ref, absolute, item, [&](ID3TagItem &, const QByteArray &data) {
               // The size as the picture's header states it: decoding the picture just to
               // print its size would cost more than reading the whole file's tags.
               const QSize size = kst::PictureRules::sizeOf(data);
               // The product is taken in 64 bits so that large sizes such as 70000 by 70000 do not
               // overflow int; a picture above MaxCoverPixels is reported as absent with zero size
               // but keeps its byte count.
               const bool present = size.isValid() && qint64(size.width()) * size.height() <= kst::PictureRules::MaxCoverPixels;
               cover.insert(QStringLiteral("present"), present);
               cover.insert(QStringLiteral("width"), present ? size.width() : 0);
               cover.insert(QStringLiteral("height"), present ? size.height() : 0);
               cover.insert(QStringLiteral("bytes"), data.size());
           });
    // Closed whether or not reading worked, because read passes the same ref to every file.
    ref.close();
    if (!ok) {
        printError(tr("%1: cannot open").arg(path));
        return false;
    }
    QJsonObject json = itemJson(item);
    json.insert(QStringLiteral("cover"), cover);
    printLine(stdout, QJsonDocument(json).toJson(QJsonDocument::Compact));
    return true;
}

bool TagsCommand::TagsCommandImpl::readRawFile(kst::ID3TagFileRef &ref, const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Only regular files are opened; the second check covers both a non-file and a failed open
    // with one message.
    if (QFileInfo(absolute).isFile())
        ref.open(absolute);
    if (!QFileInfo(absolute).isFile() || !ref.isOpen()) {
        printError(tr("%1: cannot open").arg(path));
        return false;
    }
    QJsonArray tags;
    for (const kst::RawTags::Entry &entry : ref.rawTags()) {
        tags.append(QJsonObject{{QStringLiteral("tag"), entry.tag},
                                {QStringLiteral("key"), entry.key},
                                {QStringLiteral("value"), entry.value}});
    }
    ref.close();
    const QJsonObject json{{QStringLiteral("filePath"), absolute}, {QStringLiteral("tags"), tags}};
    printLine(stdout, QJsonDocument(json).toJson(QJsonDocument::Compact));
    return true;
}

bool TagsCommand::TagsCommandImpl::writeFile(kst::ID3TagFileRef &ref, const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Only regular files: a FIFO or a device would block or be written to.
    if (!QFileInfo(absolute).isFile()) {
        printError(tr("%1: cannot open").arg(path));
        return false;
    }
    // Opening happens only after the regular-file check, so a FIFO or device is never opened.
    ref.open(absolute);
    if (!ref.isOpen()) {
        printError(tr("%1: cannot open").arg(path));
        return false;
    }
    // The save worker's order: the common fields, the cover, the extended fields.
    for (const auto &set : qAsConst(sets)) {
        // Common fields first, extended ones after the cover, in the save worker's order.
        if (!kst::TagFieldTable::field(fieldId(set.first)).extended)
            setField(ref, set.first, set.second);
    }
    if (setCover)
        ref.setCover(coverPath);
    for (const auto &set : qAsConst(sets)) {
        if (kst::TagFieldTable::field(fieldId(set.first)).extended)
            setField(ref, set.first, set.second);
    }
    // On failure the save problem is printed when the ref gives one; the ref is closed on both
    // paths so the next file can reuse it.
    if (!ref.save()) {
        const QString why = ref.saveProblem();
        printError(why.isEmpty() ? tr("%1: cannot save").arg(path) : tr("%1: cannot save (%2)").arg(path, why));
        ref.close();
        return false;
    }
    ref.close();
    return true;
}

// What the format cannot hold (a cover in a WAV file, a comment in RIFF INFO, a track total in
// MP4) is not stored: the names of the fields the saved file does not read back as given.
QStringList TagsCommand::TagsCommandImpl::notStored(kst::ID3TagFileRef &saved)
{
    QStringList names;
    for (const auto &set : qAsConst(sets)) {
        // The expected value follows setField's rule: a year that parses as 0, "0000" included,
        // must read back empty.
        const QString expected = set.first == QLatin1String("year") && set.second.toUInt() == 0 ? QString()
                                                                                                 : set.second;
        if (fieldValue(saved, set.first) != expected)
            names.append(set.first);
    }
    // A cover counts as stored when the saved file has picture data exactly when a cover path was
    // given: data present after --no-cover, or missing after --cover, names "cover".
    if (setCover && saved.coverData().isEmpty() != coverPath.isEmpty())
        names.append(QStringLiteral("cover"));
    return names;
}

int TagsCommand::TagsCommandImpl::read()
{
    kst::ID3TagFileRef ref;
    bool allOk = true;
    for (const QString &path : qAsConst(files))
        allOk = (raw ? readRawFile(ref, path) : readFile(ref, path)) && allOk;
    return allOk ? Ok : FileFailed;
}

int TagsCommand::TagsCommandImpl::write()
{
    // Checked here rather than in parse so that read accepts no --set at all.
    if (sets.isEmpty() && !setCover) {
        usageError(tr("write needs --set, --cover or --no-cover"));
        return UsageError;
    }
    if (setCover && !coverPath.isEmpty()) {
        QFile image(coverPath);
        // The image must be a regular file within MaxCoverBytes that opens and decodes; otherwise
        // the run stops before any music file is touched.
        const bool readable = QFileInfo(coverPath).isFile() && image.size() <= kst::PictureRules::MaxCoverBytes
            && image.open(QIODevice::ReadOnly);
        if (!readable || kst::PictureRules::decode(image.readAll()).isNull()) {
            usageError(tr("cannot read image: %1").arg(coverPath));
            return UsageError;
        }
    }
    // The saves share their syncs: a batch of files is written and checked, then synced,
    // renamed and their folders synced together; a file counts as saved only after that. One
    // batch is put in place on another thread while the next one is written.
    // Larger batches sync less often; the bounds keep the copies' room and the open files
    // within reason.
    constexpr int batchFiles = 256;
    // A batch is committed when it reaches 256 files or 256 MiB of copies, whichever comes first.
    constexpr qint64 batchBytes = 256LL * 1024 * 1024;
    struct Batch
    {
        // Owned by the batch; while committing, only the commit thread may use it.
        std::unique_ptr<kst::SaveBatch> saves = std::make_unique<kst::SaveBatch>();
        QStringList paths;
        // The files the batch replaces, for the loop to ask while the batch is committed on
        // another thread (the batch itself is not to be touched then).
        QSet<QString> targets;
        QList<QStringList> notStored; // per path, read back from the written file
        std::future<QStringList> problems;
    };
    kst::ID3TagFileRef ref;
    // At most two batches exist: the one the ref fills now and the one being committed.
    auto filling = std::make_unique<Batch>();
    std::unique_ptr<Batch> committing;
    ref.setSaveBatch(filling->saves.get());
    QStringList lastNotStored;
    // lastNotStored receives what the inspector finds missing in the file just saved; the loop
    // clears it before each file so no stale list is used.
    ref.setSaveInspector([this, &lastNotStored](kst::ID3TagFileRef &saved) { lastNotStored = notStored(saved); });
    bool allOk = true;
    // A save problem replaces the per-field report; otherwise each missing field is printed and
    // makes the run fail.
    auto report = [this, &allOk](const QString &path, const QString &problem, const QStringList &names) {
        if (!problem.isEmpty()) {
            printError(tr("%1: cannot save (%2)").arg(path, problem));
            allOk = false;
            return;
        }
        for (const QString &name : names)
            printError(tr("%1: cannot store %2").arg(path, name));
        allOk = names.isEmpty() && allOk;
    };
    auto finishCommitting = [&] {
        if (!committing)
            return;
        // get() blocks until the commit thread ends; value(i) gives an empty problem, meaning
        // success, when the list is shorter than the paths.
        const QStringList problems = committing->problems.get();
        for (int i = 0; i < committing->paths.size(); ++i)
            report(committing->paths.at(i), problems.value(i), committing->notStored.at(i));
        committing.reset();
    };
    auto startCommit = [&] {
        // Waiting for the previous commit first keeps at most one batch committing.
        finishCommitting();
        if (filling->saves->size() == 0)
            return;
        committing = std::move(filling);
        kst::SaveBatch *saves = committing->saves.get();
        committing->problems = std::async(std::launch::async, [saves] { return saves->commit(); });
        filling = std::make_unique<Batch>();
        // The ref is pointed at the new batch so that nothing it saves lands in the batch now
        // being committed.
        ref.setSaveBatch(filling->saves.get());
    };
    for (const QString &path : qAsConst(files)) {
        // A file named twice is saved again from what the first save made of it.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const QString canonical = QFileInfo(absolute).canonicalFilePath();
        // For files a, b, a: at the second a, the batch {a, b} goes to commit, the next check
        // waits for it, and a is then rewritten from the committed file.
        if (filling->saves->contains(absolute))
            startCommit();
        // A path reached through a link is matched by its canonical form, so a batch in flight is
        // never written to again before it is on disk.
        if (committing && (committing->targets.contains(absolute) || committing->targets.contains(canonical)))
            finishCommitting();
        const int before = filling->saves->size();
        lastNotStored.clear();
        const bool saved = writeFile(ref, path);
        // A grown batch means the save was deferred, and its report waits for the commit;
        // otherwise the save happened in place or failed, and writeFile already printed the
        // failure.
        if (filling->saves->size() > before) {
            filling->paths.append(path);
            filling->targets.insert(absolute);
            if (!canonical.isEmpty())
                filling->targets.insert(canonical);
            filling->notStored.append(lastNotStored);
        } else if (saved) {
            // Saved in place: already on disk.
            report(path, QString(), lastNotStored);
        } else {
            allOk = false;
        }
        if (filling->saves->size() >= batchFiles || filling->saves->bytes() >= batchBytes)
            startCommit();
    }
    // Commits the last partial batch and waits for it, so every report is printed before the exit
    // status is chosen.
    startCommit();
    finishCommitting();
    return allOk ? Ok : FileFailed;
}

TagsCommand::TagsCommand() : d(std::make_unique<TagsCommandImpl>()) {}

// Defaulted here, where TagsCommandImpl is complete, as unique_ptr needs for its deleter.
TagsCommand::~TagsCommand() = default;

int TagsCommand::run(const QStringList &arguments)
{
    // Help is honoured only after the arguments parse, so a bad option is still reported.
    if (!d->parse(arguments))
        return UsageError;
    if (d->help || d->command == QLatin1String("help")) {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return Ok;
    }
    if (d->command != QLatin1String("read") && d->command != QLatin1String("write")) {
        d->usageError(d->command.isEmpty() ? tr("no command given") : tr("unknown command: %1").arg(d->command));
        return UsageError;
    }
    if (d->files.isEmpty()) {
        d->usageError(tr("no files given"));
        return UsageError;
    }
    // What a save killed in an earlier run left behind is put right before any file is read.
    for (const QString &line : kst::SaveJournal::recover().lines())
        printError(QStringLiteral("sonnary-tags: ") + line);
    // The program's own choices unless the command line overrides them.
    QSettings settings;
    kst::Preferences *preferences = kst::Preferences::getSingleton();
    // An option given on the command line wins; otherwise the stored settings apply, with defaults
    // 4 and 0.
    preferences->id3v2Version = d->id3v2Version ? d->id3v2Version : settings.value(QStringLiteral("ID3v2Version"), 4).toInt();
    preferences->flacTag = d->flacTag >= 0 ? d->flacTag : settings.value(QStringLiteral("FlacTag"), 0).toInt();
    return d->command == QLatin1String("read") ? d->read() : d->write();
}

QString TagsCommand::helpText()
{
    return tr("Usage:\n"
              "  sonnary-tags read [--flac-tag xiph|id3v2] [--raw] FILE...\n"
              "  sonnary-tags write [--id3v2 3|4] [--flac-tag xiph|id3v2] [--set FIELD=VALUE]...\n"
              "                     [--cover IMAGE | --no-cover] FILE...\n"
              "\n"
              "Reads and writes the tags of music files the way Sonnary does (MP3, M4A, M4R, FLAC,\n"
              "OGG, WAV, APE, ASF, WMA, AIFF, AIF).\n"
              "\n"
              "read   prints one JSON object per line for each file: every field Sonnary reads\n"
              "       (title, artist, album, year, comment, track, genre, lyrics, albumArtist,\n"
              "       disc, copyright, composer, publisher, grouping, releaseDate, time, fileSize,\n"
              "       ...) and \"cover\": whether the file has a picture, its width, height and\n"
              "       size in bytes. These are the values the editor form shows.\n"
              "       With --raw: one JSON object per file with \"tags\", every key, frame,\n"
              "       item or atom of every tag in the file as stored, each as {\"tag\",\n"
              "       \"key\", \"value\"}; pictures as their MIME type and size.\n"
              "write  sets the named fields and saves each file. Fields not named are left alone;\n"
              "       an empty VALUE clears a field (year=0 clears the year). FIELD is one of\n"
              "       title, artist, album, year, genre, comment, track, lyrics, albumArtist,\n"
              "       composer, disc, copyright, publisher, grouping, releaseDate.\n"
              "\n"
              "Options:\n"
              "  --id3v2 3|4              ID3v2 version of saved MP3 tags\n"
              "  --flac-tag xiph|id3v2    where FLAC files keep their text fields\n"
              "  --set FIELD=VALUE        set a field (repeatable)\n"
              "  --raw                    read: list what the file stores, key by key\n"
              "  --cover IMAGE            store IMAGE as the front cover\n"
              "  --no-cover               remove the cover\n"
              "  -h, --help               show this text\n"
              "Without --id3v2 and --flac-tag the choices made in Sonnary's preferences apply.\n"
              "\n"
              "Every save is checked: a file whose save would change its audio, or that cannot be\n"
              "saved safely, is left as it was and reported. A save writes a copy of the file and\n"
              "puts it in place whole once it is on disk; what a killed run left behind is cleaned\n"
              "up at the next start.\n"
              "\n"
              "Exit status: 0 when every file was handled; 1 when a file failed (one line on\n"
              "standard error per file: cannot open, cannot save, cannot store FIELD); 2 for a\n"
              "usage error such as an unknown field, in which case no file is touched.\n");
}
