#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class SingleApplicationPrivate;

// The application object, and the guard that keeps one instance of the program running.
// While it is built it finds out through a named shared-memory block whether another
// instance runs. The first (primary) listens on a local server of the same name; a later one
// (secondary) registers in the block and announces itself to the primary, which emits
// instanceStarted. Construction may end the process (see the constructor).
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    // The values are combined and take part in the block's name: keep them.
    enum Mode {
        UserScope = 1 << 0,         // one instance per user, server reachable by this user only
        NotifyOnSecondary = 1 << 2, // a secondary makes the primary emit instanceStarted
        IgnoreVersion = 1 << 3,     // the application version stays out of the name
        IgnorePath = 1 << 4,        // the executable's path stays out of the name
    };
    Q_DECLARE_FLAGS(Options, Mode)

    // allowSecondary: whether a later instance may keep running. Without it a later instance
    // notifies the primary and the process ends with status 0. When the shared memory can be
    // neither created nor attached the process ends with status 1. timeout (ms) bounds the
    // connection to the primary and the writing of the announcement.
    SingleApplication(int &argc, char *argv[], bool allowSecondary = false,
                      Options options = Mode::UserScope, int timeout = 1000);
    ~SingleApplication() override;

    bool isPrimary() const;
    bool isSecondary() const;
    // 0 for the primary, n for the n-th secondary started since the block was made.
    quint32 instanceId() const;
    qint64 primaryPid() const;
    QString primaryUser() const;
    QString currentUser() const;

    // From a secondary: sends message to the primary. False in the primary, or when the bytes
    // could not be written within timeout ms.
    bool sendMessage(const QByteArray &message, int timeout = 100);

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);
    void argumentsReceived(const QStringList &arguments);

private:
    friend class SingleApplicationPrivate;
    std::unique_ptr<SingleApplicationPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
