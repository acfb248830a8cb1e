/*
 * Finds files in the tag manager's list whose chosen fields match, and lists them grouped with one
 * file to keep and the rest to remove. The checkboxes choose the fields compared, Scan fills the
 * table, clicking a row flips its mark and hovering shows that mark. The dialog's remove button
 * asks for confirmation, records each marked path with its row and hands the paths to FileHelper
 * for the trash. When removal starts, a progress box opens and the dialog closes. Each finished
 * path ticks the box and, if trashed, drops its row and its item from the manager.
 */
#include "ui/duplicatedialog.h"

#include "base/vlog.h"
#include "model/duplicateitem.h"
#include "model/duplicateproxymodel.h"
#include "model/filehelper.h"
#include "model/id3tagitem.h"
#include "model/id3tagmanager.h"
#include "ui/batchprogress.h"
#include "widgets/tmessagebox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttableview.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Marks held in the mark column's decoration data; markOf gives 0 for a row that has none.
enum Mark { Keep = 1, Remove = 2 };
// The id that handleButtonClicked treats as the remove button; any other id goes to the base
// dialog.
constexpr int kRemoveButtonId = 2;

} // namespace

class DuplicateDialog::DuplicateDialogImpl
{
public:
    explicit DuplicateDialogImpl(DuplicateDialog *owner) : q(owner) {}

    void setupUi();
    void retranslateUi();
    void initData();
    void connectSlot();

    QStandardItemModel *source() const;
    int markOf(int row) const;
    QString pathOf(int row) const;
    int sourceRowOfPath(const QString &path) const;
    DuplicateItem::Fields checkedFields() const;
    void showKeptCount();

    void toggleMark(const QModelIndex &index);
    void showMarkTip(const QModelIndex &index);
    void startRemoval();

    DuplicateDialog *q;
    TTextLabel *compareLabel = nullptr;
    TTextLabel *resultTitleLabel = nullptr;
    QCheckBox *titleBox = nullptr;
    QCheckBox *artistBox = nullptr;
    QCheckBox *albumBox = nullptr;
    QCheckBox *timeBox = nullptr;
    QCheckBox *sizeBox = nullptr;
    TPushButton *scanButton = nullptr;
    TTextLabel *resultsLabel = nullptr;
    TTableView *table = nullptr;
    DuplicateProxyModel *model = nullptr;
    FileHelper *fileHelper = nullptr;
    // Counts answered paths against the total set in startRemoval; isComplete tells when the last
    // one has come.
    BatchProgress progress;
    // Paths of the current removal run, mapped to the source rows they had when it started. It
    // also tells which finished paths belong to this dialog, and each entry leaves once its path
    // is answered.
    QHash<QString, int> rowOfPath;
    QLabel *waitingLabel = nullptr;
};

void DuplicateDialog::DuplicateDialogImpl::setupUi()
{
    q->setFixedSize(Uihelper::scaledX(640), Uihelper::scaledY(420));
    QWidget *central = q->centralWidget();

    compareLabel = new TTextLabel(central);
    resultTitleLabel = new TTextLabel(central);
    resultTitleLabel->setTextColor(QColor(QStringLiteral("#AAAAAA")));
    titleBox = new QCheckBox(central);
    titleBox->setObjectName(QStringLiteral("titleBox"));
    // Title and artist start checked, so an unchanged first scan compares those two.
    titleBox->setChecked(true);
    artistBox = new QCheckBox(central);
    artistBox->setObjectName(QStringLiteral("artistBox"));
    artistBox->setChecked(true);
    albumBox = new QCheckBox(central);
    albumBox->setObjectName(QStringLiteral("albumBox"));
    timeBox = new QCheckBox(central);
    timeBox->setObjectName(QStringLiteral("timeBox"));
    sizeBox = new QCheckBox(central);
    sizeBox->setObjectName(QStringLiteral("sizeBox"));
    scanButton = new TPushButton(central);
    scanButton->setObjectName(QStringLiteral("scanButton"));
    scanButton->setFixedSize(Uihelper::scaledX(110), Uihelper::scaledY(26));
    resultsLabel = new TTextLabel(central);
    resultsLabel->setObjectName(QStringLiteral("resultsLabel"));
    resultsLabel->setTextColor(QColor(QStringLiteral("#AAAAAA")));

    table = new TTableView(central);
    model = new DuplicateProxyModel(table);
    table->setModel(model);

    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(20), Uihelper::scaledX(50),
                               Uihelper::scaledY(20));
    layout->setSpacing(Uihelper::scaledY(5));
    layout->addWidget(compareLabel);

    auto *boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(0, 0, 0, 0);
    boxRow->setSpacing(Uihelper::scaledX(15));
    for (QCheckBox *box : {titleBox, artistBox, albumBox, timeBox, sizeBox})
        boxRow->addWidget(box);
    boxRow->addStretch();
    boxRow->addWidget(scanButton);
    layout->addLayout(boxRow);
    layout->addSpacing(Uihelper::scaledY(25));

    auto *resultRow = new QHBoxLayout;
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->addWidget(resultTitleLabel);
    resultRow->addStretch();
    resultRow->addWidget(resultsLabel);
    layout->addLayout(resultRow);
    layout->addWidget(table);

    // Not in the layout: the waiting animation places it over the dialog itself.
    waitingLabel = new QLabel(q);
    waitingLabel->hide();
}

