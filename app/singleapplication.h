#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class SingleApplicationPrivate;

// The application object, and the guard that keeps one instance of the program running for
// each user and display. While it is built it finds out, through a lock file in a directory
// only this user can enter ($XDG_RUNTIME_DIR), whether another instance runs. The first
// (primary) holds the lock and listens on a local server in that directory, accepting peers
// of its own user only; a later one (secondary) registers in the instance file beside it and
// announces itself to the primary, which emits instanceStarted and, when the secondary sends
// its command line, argumentsReceived. Construction may end the process (see the
// constructor). Where no private directory can be had the instance runs unguarded, as a
// primary without a server: another account can never keep the program from starting.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    // The values are combined and take part in the block's name: keep them.
    enum Mode {
        UserScope = 1 << 0,         // the user name takes part in the name (the server and its
                                    // files are always reachable by this user only)
        NotifyOnSecondary = 1 << 2, // a secondary makes the primary emit instanceStarted
        IgnoreVersion = 1 << 3,     // the application version stays out of the name
        IgnorePath = 1 << 4,        // the executable's path stays out of the name
    };
    Q_DECLARE_FLAGS(Options, Mode)

    // allowSecondary: whether a later instance may keep running. Without it a later instance
    // notifies the primary and the process ends with status 0. timeout (ms) bounds the
    // connection to the primary and the writing of the announcement. With NotifyOnSecondary a
    // secondary also hands over its arguments (see argumentsReceived).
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
    // In the primary, on the GUI thread: the arguments of a later launch, without the program
    // name, with relative paths made absolute against the later launch's working directory.
    void argumentsReceived(const QStringList &arguments);

private:
    friend class SingleApplicationPrivate;
    std::unique_ptr<SingleApplicationPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::Options)
