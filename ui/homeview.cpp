#include "ui/homeview.h"

#include "base/pathtext.h"
#include "base/vlog.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "ui/batchprogress.h"
#include "widgets/timagelabel.h"
#include "widgets/tmessagebox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QColor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// Whether a file dialog of this run has returned files; the first one opens in the Music
// folder, later ones where the dialog was last.
bool s_filesChosenBefore = false;

// "Add" events sent in one go; the rest of a large batch follows a chunk per pass of the
// event loop. One event costs some 20 us, so 20,000 at once would freeze the window.
constexpr int kAddEventChunk = 100;

} // namespace

class HomeView::HomeViewImpl
{
public:
    explicit HomeViewImpl(HomeView *owner) : q(owner) {}

    void startBatch(const QStringList &fileNames);
    void sendAddEvents();
    void prepareProgress();
    void finishBatch();
    void cancelBatch();
    void collectDropFiles(const QList<QUrl> &urls);

    HomeView *q;
    TImageLabel *picture = nullptr;
    TTextLabel *prompt = nullptr;
    TPushButton *addButton = nullptr;
    // The box and the count of answers (finished) against the paths handed over (expected).
    BatchProgress progress;
    QList<ID3TagItem> items;
    QStringList droppedFiles;
    // A batch runs from its start until its last answer or its cancel.
    bool batchActive = false;
    // Batches asked for while one runs, read after it.
    QStringList waiting;
    // Suffixes of opened files whose "Add" event is still to be sent.
    QStringList addEventLabels;
};

void HomeView::HomeViewImpl::startBatch(const QStringList &fileNames)
{
    batchActive = true;
    items.clear();
    progress.reset(fileNames.size());
    // A run of the read worker that is still closing takes these paths without a new
    // readStarted, so the batch is counted from here, not only from readStarted.
    prepareProgress();
    ID3TagManager::instance()->open(fileNames);
    const bool sending = !addEventLabels.isEmpty();
    for (const QString &path : fileNames)
        addEventLabels << pathtext::upperSuffix(path);
    if (!sending)
        sendAddEvents();
}

void HomeView::HomeViewImpl::sendAddEvents()
{
    const int count = qMin(kAddEventChunk, addEventLabels.size());
    for (int i = 0; i < count; ++i)
        BusinessManager::sendFunctionEvent(QStringLiteral("Add"), addEventLabels.at(i));
    addEventLabels.erase(addEventLabels.begin(), addEventLabels.begin() + count);
    if (!addEventLabels.isEmpty())
        QTimer::singleShot(0, q, [this] { sendAddEvents(); });
}

void HomeView::HomeViewImpl::prepareProgress()
{
    progress.openBox(HomeView::tr("Adding Files..."), HomeView::tr("Cancel"), [this] { cancelBatch(); });
}

void HomeView::HomeViewImpl::finishBatch()
{
    emit q->musicFilesAddFinished(items);
    // Files asked for meanwhile wait for the box to close, and then open as the next batch.
    const auto next = [this] {
        batchActive = false;
        items.clear();
        if (!waiting.isEmpty())
            q->openMusicFiles(std::exchange(waiting, QStringList()));
    };
    if (progress.box())
        progress.closeBox(300, next);
    else
        next();
}

void HomeView::HomeViewImpl::cancelBatch()
{
    ID3TagManager::instance()->cancelRead();
    batchActive = false;
    waiting.clear();
    // What was read is in the tag manager's lists already; the list must show it, or later
    // commands over all files would change files the user cannot see.
    if (!items.isEmpty())
        emit q->musicFilesAddFinished(std::exchange(items, QList<ID3TagItem>()));
}

void HomeView::HomeViewImpl::collectDropFiles(const QList<QUrl> &urls)
{
    QStringList localPaths;
    for (const QUrl &url : urls) {
        const QString localPath = url.toLocalFile();
        if (!localPath.isEmpty())
            localPaths << localPath;
    }
    droppedFiles = HomeView::musicFilesIn(localPaths);
}

QStringList HomeView::musicFilesIn(const QStringList &localPaths)
{
    QStringList found;
    const QStringList &formats = Uihelper::supportedId3FileFormats();
    for (const QString &localPath : localPaths) {
        const QFileInfo info(localPath);
        if (info.isDir()) {
            const QFileInfoList files = Uihelper::getAllFileList(localPath);
            for (const QFileInfo &file : files) {
                if (formats.contains(file.suffix().toUpper()))
                    found.append(file.absoluteFilePath());
            }
        } else if (info.isFile() && formats.contains(info.suffix().toUpper())) {
            found.append(localPath);
        }
    }
    return found;
}

HomeView::HomeView(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<HomeViewImpl>(this))
{
    setupUi();
    retranslateUi();
    connectSlot();
}

HomeView::~HomeView() = default;

