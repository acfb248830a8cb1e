#include "ui/tagfilearea.h"

#include "base/pathtext.h"
#include "base/utils.h"
#include "base/vlog.h"
#include "model/filehelper.h"
#include "model/id3tagmanager.h"
#include "model/tagnamepattern.h"
#include "services/businessmanager.h"
#include "ui/batchprogress.h"
#include "ui/duplicatedialog.h"
#include "ui/managefilesdialog.h"
#include "ui/missingfilecheck.h"
#include "ui/musicplayerwidget.h"
#include "ui/namedbytagsdialog.h"
#include "ui/shortcutkeys.h"
#include "ui/tagfileareaproxymodel.h"
#include "ui/tagfileareatoolbar.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttableview.h"
#include "widgets/uihelper.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QRegExp>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Design widths of the list's columns, and the list's width in the design-size window (the
// list gets 100 of the 167 parts the editing screen is split into).
const int kColumnWidths[TagFileAreaProxyModel::ColumnCount] = {28, 175, 80, 80, 80, 50, 70};
constexpr int kDesignListWidth = 590;

using Model = TagFileAreaProxyModel;

void sendRateEvent(const QString &label)
{
    BusinessManager::sendFunctionEvent(QStringLiteral("Rate"), label);
}

ID3TagItem *displayedItem(const QString &filePath)
{
    if (filePath.isEmpty())
        return nullptr;
    QList<ID3TagItem> &items = *ID3TagManager::instance()->displayedDataModel();
    for (ID3TagItem &item : items) {
        if (item.filePath == filePath)
            return &item;
    }
    return nullptr;
}

// Sorted rows as few selection ranges: thousands of one-row ranges would make every later
// selection test slow.
QItemSelection rowRanges(const QAbstractItemModel *model, QVector<int> rows)
{
    QItemSelection selection;
    std::sort(rows.begin(), rows.end());
    const int lastColumn = model->columnCount() - 1;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) <= rows.at(j) + 1)
            ++j;
        selection.append(QItemSelectionRange(model->index(rows.at(i), 0), model->index(rows.at(j), lastColumn)));
        i = j + 1;
    }
    return selection;
}

} // namespace

class TagFileArea::TagFileAreaImpl
{
public:
    explicit TagFileAreaImpl(TagFileArea *owner) : q(owner) {}

    QString currentFilePath() const { return proxyModel->filePathAt(table->currentIndex().row()); }
    void followCurrentRow(int row);
    void playFile(const QString &filePath);
    void showFile(const QString &filePath);
    bool removeSelectedRows();
    void afterRowsRemoved();
    void selectAdded(int firstSourceRow, int count);
    // Appends the next slice of the batch in hand; the last slice ends the batch.
    void appendSlice();
    // Appends what is left of the batch in hand at once and ends it. Whatever reads or changes
    // the rows or the selection calls it first, so it finds the batch listed and selected as
    // a batch added at once would leave it.
    void finishPendingAdd();
    // Selects as the batch's mode says, once its last row is in.
    void endPendingAdd();
    // Above the design width the Title, Artist and Album columns share the extra width with
    // Genre, which stretches; once the user sizes a column, the widths are the user's.
    void fitColumns();
    void openDuplicateDialog();
    void openNamedByTagsDialog();
    void openManageFilesDialog();
    void renameAfterTitle();
    void onContextActionTriggered(QAction *action);

