#pragma once

#include "model/filestamp.h"
#include "model/id3tagitem.h"
#include "model/id3tagitemreader.h"

#include <QObject>

#include <memory>

// Checks a list brought back from the records file against the disk, in the background. A
// file whose stamp differs from the recorded one (another program wrote it while Sonnary was
// closed) or that has no recorded stamp (records of an earlier version) is read again and
// reported, so that the list shows what the file holds now.
class RestoreCheck : public QObject
{
    Q_OBJECT

public:
    // onCover receives the picture of each file read again (see ID3TagItemReader).
    explicit RestoreCheck(const ID3TagItemReader::CoverHandler &onCover, QObject *parent = nullptr);
    ~RestoreCheck() override; // cancels and waits for the check in progress

    // Starts checking items (their paths and stamps) on a thread of the check's own; a check
    // still under way is cancelled first.
    void start(const QList<ID3TagItem> &items);
    // Ends the check after the file in hand; nothing more is reported.
    void cancel();
    // Blocks until the check has ended.
    void waitForDone();

signals:
    // One file read again: fresh is what it holds now, stamp the one it was restored with.
    // Emitted on the check's thread.
    void reread(const ID3TagItem &fresh, const FileStamp &restoredStamp);
    // The check has ended; count files were read again. Emitted on the check's thread.
    void finished(int count);

private:
    class RestoreCheckImpl;
    std::unique_ptr<RestoreCheckImpl> d;
};

Q_DECLARE_METATYPE(FileStamp)