void HomeView::setupUi()
{
    HomeViewImpl &d = *m_impl;
    setAcceptDrops(true);
    Uihelper::setBackgroundColor(this, Qt::white);

    d.picture = new TImageLabel(this);
    d.picture->setImage(QStringLiteral(":/resources/images/music-bg.png"));
    d.picture->setFixedHeight(Uihelper::scaledY(324));

    d.prompt = new TTextLabel(this);
    d.prompt->setAlignment(Qt::AlignCenter);
    d.prompt->setFixedHeight(Uihelper::scaledY(45));
    d.prompt->setFontPointSize(17);
    d.prompt->setBold(true);
    d.prompt->setTextColor(QColor(200, 200, 200));

    d.addButton = new TPushButton(this);
    const int buttonHeight = Uihelper::scaledY(35);
    d.addButton->setFixedSize(Uihelper::scaledX(180), buttonHeight);
    d.addButton->setRoundedCorner(buttonHeight / 2);
    d.addButton->setBorderColor(QStringLiteral("#32A770"), QStringLiteral("#32A770"), QStringLiteral("#32A770"));
    d.addButton->setBackgroundColor(QStringLiteral("#FFFFFF"), QStringLiteral("#3EC785"), QStringLiteral("#FFFFFF"));
    d.addButton->setTextColor(QStringLiteral("#32A770"), QStringLiteral("#FFFFFF"), QStringLiteral("#32A770"));
    d.addButton->setBold(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addStretch(3);
    layout->addWidget(d.picture);
    layout->addWidget(d.prompt);
    layout->addWidget(d.addButton, 0, Qt::AlignHCenter);
    layout->addStretch(5);
}

void HomeView::retranslateUi()
{
    m_impl->prompt->setText(tr("Drag or add music files to start"));
    m_impl->addButton->setText(tr("Add music files"));
}

void HomeView::connectSlot()
{
    connect(m_impl->addButton, &QPushButton::clicked, this, &HomeView::getOpenMusicFileNames);
    connect(Uihelper::getSingleton(), &Uihelper::eventChanged, this, [this](Uihelper::EventType type) {
        if (type == Uihelper::AddMusicFiles)
            getOpenMusicFileNames();
    });
    ID3TagManager *manager = ID3TagManager::instance();
    connect(manager, &ID3TagManager::readStarted, this, &HomeView::onMusicTagReadStarted, Qt::QueuedConnection);
    connect(manager, &ID3TagManager::readFinished, this, &HomeView::onMusicTagReadFinished, Qt::QueuedConnection);
}

void HomeView::openMusicFiles(const QStringList &fileNames)
{
    if (fileNames.isEmpty())
        return;
    if (m_impl->batchActive) {
        m_impl->waiting += fileNames;
        return;
    }
    m_impl->startBatch(fileNames);
}

void HomeView::getOpenMusicFileNames()
{
    QString filter = tr("Music") + QStringLiteral(" ( ");
    for (const QString &format : Uihelper::supportedId3FileFormats())
        filter += QStringLiteral("*.%1 ").arg(format);
    filter += QLatin1Char(')');

    const QString startFolder = s_filesChosenBefore ? QString() : Uihelper::startFolder();
    QStringList fileNames = QFileDialog::getOpenFileNames(nullptr, tr("Open"), startFolder, filter);
    if (fileNames.isEmpty())
        return;
    s_filesChosenBefore = true;

    QSet<QString> listed;
    const QList<ID3TagItem> &original = ID3TagManager::instance()->originalItems();
    for (const ID3TagItem &item : original)
        listed.insert(item.filePath);
    for (int i = fileNames.size() - 1; i >= 0; --i) {
        if (listed.contains(fileNames.at(i)))
            fileNames.removeAt(i);
    }
    if (fileNames.isEmpty())
        return;
    openMusicFiles(fileNames);
    const QString &first = fileNames.first();
    QSettings().setValue(QStringLiteral("LastAddFilesPath"), first.left(first.lastIndexOf(QLatin1Char('/'))));
}

void HomeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls()) {
        QWidget::dragEnterEvent(event);
        return;
    }
    m_impl->collectDropFiles(event->mimeData()->urls());
    // The files are only read: a drop is a copy (or a link) whatever the source proposes, so
    // no file manager deletes its files after a "move" onto the window.
    if (m_impl->droppedFiles.isEmpty()) {
        event->ignore();
    } else if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else if (event->possibleActions() & Qt::LinkAction) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void HomeView::dropEvent(QDropEvent *event)
{
    if (m_impl->droppedFiles.isEmpty()) {
        QWidget::dropEvent(event);
        return;
    }
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else
        event->setDropAction(Qt::LinkAction);
    event->accept();
    openMusicFiles(m_impl->droppedFiles);
}

void HomeView::onMusicTagReadStarted()
{
    BusinessManager::sendFunctionEvent(QStringLiteral("AddRate"), QStringLiteral("Start"));
    if (!m_impl->batchActive)
        return;
    m_impl->progress.reset(m_impl->progress.total());
    m_impl->prepareProgress();
}

void HomeView::onMusicTagReadFinished(const ID3TagItem &item, bool result)
{
    HomeViewImpl &d = *m_impl;
    VLOG_DEBUG() << item.filePath << (result ? "true" : "false");
    BusinessManager::sendFunctionEvent(QStringLiteral("AddRate"), QStringLiteral("Finished"));
    if (!d.batchActive) {
        // The file that was in hand when a batch was cancelled: it reached the tag manager's
        // lists, so it goes to the list as well.
        if (result)
            emit musicFilesAddFinished({item});
        return;
    }
    if (result)
        d.items.append(item);
    d.progress.count((result ? tr("[OK]") : tr("[Failed]")) + QLatin1Char(' ') + ID3TagItem::fileNameOf(item.filePath));
    if (d.progress.isComplete())
        d.finishBatch();
}