    TagFileArea *q;
    TagFileAreaToolbar *toolbar = nullptr;
    TTableView *table = nullptr;
    TagFileAreaProxyModel *proxyModel = nullptr;
    MusicPlayerWidget *player = nullptr;
    QModelIndex contextIndex;
    QMenu *contextMenu = nullptr;
    QAction *playAction = nullptr;
    QAction *showAction = nullptr;
    QAction *namedByTitleAction = nullptr;
    std::unique_ptr<DuplicateDialog> duplicateDialog;
    std::unique_ptr<NamedByTagsDialog> namedByTagsDialog;
    std::unique_ptr<ManageFilesDialog> manageFilesDialog;
    std::unique_ptr<FileHelper> fileHelper;
    // The progress box of renaming after titles, with its answered count and rename total.
    BatchProgress renameProgress;
    // While many rows go at once, the form and the selection follow only the final current row.
    bool removingRows = false;
    bool fittingColumns = false;
    bool columnsSizedByUser = false;
    // A large batch goes into the list a slice at a time, one slice a pass of the event loop:
    // inserting 100,000 rows, selecting them and the first layout of the table in one go hold
    // the window for longer than a tenth of a second. Smaller batches go in at once.
    static constexpr int kSliceRows = 5000;
    QTimer *sliceTimer = nullptr;
    QList<ID3TagItem> pendingItems;
    int pendingNext = 0;
    int pendingFirstRow = 0;
    int pendingMode = 0;
};

void TagFileArea::TagFileAreaImpl::followCurrentRow(int row)
{
    if (row == -1 || removingRows)
        return;
    const QString filePath = proxyModel->filePathAt(row);
    if (ID3TagItem *item = displayedItem(filePath))
        emit q->itemSeletionChanged(item);
    if (QFile::exists(filePath))
        player->storeMuiscFileName(filePath);
}

void TagFileArea::TagFileAreaImpl::playFile(const QString &filePath)
{
    if (!filePath.isEmpty() && MissingFileCheck::checkFileExisted(filePath))
        player->play(filePath);
}

void TagFileArea::TagFileAreaImpl::showFile(const QString &filePath)
{
    if (filePath.isEmpty() || !MissingFileCheck::checkFileExisted(filePath))
        return;
    if (!utils::showFileInFolder(filePath)) {
        TMessageBox::warn(TagFileArea::tr("Information"),
                          TagFileArea::tr("No file manager could be started to show the file."),
                          {TagFileArea::tr("OK")});
    }
}

bool TagFileArea::TagFileAreaImpl::removeSelectedRows()
{
    finishPendingAdd();
    QModelIndexList selected = table->selectionModel()->selectedRows(Model::StatusColumn);
    if (selected.isEmpty())
        return false;
    const int answer = TMessageBox::warn(TagFileArea::tr("Information"),
                                         TagFileArea::tr("Are you sure to remove the file(s) from list?"),
                                         {TagFileArea::tr("No"), TagFileArea::tr("Yes")});
    if (answer != 2)
        return false;

    // From the highest row down, so the rows still to remove keep their numbers.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() > b.row(); });
    const QString currentBefore = currentFilePath();
    QStringList files;
    for (const QModelIndex &index : qAsConst(selected))
        files << proxyModel->filePathAt(index.row());
    // All at once: one pass over the manager's lists and one removal per run of rows, where
    // removing them one by one costs a pass over the list (and the table) for every row.
    removingRows = true;
    const bool playing = files.contains(player->source());
    ID3TagManager::instance()->removeItems(files);
    if (playing) {
        player->stop();
        player->setSource(currentFilePath());
    }
    removingRows = false;
    utils::updateMusicFileRecords();
    const QModelIndex current = table->currentIndex();
    if (current.isValid()) {
        table->selectRow(current.row());
        if (currentFilePath() != currentBefore)
            followCurrentRow(current.row());
    }
    return true;
}

