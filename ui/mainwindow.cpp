/*
 * Builds the main window from a title bar and a stacked widget whose two views, home and tag edit,
 * are each created only when first asked for. start() picks the first view from the saved records
 * and centres the window. Later launches arrive through openArguments, which feeds openPaths and
 * then the home view's file reading. Requests posted on the UI event bus arrive in onEventChanged,
 * which opens dialogs kept in MainWindowImpl for the window's lifetime. The update dialog serves
 * both the menu's check and the automatic check run a minute after construction, and
 * onVersionCheckFinished decides which of the two a result belongs to.
 */
#include "ui/mainwindow.h"

#include "services/commandline.h"
#include "base/utils.h"
#include "base/vlog.h"
#include "model/editsession.h"
#include "model/id3tagmanager.h"
#include "model/musicfilerecords.h"
#include "services/businessmanager.h"
#include "ui/aboutdialog.h"
#include "ui/appupdatedialog.h"
#include "ui/homeview.h"
#include "ui/maintitlebar.h"
#include "ui/preferencesdialog.h"
#include "ui/shortcutkeys.h"
#include "ui/tageditview.h"
#include "widgets/tmessagebox.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One minute, in milliseconds, counted from the window's construction.
const int kVersionCheckDelayMs = 60000;
const QString kCheckResultKey = QStringLiteral("Check Reult");

QUrl webPage(const QString &path)
{
    // The path is appended as given, so it must begin with a slash.
    return QUrl(QString::fromLatin1(utils::kWebSiteBaseUrl) + path);
}

} // namespace

class MainWindow::MainWindowImpl
{
public:
    // q points back to the window; every widget made here is parented to it or to its central
    // widget.
    explicit MainWindowImpl(MainWindow *owner) : q(owner) {}

    HomeView *homeView();
    TagEditView *tagEditView();
    void setupUi();
    void retranslateUi();
    void connectSlot();
    void onMusicFilesAddFinished(const QList<ID3TagItem> &items);
    void onVersionCheckFinished(const QMap<QString, QVariant> &result);
    AppUpdateDialog *buildUpdateDialog();
    // Opens the page in the browser, or says where it is when no browser can be started.
    void openWebPage(const QUrl &url);

    MainWindow *q;
    MainTitlebar *titlebar = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    HomeView *home = nullptr;
    TagEditView *tagEdit = nullptr;
    // Built on first use without a parent, so each is a window of its own; they live as long
    // as the main window and keep their state between showings.
    std::unique_ptr<AboutDialog> aboutDialog;
    std::unique_ptr<PreferencesDialog> preferencesDialog;
    std::unique_ptr<AppUpdateDialog> updateDialog;
};

HomeView *MainWindow::MainWindowImpl::homeView()
{
    // Created on first request and added to the stack; the finished-adding signal is connected
    // directly, so the switch to the tag edit view happens inside the home view's emit.
    if (!home) {
        home = new HomeView(q);
        stackedWidget->addWidget(home);
        QObject::connect(home, &HomeView::musicFilesAddFinished, q,
                         [this](const QList<ID3TagItem> &items) { onMusicFilesAddFinished(items); },
                         Qt::DirectConnection);
    }
    return home;
}

TagEditView *MainWindow::MainWindowImpl::tagEditView()
{
    if (!tagEdit) {
        tagEdit = new TagEditView(q);
        stackedWidget->addWidget(tagEdit);
        // Files dropped on the list are read the same way as files added on the home view.
        QObject::connect(tagEdit, &TagEditView::dropChanged, homeView(), &HomeView::openMusicFiles);
    }
    return tagEdit;
}

void MainWindow::MainWindowImpl::onMusicFilesAddFinished(const QList<ID3TagItem> &items)
{
    // The tag edit view is made current before the items are added, creating it on the first add.
    stackedWidget->setCurrentWidget(tagEditView());
    tagEditView()->addMusicFiles(items, 0);
}

void MainWindow::MainWindowImpl::setupUi()
{
    q->setObjectName(QStringLiteral("MainWindow"));
    q->setWindowIcon(QIcon(QStringLiteral(":/resources/images/sonnary_128.png")));
    q->setMinimumSize(Uihelper::scaledX(840), Uihelper::scaledY(520));

    auto *central = new QWidget(q);
    titlebar = new MainTitlebar(q);
    titlebar->setFixedHeight(Uihelper::scaledY(38));
    stackedWidget = new QStackedWidget(central);

    auto *layout = new QVBoxLayout(central);
    // The margin leaves room for the border paintEvent draws around the window.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(titlebar);
    layout->addWidget(stackedWidget);
    q->setCentralWidget(central);
}

