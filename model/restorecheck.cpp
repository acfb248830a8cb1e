/*
 * Runs one task at a time on a pool of one thread. The task compares each restored file's recorded
 * stamp with the one it has on disk, reads the changed files again and emits each one, then emits
 * the count. start, cancel and waitForDone steer that task through a shared atomic flag.
 */
#include "model/restorecheck.h"

#include "model/id3tagitemsaver.h"
#include "tags/id3tagfileref.h"

#include <QPair>
#include <QThreadPool>

#include <atomic>

class RestoreCheck::RestoreCheckImpl
{
public:
    RestoreCheckImpl(RestoreCheck *check, const ID3TagItemReader::CoverHandler &coverHandler)
        : owner(check), onCover(coverHandler)
    {
        pool.setMaxThreadCount(1);
    }

    void run(const QList<QPair<QString, FileStamp>> &files);

    RestoreCheck *owner;
    ID3TagItemReader::CoverHandler onCover;
    std::atomic<bool> cancelled{false};
    QThreadPool pool; // declared last: destroyed, and waited for, before what the task uses
};

void RestoreCheck::RestoreCheckImpl::run(const QList<QPair<QString, FileStamp>> &files)
{
    kst::ID3TagFileRef ref;
    int count = 0;
    for (const auto &file : files) {
        // The flag is checked once per file, so a cancel takes effect after the file in hand.
        if (cancelled)
            break;
        const FileStamp now = FileStamp::of(file.first);
        // A file that has gone is left to the missing-file check of the list.
        if (!now.isValid() || now == file.second)
            continue;
        ID3TagItem fresh;
        if (ID3TagItemSaver::reread(ref, file.first, fresh, onCover)) {
            ++count;
            emit owner->reread(fresh, file.second);
        }
        // One reader is reused for every file and closed after each one.
        ref.close();
    }
    emit owner->finished(count);
}

RestoreCheck::RestoreCheck(const ID3TagItemReader::CoverHandler &onCover, QObject *parent)
    : QObject(parent), d(std::make_unique<RestoreCheckImpl>(this, onCover))
{
    // Registering FileStamp lets the reread signal carry it across threads through queued
    // connections.
    qRegisterMetaType<FileStamp>("FileStamp");
}

RestoreCheck::~RestoreCheck()
{
    cancel();
    waitForDone();
}

void RestoreCheck::start(const QList<ID3TagItem> &items)
{
    cancel();
    waitForDone();
    // The flag is cleared only after the previous task has ended, so that task still sees its
    // cancel.
    d->cancelled = false;
    QList<QPair<QString, FileStamp>> files;
    files.reserve(items.size());
    for (const ID3TagItem &item : items)
        files.append(qMakePair(item.filePath, item.stamp));
    // The task gets its own copy of the paths and stamps, so the items may change while it runs.
    d->pool.start([this, files] { d->run(files); });
}

void RestoreCheck::cancel()
{
    d->cancelled = true;
}

void RestoreCheck::waitForDone()
{
    d->pool.waitForDone();
}