void TagFileArea::TagFileAreaImpl::selectAdded(int firstSourceRow, int count)
{
    QVector<int> rows;
    rows.reserve(count);
    QModelIndex last;
    const QAbstractItemModel *source = proxyModel->sourceModel();
    for (int i = 0; i < count; ++i) {
        // A row the search hides has no place in the view and is not selected.
        const QModelIndex shown = proxyModel->mapFromSource(source->index(firstSourceRow + i, Model::StatusColumn));
        if (!shown.isValid())
            continue;
        rows << shown.row();
        last = shown;
    }
    if (rows.isEmpty())
        return;
    QItemSelectionModel *selection = table->selectionModel();
    // Only the new rows: a selection left over from before would make the next removal or
    // batch command take more files than the user just added.
    selection->select(rowRanges(proxyModel, rows), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
}

void TagFileArea::TagFileAreaImpl::appendSlice()
{
    if (pendingItems.isEmpty())
        return;
    proxyModel->appendItems(pendingItems, pendingNext, kSliceRows);
    pendingNext += kSliceRows;
    if (pendingNext >= pendingItems.size())
        endPendingAdd();
}

void TagFileArea::TagFileAreaImpl::finishPendingAdd()
{
    if (pendingItems.isEmpty())
        return;
    proxyModel->appendItems(pendingItems, pendingNext, pendingItems.size() - pendingNext);
    endPendingAdd();
}

void TagFileArea::TagFileAreaImpl::endPendingAdd()
{
    sliceTimer->stop();
    // Taken first: the selection below moves the form, which may call back in here.
    const int count = std::exchange(pendingItems, QList<ID3TagItem>()).size();
    pendingNext = 0;
    if (pendingMode == 1)
        table->selectRow(0);
    else
        selectAdded(pendingFirstRow, count);
}

void TagFileArea::TagFileAreaImpl::fitColumns()
{
    if (columnsSizedByUser)
        return;
    const int extra = qMax(0, table->viewport()->width() - Uihelper::scaledX(kDesignListWidth));
    // Genre, the last column, stretches over whatever the others leave.
    const int share = extra / 4;
    const QScopedValueRollback<bool> fitting(fittingColumns, true);
    for (int column : {Model::TitleColumn, Model::ArtistColumn, Model::AlbumColumn})
        table->setColumnWidth(column, Uihelper::scaledX(kColumnWidths[column]) + share);
}

void TagFileArea::TagFileAreaImpl::openDuplicateDialog()
{
    sendRateEvent(QStringLiteral("Duplicate"));
    if (!duplicateDialog)
        duplicateDialog = std::make_unique<DuplicateDialog>();
    duplicateDialog->startScan();
    duplicateDialog->exec();
}

void TagFileArea::TagFileAreaImpl::openNamedByTagsDialog()
{
    sendRateEvent(QStringLiteral("NamedByTags"));
    const int currentRow = table->currentIndex().row();
    if (currentRow < 0) {
        TMessageBox::warn(TagFileArea::tr("Information"), TagFileArea::tr("Please select at least one file."),
                          {TagFileArea::tr("OK")});
        return;
    }
    QList<ID3TagItem> items;
    int currentPosition = -1;
    const QModelIndexList selected = table->selectionModel()->selectedRows(Model::StatusColumn);
    if (selected.isEmpty()) {
        if (const ID3TagItem *item = displayedItem(proxyModel->filePathAt(currentRow))) {
            items << *item;
            currentPosition = 0;
        }
    }
    for (const QModelIndex &index : selected) {
        const ID3TagItem *item = displayedItem(proxyModel->filePathAt(index.row()));
        if (!item)
            continue;
        items << *item;
        if (index.row() == currentRow)
            currentPosition = items.size() - 1;
    }
    // A current row outside a multiple selection opens nothing.
    if (currentPosition < 0 || items.isEmpty())
        return;
    if (!namedByTagsDialog)
        namedByTagsDialog = std::make_unique<NamedByTagsDialog>();
    namedByTagsDialog->loadData(items, currentPosition);
    namedByTagsDialog->exec();
}

void TagFileArea::TagFileAreaImpl::openManageFilesDialog()
{
    sendRateEvent(QStringLiteral("ManageFiles"));
    if (!manageFilesDialog)
        manageFilesDialog = std::make_unique<ManageFilesDialog>();
    manageFilesDialog->exec();
}

void TagFileArea::TagFileAreaImpl::renameAfterTitle()
{
    sendRateEvent(QStringLiteral("NamedByTitle"));
    const QModelIndexList selected = table->selectionModel()->selectedRows(Model::StatusColumn);
    QStringList oldNames;
    QStringList newNames;
    for (const QModelIndex &index : selected) {
        const ID3TagItem *item = displayedItem(proxyModel->filePathAt(index.row()));
        if (!item)
            continue;
        // The title comes from the file, so it may hold "/" or "..": made safe, it can only
        // name a file in the same folder. A title that gives no name leaves the file alone, and
        // so does one that gives the name the file has.
        const QString name = TagNamePattern::safeFileName(item->title);
        if (name.isEmpty())
            continue;
        const QString folder = item->filePath.left(item->filePath.lastIndexOf(QLatin1Char('/')));
        const QString newName =
            QStringLiteral("%1/%2%3").arg(folder, name, pathtext::dottedSuffix(item->fileName));
        if (newName == item->filePath)
            continue;
        oldNames << item->filePath;
        newNames << newName;
    }
    if (newNames.isEmpty())
        return;
    renameProgress.reset(newNames.size());
    fileHelper->rename(oldNames, newNames);
}

void TagFileArea::TagFileAreaImpl::onContextActionTriggered(QAction *action)
{
    const QString filePath = proxyModel->filePathAt(contextIndex.row());
    if (action == playAction)
        playFile(filePath);
    else if (action == showAction)
        showFile(filePath);
    else if (action == namedByTitleAction)
        renameAfterTitle();
}

TagFileArea::TagFileArea(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<TagFileAreaImpl>(this))
{
    setupUi();
    retranslateUi();
    connectSlot();
}

TagFileArea::~TagFileArea() = default;

void TagFileArea::setupUi()
{
    TagFileAreaImpl &d = *m_impl;
    d.toolbar = new TagFileAreaToolbar(this);
    d.toolbar->setFixedHeight(Uihelper::scaledY(60));

    d.table = new TTableView(this);
    d.table->setAcceptDrops(true);
    d.table->setBorder(0, QStringLiteral("#D7D7D7"));
    d.table->setContextMenuPolicy(Qt::CustomContextMenu);
    d.table->installEventFilter(this);
    d.table->viewport()->installEventFilter(this);

    d.proxyModel = new TagFileAreaProxyModel(d.table);
    d.table->setModel(d.proxyModel);
    QHeaderView *header = d.table->horizontalHeader();
    // No column is sorted until the user clicks a header: rows stay in the order they came.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    d.table->setSortingEnabled(true);

    d.player = new MusicPlayerWidget(this);
    d.player->setFixedHeight(Uihelper::scaledY(60));

    d.fileHelper = std::make_unique<FileHelper>();
    d.sliceTimer = new QTimer(this);
    d.sliceTimer->setInterval(0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d.toolbar);
    layout->addWidget(d.table);
    layout->addWidget(d.player);
}

void TagFileArea::retranslateUi()
{
    TagFileAreaImpl &d = *m_impl;
    d.proxyModel->setHorizontalHeaderData(
        {QString(), tr("File Name"), tr("Title"), tr("Artist"), tr("Album"), tr("Year"), tr("Genre")});
    QHeaderView *header = d.table->horizontalHeader();
    // The style's minimum section is wider than the status column.
    header->setMinimumSectionSize(qMin(header->minimumSectionSize(), Uihelper::scaledX(kColumnWidths[Model::StatusColumn])));
    {
        const QScopedValueRollback<bool> fitting(d.fittingColumns, true);
        for (int column = 0; column < Model::ColumnCount; ++column)
            d.table->setColumnWidth(column, Uihelper::scaledX(kColumnWidths[column]));
    }
    header->setSectionResizeMode(Model::StatusColumn, QHeaderView::Fixed);
    header->setStretchLastSection(true);
    d.fitColumns();
}

void TagFileArea::connectSlot()
{
    TagFileAreaImpl &d = *m_impl;
    connect(d.toolbar, &TagFileAreaToolbar::requested, this, &TagFileArea::onToolBarRequested);
    connect(d.sliceTimer, &QTimer::timeout, this, [this] { m_impl->appendSlice(); });
    connect(d.toolbar, &TagFileAreaToolbar::searchStarted, this, &TagFileArea::onSearchStarted);
    connect(d.table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { m_impl->followCurrentRow(current.row()); });
    connect(d.table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { m_impl->playFile(m_impl->proxyModel->filePathAt(index.row())); });
    connect(d.table, &QWidget::customContextMenuRequested, this, &TagFileArea::onCustomContextMenuRequested);
    connect(d.table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logicalIndex) {
        // The stretching last column follows the view; any other resize not made by
        // fitColumns is the user's.
        if (!m_impl->fittingColumns && logicalIndex != Model::GenreColumn)
            m_impl->columnsSizedByUser = true;
    });
    connect(d.table, &TTableView::dropChanged, this, [this](const QStringList &fileNames) {
        ID3TagManager *manager = ID3TagManager::instance();
        QStringList accepted;
        for (const QString &fileName : fileNames) {
            if (Uihelper::supportedId3FileFormats().contains(pathtext::upperSuffix(fileName))
                && !manager->contains(fileName))
                accepted << fileName;
        }
        emit dropChanged(accepted);
    });

    ID3TagManager *manager = ID3TagManager::instance();
    connect(manager, &ID3TagManager::itemChanged, this, &TagFileArea::onID3TagItemChanged);
    connect(manager, &ID3TagManager::itemFileNameChanged, this, &TagFileArea::onID3TagItemFileNameChanged);
    connect(manager, &ID3TagManager::itemRemoved, this, &TagFileArea::onId3TagItemRemoved);
    connect(manager, &ID3TagManager::itemsRemoved, this, &TagFileArea::onId3TagItemsRemoved);
    connect(d.fileHelper.get(), &FileHelper::renameStarted, this, &TagFileArea::onFileNamedByTitleStarted);
    connect(d.fileHelper.get(), &FileHelper::renameFinished, this, &TagFileArea::onFileNamedByTitleFinished);
}

