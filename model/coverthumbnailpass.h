#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

// Makes the missing cover cache pictures of listed files in the background, one file at a
// time on a thread of its own at the lowest niceness, so that it takes a core when others
// want little of it. The form makes the picture of the file it shows itself when the pass has not come
// to it yet (CoverCache::load). Thread-safe.
class CoverThumbnailPass
{
public:
    CoverThumbnailPass();
    ~CoverThumbnailPass(); // stops the pass

    // Queues the files whose cache picture is to be made, at size.
    void add(const QStringList &musicPaths, const QSize &size);
    // The files are no longer listed: their pictures are not made (the one in hand is).
    void forget(const QStringList &musicPaths);
    void forgetAll();
    // Forgets the files and deletes their cache pictures, on the pass's thread: after the
    // file in hand, so a picture being made for one of them does not stay behind.
    void discard(const QStringList &musicPaths);
    // Drops the queue and waits for the file in hand. The pass takes no more work afterwards.
    void stop();
    // Waits until the queue is empty and no file is in hand (for the benchmarks and tests).
    void waitForIdle();
    // Pictures made since the pass was built.
    int madeCount() const;

private:
    class CoverThumbnailPassImpl;
    std::unique_ptr<CoverThumbnailPassImpl> d;
};
