#include "services/commandline.h"
#include "app/singleapplication.h"
#include "base/vlog.h"
#include "model/id3tagmanager.h"
#include "services/appidentity.h"
#include "services/businessmanager.h"
#include "ui/mainwindow.h"
#include "ui/saverecoverynotice.h"
#include "widgets/uihelper.h"

#include <QFont>
#include <QTimer>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    // Only async-signal-safe work here: the event loop picks the byte up.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM (a logout, a service manager, kill) and SIGINT end the run through the event loop
// rather than killing the process: the tag manager then finishes the file it is saving and
// brings the records file up to date, and the quit is logged and reported like any other.
void quitOnTerminationSignals(QObject *context)
{
    // Close-on-exec: the browser and file manager the program starts must not inherit it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void sendLifecycleEvent(const QString &action)
{
    BusinessManager::instance()->sendGAEvent(QStringLiteral("Lifecycle"), action, QString(), QVariant(),
                                             QMap<QString, QVariant>());
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any application object: --help and --version must work without a display.
    const CommandLine commandLine = CommandLine::parse(argc, argv);
    if (commandLine.action() != CommandLine::Run)
        return commandLine.printAndExitCode();

    SingleApplication app(argc, argv, true, SingleApplication::UserScope | SingleApplication::NotifyOnSecondary, 1000);
    if (app.isSecondary())
        return 0;

    vlog::initLogger();
    // Names and settings: the logger is up first so that a takeover of old settings is logged.
    AppIdentity::apply();

    QApplication::setFont(Uihelper::applicationFont());

    Uihelper *uihelper = Uihelper::getSingleton();
    uihelper->loadStyleSheet(QStringLiteral(":/resources/qss/appstyle.qss"));
    // The tag manager is core code without a screen: the cover cache size comes from here.
    ID3TagManager::instance()->setCoverScale(uihelper->dpiXrate(), uihelper->dpiYrate());

    // Before any file is read: a save the last run could not finish is undone first.
    const kst::SaveJournal::Report recovered = kst::SaveJournal::recover();
    for (const QString &line : recovered.lines())
        vlog::info(line);

    MainWindow window;
    window.start();
    window.openPaths(commandLine.paths());
    if (!recovered.isEmpty())
        QTimer::singleShot(0, &window, [recovered] { SaveRecoveryNotice::show(recovered); });

    QObject::connect(
        &app, &SingleApplication::instanceStarted, &window,
        [&window] {
            vlog::info(QStringLiteral("Another launch of the program: bringing the window to the front."));
            if (window.isMinimized())
                window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
            window.raise();
            window.activateWindow();
        },
        Qt::DirectConnection);
    QObject::connect(&app, &SingleApplication::argumentsReceived, &window, &MainWindow::openArguments);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
    QObject::connect(
        &app, &QCoreApplication::aboutToQuit, &app,
        [] {
            vlog::info(QStringLiteral("app aboutToQuit!"));
            sendLifecycleEvent(QStringLiteral("Quit"));
        },
        Qt::DirectConnection);
    quitOnTerminationSignals(&app);

    sendLifecycleEvent(QStringLiteral("Start"));

    const int result = app.exec();
    vlog::flush();
    return result;
}