void TagFileArea::addMusicFiles(const QList<ID3TagItem> &items, int mode)
{
    TagFileAreaImpl &d = *m_impl;
    if (mode != 0 && mode != 1)
        return;
    // The rows of a batch still going in come first, and its selection before this one's.
    d.finishPendingAdd();
    if (items.size() > TagFileAreaImpl::kSliceRows) {
        d.pendingItems = items;
        d.pendingNext = 0;
        d.pendingMode = mode;
        d.pendingFirstRow = d.proxyModel->sourceModel()->rowCount();
        d.appendSlice();
        d.sliceTimer->start();
        return;
    }
    if (mode == 1) {
        d.proxyModel->appendItems(items);
        d.table->selectRow(0);
    } else if (mode == 0) {
        const int first = d.proxyModel->appendItems(items);
        d.selectAdded(first, items.size());
    }
}

bool TagFileArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_impl->table->viewport() && event->type() == QEvent::Resize)
        m_impl->fitColumns();
    // A click or a key acts on the list as it stands once the batch in hand is in, as it
    // would after a batch added at once.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_impl->finishPendingAdd();
        break;
    default:
        break;
    }
    if (watched == m_impl->table && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (ShortcutKeys::handle(keyEvent))
            return true;
        if (keyEvent->key() == Qt::Key_Delete)
            return m_impl->removeSelectedRows();
    }
    return QWidget::eventFilter(watched, event);
}