void DuplicateDialog::DuplicateDialogImpl::retranslateUi()
{
    q->setTitle(DuplicateDialog::tr("Remove duplicates"));
    q->setButtons({DuplicateDialog::tr("Cancel"), DuplicateDialog::tr("Remove")});
    compareLabel->setText(DuplicateDialog::tr("Scan duplicates by comparing file info:"));
    resultTitleLabel->setText(DuplicateDialog::tr("Check and remove the duplicate items:"));
    titleBox->setText(DuplicateDialog::tr("Title"));
    artistBox->setText(DuplicateDialog::tr("Artist"));
    albumBox->setText(DuplicateDialog::tr("Album"));
    timeBox->setText(DuplicateDialog::tr("Time"));
    sizeBox->setText(DuplicateDialog::tr("File Size"));
    scanButton->setText(DuplicateDialog::tr("Scan"));
}

void DuplicateDialog::DuplicateDialogImpl::initData()
{
    model->setHorizontalHeaderData({QString(), DuplicateDialog::tr("File Name"), DuplicateDialog::tr("Title"),
                                    DuplicateDialog::tr("Artist"), DuplicateDialog::tr("Album"),
                                    DuplicateDialog::tr("Time"), DuplicateDialog::tr("File Size")});
    // One width per header entry above, in unscaled pixels. The mark column keeps its width, and
    // the last column takes the remaining space.
    const int widths[] = {28, 120, 80, 80, 80, 60, 60};
    for (int column = 0; column < 7; ++column)
        table->setColumnWidth(column, Uihelper::scaledX(widths[column]));
    table->horizontalHeader()->setSectionResizeMode(DuplicateProxyModel::MarkColumn, QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(true);
}

void DuplicateDialog::DuplicateDialogImpl::connectSlot()
{
    QObject::connect(scanButton, &QPushButton::clicked, q, [this] { q->startScan(); });
    QObject::connect(table, &QAbstractItemView::clicked, q, [this](const QModelIndex &index) { toggleMark(index); });
    QObject::connect(table, &QAbstractItemView::entered, q, [this](const QModelIndex &index) { showMarkTip(index); });
    // fileHelper must exist by now; the constructor creates it just before calling connectSlot.
    QObject::connect(fileHelper, &FileHelper::removeStarted, q, &DuplicateDialog::onRemoveStarted);
    QObject::connect(fileHelper, &FileHelper::removeFinished, q, &DuplicateDialog::onRemoveFinished);
}

QStandardItemModel *DuplicateDialog::DuplicateDialogImpl::source() const
{
    // Rows counted, inserted and removed in this dialog are those of the source model behind the
    // proxy.
    return static_cast<QStandardItemModel *>(model->sourceModel());
}

int DuplicateDialog::DuplicateDialogImpl::markOf(int row) const
{
    // Rows passed here are source rows, since toggleMark and showMarkTip map the view index to the
    // source before asking.
    return model->getIndexData(row, DuplicateProxyModel::MarkColumn, Qt::DecorationRole).toInt();
}

QString DuplicateDialog::DuplicateDialogImpl::pathOf(int row) const
{
    return model->getIndexData(row, DuplicateProxyModel::MarkColumn, DuplicateProxyModel::PathRole).toString();
}

// Returns -1 when no row holds the path.
int DuplicateDialog::DuplicateDialogImpl::sourceRowOfPath(const QString &path) const
{
    // The row noted when the removal started, unless a rescan has reshuffled the table since.
    const int noted = rowOfPath.value(path, -1);
    // Example: a path noted at row 4, with a rescan having put another file there, fails this
    // check; the loop then finds the path's current row, or none.
    if (noted >= 0 && noted < source()->rowCount() && pathOf(noted) == path)
        return noted;
    for (int row = 0; row < source()->rowCount(); ++row) {
        if (pathOf(row) == path)
            return row;
    }
    return -1;
}

DuplicateItem::Fields DuplicateDialog::DuplicateDialogImpl::checkedFields() const
{
    DuplicateItem::Fields fields;
    // Each box sets or clears its own flag, so with no box checked the fields are empty.
    fields.setFlag(DuplicateItem::Title, titleBox->isChecked());
    fields.setFlag(DuplicateItem::Artist, artistBox->isChecked());
    fields.setFlag(DuplicateItem::Album, albumBox->isChecked());
    fields.setFlag(DuplicateItem::Time, timeBox->isChecked());
    fields.setFlag(DuplicateItem::Size, sizeBox->isChecked());
    return fields;
}

void DuplicateDialog::DuplicateDialogImpl::showKeptCount()
{
    // Counts rows marked Keep and shows that number.
    int kept = 0;
    for (int row = 0; row < source()->rowCount(); ++row)
        kept += markOf(row) == Keep ? 1 : 0;
    resultsLabel->setText(DuplicateDialog::tr("%1 Results").arg(kept));
}

void DuplicateDialog::DuplicateDialogImpl::toggleMark(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int row = model->mapToSource(index).row();
    // A row marked Keep becomes Remove; any other mark, including none, becomes Keep. The shown
    // count is then redone.
    model->setIndexData(row, DuplicateProxyModel::MarkColumn, markOf(row) == Keep ? Remove : Keep,
                        Qt::DecorationRole);
    showKeptCount();
}

void DuplicateDialog::DuplicateDialogImpl::showMarkTip(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const int row = model->mapToSource(index).row();
    QToolTip::showText(QCursor::pos(), markOf(row) == Keep ? DuplicateDialog::tr("Keep") : DuplicateDialog::tr("Remove"),
                       table);
}

void DuplicateDialog::DuplicateDialogImpl::startRemoval()
{
    // An empty table ends here without asking.
    if (source()->rowCount() == 0)
        return;
    const int answer = TMessageBox::warn(
        DuplicateDialog::tr("Information"),
        DuplicateDialog::tr("Duplicate files will be removed to trash, are you sure you want to delete?"),
        {DuplicateDialog::tr("No"), DuplicateDialog::tr("Yes")});
    if (answer != 2)
        return;

    // Bottom row first: removing a finished row never shifts the rows still waiting.
    rowOfPath.clear();
    QStringList paths;
    for (int row = source()->rowCount() - 1; row >= 0; --row) {
        if (markOf(row) != Remove)
            continue;
        const QString path = pathOf(row);
        paths << path;
        rowOfPath.insert(path, row);
    }
    // The total is the number of marked paths, which onRemoveFinished counts its answers against.
    progress.reset(paths.size());
    fileHelper->remove(paths, true);
}

DuplicateDialog::DuplicateDialog(QWidget *parent)
    : TBaseDialog(parent), m_impl(std::make_unique<DuplicateDialogImpl>(this))
{
    m_impl->setupUi();
    m_impl->retranslateUi();
    m_impl->initData();
    // Created before connectSlot, which connects to its signals.
    m_impl->fileHelper = new FileHelper(this);
    m_impl->connectSlot();
}

DuplicateDialog::~DuplicateDialog() = default;

void DuplicateDialog::startScan()
{
    DuplicateDialogImpl &d = *m_impl;
    Uihelper::executeWaittingAnimation(d.waitingLabel, true, 45);
    // Rows of an earlier scan go first, so every scan starts from an empty table.
    d.source()->removeRows(0, d.source()->rowCount());
    // The scan runs right here, on the GUI thread: the waiting picture and the emptied table
    // are painted before it, without an event loop inside this slot.
    if (isVisible())
        repaint();

    // The list as it is now (the copy shares its data).
    const QList<ID3TagItem> items = ID3TagManager::instance()->originalItems();
    // Maps each path to its position in items, so group members, which carry only a path, lead
    // back to their full item.
    QHash<QString, int> indexOfPath;
    for (int i = items.size() - 1; i >= 0; --i)
        indexOfPath.insert(items.at(i).filePath, i); // the first item with a path wins

    const QList<QList<DuplicateItem>> groups = DuplicateItem::findGroups(items, d.checkedFields());
    QList<ID3TagItem> found;
    for (const QList<DuplicateItem> &group : groups) {
        // The file to keep is the last in group order; it is listed first.
        bool first = true;
        for (auto it = group.crbegin(); it != group.crend(); ++it) {
            const int index = indexOfPath.value(it->path, -1);
            // A member whose path is not in the list is skipped, and Keep passes to the next
            // member found. Example: in a group a, b, c where c is unknown, b is listed as Keep
            // and then a as Remove.
            if (index < 0)
                continue;
            found.append(items.at(index));
            // The mark travels in saveState of the copy handed to setItem.
            found.last().saveState = first ? Keep : Remove;
            first = false;
        }
    }
    // All rows in one insertion, filled while the proxy does not re-sort and re-filter at
    // every cell: row by row, a scan of tens of thousands of files takes seconds.
    d.model->setDynamicSortFilter(false);
    // Zero after the clearing above, so the found items fill rows from 0 onward.
    const int firstRow = d.source()->rowCount();
    d.source()->insertRows(firstRow, found.size());
    for (int i = 0; i < found.size(); ++i)
        d.model->setItem(firstRow + i, found.at(i));
    d.model->setDynamicSortFilter(true);
    // The number shown is the count of groups found.
    d.resultsLabel->setText(tr("%1 Results").arg(groups.size()));
    Uihelper::executeWaittingAnimation(d.waitingLabel, false, 0);
}

void DuplicateDialog::handleButtonClicked(int id)
{
    if (id == kRemoveButtonId) {
        m_impl->startRemoval();
        return;
    }
    TBaseDialog::handleButtonClicked(id);
}

void DuplicateDialog::onRemoveStarted()
{
    DuplicateDialogImpl &d = *m_impl;
    // Cancel in the box asks fileHelper to stop the run; the box is opened before the dialog
    // closes.
    d.progress.openBox(tr("Remove Files..."), tr("Cancel"), [this] { m_impl->fileHelper->cancelRemove(); });
    close();
}

void DuplicateDialog::onRemoveFinished(const QString &path, bool ok)
{
    DuplicateDialogImpl &d = *m_impl;
    VLOG_DEBUG() << path << (ok ? "true" : "false");
    // The removal queue is shared by the whole program, and a run reports everything it
    // removes through the instance that started it: a cached cover deleted by the file list
    // meanwhile (after removeItem below) comes through here too. Only our files count.
    if (!d.rowOfPath.contains(path))
        return;
    // Counted before isComplete is asked, so the path that makes the count complete is the one
    // that closes the box.
    d.progress.count((ok ? tr("[OK]") : tr("[Faild]")) + QLatin1Char(' ') + ID3TagItem::fileNameOf(path));
    const auto apply = [this, path, ok] {
        DuplicateDialogImpl &impl = *m_impl;
        // A failed path only leaves the run; its row stays in the table with its mark.
        if (!ok) {
            impl.rowOfPath.remove(path);
            return;
        }
        // The file is in the trash now, so it leaves the lists even when its row is gone.
        const int row = impl.sourceRowOfPath(path);
        impl.rowOfPath.remove(path);
        if (row >= 0)
            impl.source()->removeRow(row);
        // The manager's list loses the item too, so a later scan no longer finds the trashed file.
        ID3TagManager::instance()->removeItem(path);
    };
    // The last answer reaches the lists once its box has closed.
    if (d.progress.isComplete())
        d.progress.closeBox(300, apply);
    else
        apply();
}