void MainWindow::MainWindowImpl::retranslateUi()
{
    // The frame is our own, but task bars and window lists still show the title.
    q->setWindowTitle(MainWindow::tr("Sonnary"));
}

void MainWindow::MainWindowImpl::connectSlot()
{
    BusinessManager *business = BusinessManager::instance();
    QObject::connect(business, &BusinessManager::versionCheckFinished, q,
                     [this](const QMap<QString, QVariant> &result) { onVersionCheckFinished(result); });
    // Parented to q, so the timer is dropped if the window is destroyed before it fires.
    QTimer::singleShot(kVersionCheckDelayMs, q, [] {
        // The user may have turned the check off since the start.
        if (BusinessManager::checkForUpdatesAtStart())
            BusinessManager::instance()->checkLastedVersion();
    });
    // Every request posted on the UI event bus reaches onEventChanged through this connection.
    QObject::connect(Uihelper::getSingleton(), &Uihelper::eventChanged, q, &MainWindow::onEventChanged);
}

AppUpdateDialog *MainWindow::MainWindowImpl::buildUpdateDialog()
{
    // Replaces any earlier dialog; reassigning the pointer destroys the old one.
    updateDialog = std::make_unique<AppUpdateDialog>();
    return updateDialog.get();
}

void MainWindow::MainWindowImpl::openWebPage(const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return;
    // The failure is logged, then the user is given the address to open by hand.
    vlog::info(QStringLiteral("No browser could open %1").arg(url.toString()));
    TMessageBox::warn(MainWindow::tr("Information"),
                      MainWindow::tr("No web browser could be started. The page is at %1").arg(url.toString()),
                      {MainWindow::tr("OK")});
}

void MainWindow::MainWindowImpl::onVersionCheckFinished(const QMap<QString, QVariant> &result)
{
    // A dialog that exists was asked for through the menu: it shows every outcome, open or not.
    if (updateDialog) {
        updateDialog->updateContent(result);
        return;
    }
    // With no dialog in place, only an "available" result is shown; a missing key counts as
    // "failed", so an incomplete result shows nothing.
    if (result.value(kCheckResultKey, QStringLiteral("failed")).toString() != QLatin1String("available"))
        return;
    AppUpdateDialog *dialog = buildUpdateDialog();
    dialog->updateContent(result);
    // exec blocks until the dialog closes; the dialog stays in updateDialog afterwards, so later
    // results take the first branch.
    dialog->exec();
}

MainWindow::MainWindow(QWidget *parent) : CFramelessWindow(parent), m_impl(std::make_unique<MainWindowImpl>(this))
{
    // Lets windowStateChanged cross threads and reach signal spies.
    qRegisterMetaType<Qt::WindowStates>("Qt::WindowStates");
    m_impl->setupUi();
    m_impl->retranslateUi();
    m_impl->connectSlot();
    utils::openFirstLaunchUrl();
}

MainWindow::~MainWindow() = default;

void MainWindow::start()
{
    MainWindowImpl &d = *m_impl;
    const QString recordsPath = utils::getMusicFileRecordsPath();
    // The view follows what the file held, even when every file it named has gone since.
    const bool heldItems = !MusicFileRecords::read(recordsPath).isEmpty();
    // The records are restored whether or not the file held any; when it held none, items goes
    // unused.
    const QList<ID3TagItem> items = ID3TagManager::instance()->restoreMusicFileRecords();
    if (heldItems) {
        startView(ViewTagEdit);
        d.tagEditView()->addMusicFiles(items, 1);
    } else {
        startView(ViewHome);
    }

    show();
    // Resized after show, then centred using the resulting geometry.
    resize(Uihelper::scaledX(988), Uihelper::scaledY(598));
    const QSize available = Uihelper::getSingleton()->primaryScreenSize();
    // The available area's origin counts too: on a second monitor or below a top panel it is
    // not at (0, 0).
    QPoint origin;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        origin = screen->availableGeometry().topLeft();
    // Example: an available area of 1920 x 1040 at (0, 0) and a window of 988 x 598 gives (466,
    // 221).
    move(origin.x() + (available.width() - geometry().width()) / 2,
         origin.y() + (available.height() - geometry().height()) / 2);
}

void MainWindow::startView(int view)
{
    MainWindowImpl &d = *m_impl;
    // Either branch creates its view on first use.
    if (view == ViewHome)
        d.stackedWidget->setCurrentWidget(d.homeView());
    else if (view == ViewTagEdit)
        d.stackedWidget->setCurrentWidget(d.tagEditView());
}