void TagFileArea::onToolBarRequested(const QString &command)
{
    m_impl->finishPendingAdd();
    if (command == QLatin1String("Add"))
        Uihelper::getSingleton()->requestEvent(Uihelper::AddMusicFiles, QVariant());
    else if (command == QLatin1String("Remove"))
        m_impl->removeSelectedRows();
    else if (command == QLatin1String("SaveAll") || command == QLatin1String("UndoAll")
             || command == QLatin1String("ClearAllTags"))
        emit requested(command);
    else if (command == QLatin1String("Duplicate"))
        m_impl->openDuplicateDialog();
    else if (command == QLatin1String("NamedByTags"))
        m_impl->openNamedByTagsDialog();
    else if (command == QLatin1String("ManageTags"))
        m_impl->openManageFilesDialog();
}

void TagFileArea::onCustomContextMenuRequested(const QPoint &pos)
{
    TagFileAreaImpl &d = *m_impl;
    d.finishPendingAdd();
    d.contextIndex = d.table->indexAt(pos);
    if (!d.contextIndex.isValid())
        return;
    if (!d.contextMenu) {
        d.contextMenu = new QMenu(this);
        d.playAction = d.contextMenu->addAction(tr("Play"));
        d.showAction = d.contextMenu->addAction(tr("Show the File"));
        d.namedByTitleAction = d.contextMenu->addAction(tr("File Named by Title"));
        connect(d.contextMenu, &QMenu::triggered, this,
                [this](QAction *action) { m_impl->onContextActionTriggered(action); });
    }
    d.contextMenu->popup(QCursor::pos());
}

