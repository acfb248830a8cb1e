#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Renames, copies and removes files on Qt's global thread pool and reports every file through
// a signal. The queues behind the three kinds of work are process-wide: every instance feeds
// the same queues, and a run reports through the instance that started it, also for entries
// other instances queued meanwhile; an entry queued by another instance is reported to that
// instance as well. There is no end-of-batch signal; callers count answers.
//
// Renames and copies never replace an existing file: a taken target name becomes
// "<base> - (n)<.ext>" with the first free n, and the final step refuses to replace a file
// that appeared in the meantime (the entry is then reported as failed).
//
// Each kind of work is one JobQueue. A cancel drops the entries still queued (they get no
// signal) and cuts the pause after a failed entry short; the entry in hand is finished and
// reported. Entries queued after a cancel are still done: by the same run once it has
// stopped, announced by a started signal of their own through the first caller after the
// cancel, or by a new run.
class FileHelper : public QObject
{
    Q_OBJECT
public:
    enum ErrorType {
        MkdirError = 1, // the target folder of a copy could not be created
    };
    Q_ENUM(ErrorType)

    explicit FileHelper(QObject *parent = nullptr);
    // A run this instance reports for is cancelled before its next entry and goes on silently.
    ~FileHelper() override;

    // Renames at once on the calling thread; no unique naming, no signals. Fails when newPath
    // is taken.
    bool rename(const QString &oldPath, const QString &newPath);

    // Queues the pairs up to the length of the shorter list; empty lists queue nothing.
    void rename(const QStringList &oldPaths, const QStringList &newPaths);
    void cancelRename();

    void copy(const QString &sourcePath, const QString &targetPath);
    // Queues nothing unless both lists are non-empty and of equal length.
    void copy(const QStringList &sourcePaths, const QStringList &targetPaths);
    void cancelCopy();

    // toTrash: to the desktop's trash, else deleted for good. Each call's choice holds for the
    // paths it queued, whatever run removes them.
    void remove(const QString &path, bool toTrash);
    void remove(const QStringList &paths, bool toTrash);
    void cancelRemove();

    // The name a rename or copy to path would use now: path itself when free, else
    // "<base> - (n)<.ext>" with the first free n from 1 up.
    static QString uniqueFilePath(const QString &path);

signals:
    // All emitted on the worker thread.
    void renameStarted();
    void renameFinished(const QString &oldName, const QString &newName, bool result);
    void copyStarted();
    void copyFinished(const QString &fileName, bool result);
    void copyErrored(FileHelper::ErrorType type, const QString &detail);
    void removeStarted();
    void removeFinished(const QString &fileName, bool result);
};

Q_DECLARE_METATYPE(FileHelper::ErrorType)