void MainWindow::openPaths(const QStringList &paths)
{
    QStringList existing;
    for (const QString &path : paths) {
        // Missing paths are dropped one by one with a log line, so the others still open.
        if (QFileInfo::exists(path))
            existing << path;
        else
            vlog::info(QStringLiteral("Not opened, no such file or folder: %1").arg(path));
    }
    ID3TagManager *manager = ID3TagManager::instance();
    QStringList files;
    const QStringList found = HomeView::musicFilesIn(existing);
    for (const QString &file : found) {
        // A file already loaded in the tag manager is left out, and one found twice, for example
        // by name and again through its folder, is kept once.
        if (!manager->contains(file) && !files.contains(file))
            files << file;
    }
    // With nothing to add the call ends before homeView(), which would otherwise create the home
    // view.
    if (files.isEmpty())
        return;
    vlog::info(QStringLiteral("Opening %1 file(s) given on the command line.").arg(files.size()));
    m_impl->homeView()->openMusicFiles(files);
}

void MainWindow::openArguments(const QStringList &arguments)
{
    // Only the minimized flag is cleared, so a window that was maximized comes back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // The sender made the paths absolute; an option would have ended that launch before it
    // got here, so anything else is only read as a path.
    const CommandLine commandLine = CommandLine::parse(arguments, QDir::currentPath());
    // Any other parsed action leaves the window in front but opens nothing.
    if (commandLine.action() == CommandLine::Run)
        openPaths(commandLine.paths());
}

void MainWindow::onEventChanged(Uihelper::EventType type, const QVariant &)
{
    MainWindowImpl &d = *m_impl;
    switch (type) {
    case Uihelper::ShowAboutDialog:
        // Built on the first request and reused; exec shows it modally and returns once it closes.
        if (!d.aboutDialog)
            d.aboutDialog = std::make_unique<AboutDialog>();
        d.aboutDialog->exec();
        break;
    case Uihelper::ShowPreferencesDialog:
        if (!d.preferencesDialog)
            d.preferencesDialog = std::make_unique<PreferencesDialog>();
        // Refreshed before each showing, since the same dialog is kept between showings.
        d.preferencesDialog->updateContent();
        d.preferencesDialog->exec();
        break;
    case Uihelper::CheckForUpdates: {
        AppUpdateDialog *dialog = d.updateDialog.get();
        // An existing dialog is reset with init. The dialog must exist before the check starts, so
        // onVersionCheckFinished routes the result to it instead of opening a second one.
        if (dialog)
            dialog->init();
        else
            dialog = d.buildUpdateDialog();
        BusinessManager::instance()->checkLastedVersion();
        dialog->exec();
        break;
    }
    case Uihelper::OpenGuidePage:
        d.openWebPage(webPage(QStringLiteral("/guide/sonnary-id3-music-tag-editor")));
        break;
    case Uihelper::OpenFaqPage:
        d.openWebPage(webPage(QStringLiteral("/support/")));
        break;
    case Uihelper::OpenLogFolder:
        // When no file manager can be started, the folder's path is shown with native separators.
        if (!utils::showFileInFolder(utils::getLogPath())) {
            TMessageBox::warn(tr("Information"),
                              tr("No file manager could be started. The log files are in %1")
                                  .arg(QDir::toNativeSeparators(utils::getLogPath())),
                              {tr("OK")});
        }
        break;
    default:
        break;
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    // Listeners get the new state before the base class handles the event.
    if (event->type() == QEvent::WindowStateChange)
        emit windowStateChanged(windowState());
    else if (event->type() == QEvent::LanguageChange)
        m_impl->retranslateUi();
    CFramelessWindow::changeEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (ShortcutKeys::handle(event))
        return;
    CFramelessWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Only unsaved edits trigger the question; without them the window closes at once.
    if (EditSession::hasEdits()) {
        const int answer = TMessageBox::warn(
            tr("Save"), tr("Are you sure to undo changes to all songs?\nYou have unsaved changes, Are you sure you want to exit?"),
            {tr("No"), tr("Yes")});
        // Only an answer of 2 lets the window close; any other, including dismissing the box,
        // keeps it open.
        if (answer == 2)
            event->accept();
        else
            event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    // The border is drawn after the base class paints, on the outermost ring of pixels, which the
    // central widget's 1-pixel margin leaves free.
    CFramelessWindow::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(215, 215, 215));
    painter.drawRect(0, 0, width() - 1, height() - 1);
}