void TagFileArea::onSearchStarted(const QString &text, int filterColumn)
{
    TagFileAreaImpl &d = *m_impl;
    d.finishPendingAdd();
    TagFileAreaProxyModel *model = d.proxyModel;
    const QAbstractItemModel *source = model->sourceModel();
    // The selection is set aside while the rows change and comes back on the rows still shown,
    // which is what filtering does to it anyway: a selection split by every run of hidden rows
    // costs time quadratic in the number of runs, seconds for a large selected list.
    QItemSelectionModel *selection = d.table->selectionModel();
    QVector<int> selectedSourceRows;
    const QRegExp pattern(text, Qt::CaseInsensitive, QRegExp::RegExp);
    // Every row shown selected (as after adding many files) and a search that can only hide
    // rows (typing on): every row still shown stays selected, one range, where putting the rows
    // back one run at a time costs a pass over the selection per run, and listing the selected
    // rows one by one costs a look-up in the selection per row.
    const int shownCount = model->rowCount();
    bool allSelected = false;
    if (shownCount > 0 && model->narrows(pattern, filterColumn)) {
        const QItemSelection ranges = selection->selection();
        for (const QItemSelectionRange &range : ranges) {
            if (range.top() == 0 && range.bottom() == shownCount - 1 && range.left() == 0
                && range.right() == model->columnCount() - 1)
                allSelected = true;
        }
    }
    if (!allSelected) {
        const QModelIndexList selected = selection->selectedRows(Model::StatusColumn);
        selectedSourceRows.reserve(selected.size());
        for (const QModelIndex &index : selected)
            selectedSourceRows << model->mapToSource(index).row();
    }
    selection->select(QItemSelection(), QItemSelectionModel::Clear);
    // The rows as shown now, for finding the current row's stand-in should it be hidden.
    const int currentRow = d.table->currentIndex().row();
    QVector<int> shownBefore;
    if (currentRow >= 0) {
        shownBefore.reserve(model->rowCount());
        for (int row = 0; row < model->rowCount(); ++row)
            shownBefore << model->mapToSource(model->index(row, Model::StatusColumn)).row();
    }

    model->setFilter(pattern, filterColumn);

    const auto shownRow = [model, source](int sourceRow) {
        return model->mapFromSource(source->index(sourceRow, Model::StatusColumn)).row();
    };
    QVector<int> shownRows;
    shownRows.reserve(selectedSourceRows.size());
    for (int sourceRow : qAsConst(selectedSourceRows)) {
        const int row = shownRow(sourceRow);
        if (row >= 0)
            shownRows << row;
    }
    if (allSelected && model->rowCount() > 0)
        selection->select(QItemSelection(model->index(0, 0), model->index(model->rowCount() - 1, 0)),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    else if (!shownRows.isEmpty())
        selection->select(rowRanges(model, shownRows), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A hidden current row hands over to the nearest row above it that stays, else below it,
    // as when rows leave a view one by one; the form and the player follow.
    if (currentRow >= 0 && !d.table->currentIndex().isValid()) {
        int standIn = -1;
        for (int row = currentRow - 1; row >= 0 && standIn < 0; --row)
            standIn = shownRow(shownBefore.at(row));
        for (int row = currentRow + 1; row < shownBefore.size() && standIn < 0; ++row)
            standIn = shownRow(shownBefore.at(row));
        if (standIn >= 0)
            selection->setCurrentIndex(model->index(standIn, Model::StatusColumn), QItemSelectionModel::NoUpdate);
    }
}

// Rows are found among all rows, hidden by the search or not: a hidden row left behind would
// show stale tags, or a removed file, once the search is cleared.
void TagFileArea::onID3TagItemChanged(const ID3TagItem &item)
{
    m_impl->finishPendingAdd();
    const int row = m_impl->proxyModel->sourceRowOf(item.filePath);
    if (row >= 0)
        m_impl->proxyModel->setItem(row, item);
}

void TagFileArea::onID3TagItemFileNameChanged(const QString &oldName, const QString &newName)
{
    m_impl->finishPendingAdd();
    TagFileAreaProxyModel *model = m_impl->proxyModel;
    const int row = model->sourceRowOf(oldName);
    if (row >= 0) {
        model->setIndexData(row, Model::StatusColumn, newName, Model::FilePathRole);
        model->setIndexData(row, Model::FileNameColumn, ID3TagItem::fileNameOf(newName));
    }
    utils::updateMusicFileRecords();
}

void TagFileArea::onId3TagItemRemoved(const QString &fileName)
{
    TagFileAreaImpl &d = *m_impl;
    d.finishPendingAdd();
    const int row = d.proxyModel->sourceRowOf(fileName);
    if (row < 0)
        return;
    d.proxyModel->removeSourceRow(row);
    const QString cover = utils::getLocalCoverFileName(fileName);
    if (QFile::exists(cover))
        d.fileHelper->remove(cover, false);
    d.afterRowsRemoved();
}

void TagFileArea::TagFileAreaImpl::afterRowsRemoved()
{
    if (proxyModel->rowCount() == 0)
        emit q->allRemoved();
    // A removal of many rows selects and writes the records file once, at its end.
    if (removingRows)
        return;
    if (proxyModel->rowCount() > 0)
        table->selectRow(table->currentIndex().row());
    utils::updateMusicFileRecords();
}

void TagFileArea::onId3TagItemsRemoved(const QStringList &fileNames)
{
    TagFileAreaImpl &d = *m_impl;
    d.finishPendingAdd();
    QVector<int> rows;
    rows.reserve(fileNames.size());
    for (const QString &fileName : fileNames) {
        const int row = d.proxyModel->sourceRowOf(fileName);
        if (row >= 0)
            rows << row;
    }
    d.proxyModel->removeSourceRows(rows);
    // The cache pictures go in the background: a stat and an unlink per file would hold the
    // window for seconds with 100,000 files.
    ID3TagManager::instance()->removeCoverCache(fileNames);
    d.afterRowsRemoved();
}

void TagFileArea::onFileNamedByTitleStarted()
{
    TagFileAreaImpl &d = *m_impl;
    d.renameProgress.openBox(tr("Rename Files..."), tr("Cancel"), [&d] { d.fileHelper->cancelRename(); });
    if (TMessageBox *box = d.renameProgress.box()) {
        box->show();
        box->raise();
    }
}

void TagFileArea::onFileNamedByTitleFinished(const QString &oldName, const QString &newName, bool result)
{
    TagFileAreaImpl &d = *m_impl;
    VLOG_DEBUG() << oldName << newName << (result ? "true" : "false");
    d.renameProgress.count((result ? tr("[OK]") : tr("[Failed]")) + QLatin1Char(' ') + ID3TagItem::fileNameOf(newName));
    const auto apply = [oldName, newName, result] {
        if (result)
            ID3TagManager::instance()->renameItem(oldName, newName);
    };
    // The last answer reaches the list once its box has closed.
    if (d.renameProgress.isComplete() && d.renameProgress.box())
        d.renameProgress.closeBox(300, apply);
    else
        apply();
}
