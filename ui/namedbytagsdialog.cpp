/*
 * Lets the user compose a file-name pattern from tag elements joined by editable separators,
 * previews it on the current item, and then renames the chosen files in place or copies them under
 * the new names into a folder. The format list holds alternating element and separator rows, and
 * pattern() turns them into the TagNamePattern that both the preview and the plans use. Pressing
 * Rename builds a RenamePlan or CopyPlan over the chosen scope and hands it to a FileHelper, whose
 * start and finish signals open, count and close one of two BatchProgress boxes. Rename results
 * decided without the worker wait in localReports until the box opens, and files whose tags give
 * no name end the batch with a summary.
 */
#include "ui/namedbytagsdialog.h"

#include "base/pathtext.h"
#include "base/utils.h"
#include "base/vlog.h"
#include "model/copyplan.h"
#include "model/id3tagitem.h"
#include "model/id3tagmanager.h"
#include "model/renameplan.h"
#include "model/tagnamepattern.h"
#include "ui/batchprogress.h"
#include "ui/formatdisplayeditemdelegate.h"
#include "widgets/tlineedit.h"
#include "widgets/tmessagebox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListView>
#include <QRadioButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Role under which separator rows keep their mark; pattern() checks this role rather than the row
// text, which the user can edit.
constexpr int kSeparatorRole = FormatDisplayedItemDelegate::SeparatorRole;
// An element's untranslated name, which decides what it contributes to a name; its display
// text is translated.
constexpr int kElementRole = Qt::UserRole + 101;
// Id of the second button set in retranslateUi, Rename; any other id goes to the base dialog.
constexpr int kRenameButtonId = 2;
// Dynamic property on each element button holding the untranslated element name.
const char *const kElementProperty = "element";

// Both the shown text and the role value of every new separator, and the value pattern() compares
// the role with.
QString separatorMark()
{
    return QStringLiteral("_");
}

} // namespace

class NamedByTagsDialog::NamedByTagsDialogImpl
{
public:
    explicit NamedByTagsDialogImpl(NamedByTagsDialog *owner) : q(owner) {}

    void init();
    void setupUi();
    void retranslateUi();
    void connectSlot();
    void initFormatWidget();
    void initPreviewWidget();
    void initSaveFileWidget();
    void initApplyWidget();
    void addFormatItem(const QString &element);
    void removeFormatItem();
    void updatePreview();
    QString packagePreviewFront(const ID3TagItem &item) const;

    QSize itemSizeHint(const QString &text) const;
    TagNamePattern pattern() const;
    QList<ID3TagItem> scopeItems() const;
    void startRenames(const QList<ID3TagItem> &scope);
    void startCopies(const QList<ID3TagItem> &scope);
    void reportLocalResults(BatchProgress &progress);
    QString keptSummary() const;
    // Closes the batch's box after delayMs, then runs then.
    void finish(BatchProgress &progress, int delayMs, const std::function<void()> &then = {});

    NamedByTagsDialog *q;
    QWidget *formatContainer = nullptr;
    TTextLabel *formatLabel = nullptr;
    TTextLabel *elementsLabel = nullptr;
    QListView *formatView = nullptr;
    QStandardItemModel *formatModel = nullptr;
    QListView *elementsView = nullptr;
    QStandardItemModel *elementsModel = nullptr;
    QButtonGroup *elementButtons = nullptr;
    TPushButton *removeButton = nullptr;
    TPushButton *addButton = nullptr;
    QWidget *previewContainer = nullptr;
    TTextLabel *previewLabel = nullptr;
    QTextBrowser *previewText = nullptr;
    QWidget *saveContainer = nullptr;
    QRadioButton *renameRadio = nullptr;
    QRadioButton *newFolderRadio = nullptr;
    TLineEdit *folderEdit = nullptr;
    TPushButton *browseButton = nullptr;
    QWidget *applyContainer = nullptr;
    QRadioButton *selectedRadio = nullptr;
    QRadioButton *allRadio = nullptr;
    QRadioButton *sameFolderRadio = nullptr;
    // Index into items of the file the preview shows; -1 or any out-of-range value clears the
    // preview.
    int currentIndex = -1;
    FileHelper *fileHelper = nullptr;
    // One progress object for rename batches and one for copy batches, each reset with its
    // expected total before work is queued.
    BatchProgress renames;
    BatchProgress copies;
    // Copy of the list given to loadData; successful renames rewrite its paths, so later previews
    // and scopes see the new names.
    QList<ID3TagItem> items;
    QString defaultFolder;

    // The files of the running rename batch that the worker has not answered for yet.
    QSet<QString> pendingRenames;
    // Results of the running batch that never reach the worker: files kept as they are.
    QStringList localReports;
    // Files of the running batch whose tags gave no name, and whether they are being copied.
    QStringList keptNames;
    bool copying = false;
};

// The default folder is set and created before setupUi puts it in the folder edit, and the
// FileHelper exists before connectSlot wires its signals.
void NamedByTagsDialog::NamedByTagsDialogImpl::init()
{
    defaultFolder = utils::getMusicDefaultSavedPath();
    if (!QDir(defaultFolder).exists())
        QDir().mkpath(defaultFolder);
    fileHelper = new FileHelper(q);
    setupUi();
    retranslateUi();
    connectSlot();
    // Starting format: three elements with a separator before each one but the first, five rows in
    // all.
    for (const char *element : {"Track Number", "Title", "Album"})
        addFormatItem(QString::fromLatin1(element));
}

void NamedByTagsDialog::NamedByTagsDialogImpl::setupUi()
{
    q->setFixedSize(Uihelper::scaledX(640), Uihelper::scaledY(560));
    initFormatWidget();
    initPreviewWidget();
    initSaveFileWidget();
    initApplyWidget();

    auto *layout = new QVBoxLayout(q->centralWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Uihelper::scaledY(9));
    for (QWidget *block : {formatContainer, previewContainer, saveContainer, applyContainer})
        layout->addWidget(block);
}

void NamedByTagsDialog::NamedByTagsDialogImpl::initFormatWidget()
{
    formatContainer = new QWidget(q->centralWidget());
    formatContainer->setFixedHeight(Uihelper::scaledY(200));
    formatLabel = new TTextLabel(formatContainer);
    elementsLabel = new TTextLabel(formatContainer);

    // Both lists are static, wrapping icon grids with at most one selected item and no dragging.
    const auto setupView = [this](QListView *view) {
        view->setFixedSize(Uihelper::scaledX(240), Uihelper::scaledY(160));
        view->setViewMode(QListView::IconMode);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setWrapping(true);
        view->setDragEnabled(false);
        view->setMovement(QListView::Static);
    };
    formatView = new QListView(formatContainer);
    formatView->setObjectName(QStringLiteral("formatView"));
    setupView(formatView);
    formatView->setStyleSheet(QStringLiteral("QListView {border: 1px solid #D7D7D7; padding: 9px 9px 9px 9px;}"));
    // The delegate reads kSeparatorRole to draw and edit the separator rows.
    formatView->setItemDelegate(new FormatDisplayedItemDelegate(formatView));
    formatModel = new QStandardItemModel(formatView);
    formatView->setModel(formatModel);

    elementsView = new QListView(formatContainer);
    elementsView->setObjectName(QStringLiteral("elementsView"));
    setupView(elementsView);
    elementsView->setStyleSheet(QStringLiteral("QListView {border: 1px solid #D7D7D7;}"));
    elementsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    elementsView->setSpacing(Uihelper::scaledX(9));
    elementsModel = new QStandardItemModel(elementsView);
    elementsView->setModel(elementsModel);
    elementButtons = new QButtonGroup(q);
    // Exclusive, so at most one element is checked and the add arrow has a single element to take.
    elementButtons->setExclusive(true);
    for (const QString &element : TagNamePattern::elementNames()) {
        auto *item = new QStandardItem;
        // The row is sized to the translated label, so the button set as its index widget fits.
        item->setData(itemSizeHint(NamedByTagsDialog::tr(qPrintable(element))), Qt::SizeHintRole);
        elementsModel->appendRow(item);
        auto *button = new TPushButton(elementsView);
        button->setProperty(kElementProperty, element);
        button->setRoundedCorner(0);
        button->setBorderColor(QStringLiteral("#AAAAAA"), QString(), QString());
        button->setBackgroundColor(QStringLiteral("#FFFFFF"), QStringLiteral("#F9F9F9"), QStringLiteral("#D4D4D4"));
        button->setCheckable(true);
        elementButtons->addButton(button);
        elementsView->setIndexWidget(item->index(), button);
    }

    const auto arrowButton = [this](const QString &image) {
        auto *button = new TPushButton(formatContainer);
        button->setFixedSize(Uihelper::scaledX(25), Uihelper::scaledY(25));
        button->setImages(image, QString(), QString(), QString());
        return button;
    };
    // The right arrow removes the current format item; the left arrow adds the checked element.
    removeButton = arrowButton(QStringLiteral(":/resources/images/right-48.png"));
    removeButton->setObjectName(QStringLiteral("removeButton"));
    addButton = arrowButton(QStringLiteral(":/resources/images/left-48.png"));
    addButton->setObjectName(QStringLiteral("addButton"));

    auto *formatColumn = new QVBoxLayout;
    formatColumn->setContentsMargins(0, 0, 0, 0);
    formatColumn->addWidget(formatLabel);
    formatColumn->addWidget(formatView);
    auto *arrowColumn = new QVBoxLayout;
    arrowColumn->setContentsMargins(0, 0, 0, 0);
    arrowColumn->addStretch();
    arrowColumn->addWidget(removeButton);
    arrowColumn->addWidget(addButton);
    arrowColumn->addStretch();
    auto *elementsColumn = new QVBoxLayout;
    elementsColumn->setContentsMargins(0, 0, 0, 0);
    elementsColumn->addWidget(elementsLabel);
    elementsColumn->addWidget(elementsView);

    auto *row = new QHBoxLayout(formatContainer);
    row->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(15), Uihelper::scaledX(50),
                            Uihelper::scaledY(10));
    row->setSpacing(5);
    row->addLayout(formatColumn);
    row->addLayout(arrowColumn);
    row->addLayout(elementsColumn);
}

void NamedByTagsDialog::NamedByTagsDialogImpl::initPreviewWidget()
{
    previewContainer = new QWidget(q->centralWidget());
    previewLabel = new TTextLabel(previewContainer);
    previewText = new QTextBrowser(previewContainer);
    previewText->setObjectName(QStringLiteral("previewText"));
    previewText->setFixedHeight(Uihelper::scaledY(54));
    previewText->setStyleSheet(
        QStringLiteral("QTextBrowser {    background: #F2F2F2;    border: 1px solid #D7D7D7;    border-radius: 5px;}"));

    auto *layout = new QVBoxLayout(previewContainer);
    layout->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(10), Uihelper::scaledX(50),
                               Uihelper::scaledY(5));
    layout->setSpacing(Uihelper::scaledY(2));
    layout->addWidget(previewLabel);
    layout->addWidget(previewText);
}

void NamedByTagsDialog::NamedByTagsDialogImpl::initSaveFileWidget()
{
    saveContainer = new QWidget(q->centralWidget());
    // Builds a one-pixel gray rule; one goes above and one below the save options.
    const auto line = [this] {
        auto *widget = new QWidget(saveContainer);
        widget->setFixedHeight(1);
        widget->setAttribute(Qt::WA_StyledBackground);
        widget->setStyleSheet(QStringLiteral("QWidget {background: #D7D7D7;}"));
        return widget;
    };
    renameRadio = new QRadioButton(saveContainer);
    renameRadio->setObjectName(QStringLiteral("renameRadio"));
    // Renaming in place and applying to the selected files are the defaults.
    renameRadio->setChecked(true);
    newFolderRadio = new QRadioButton(saveContainer);
    newFolderRadio->setObjectName(QStringLiteral("newFolderRadio"));
    folderEdit = new TLineEdit(defaultFolder, saveContainer);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    folderEdit->setFixedHeight(Uihelper::scaledY(25));
    browseButton = new TPushButton(saveContainer);
    browseButton->setFixedSize(Uihelper::scaledX(80), Uihelper::scaledY(25));

    auto *folderRow = new QHBoxLayout;
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->addWidget(newFolderRadio);
    folderRow->addWidget(folderEdit);
    folderRow->addWidget(browseButton);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(10), Uihelper::scaledX(50),
                              Uihelper::scaledY(10));
    inner->addWidget(renameRadio);
    inner->addLayout(folderRow);

    auto *layout = new QVBoxLayout(saveContainer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line());
    layout->addLayout(inner);
    layout->addWidget(line());
}

void NamedByTagsDialog::NamedByTagsDialogImpl::initApplyWidget()
{
    applyContainer = new QWidget(q->centralWidget());
    selectedRadio = new QRadioButton(applyContainer);
    selectedRadio->setObjectName(QStringLiteral("selectedRadio"));
    selectedRadio->setChecked(true);
    allRadio = new QRadioButton(applyContainer);
    allRadio->setObjectName(QStringLiteral("allRadio"));
    sameFolderRadio = new QRadioButton(applyContainer);
    sameFolderRadio->setObjectName(QStringLiteral("sameFolderRadio"));

    auto *layout = new QVBoxLayout(applyContainer);
    layout->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(5), Uihelper::scaledX(50),
                               Uihelper::scaledY(15));
    layout->addWidget(selectedRadio);
    layout->addWidget(allRadio);
    layout->addWidget(sameFolderRadio);
}

void NamedByTagsDialog::NamedByTagsDialogImpl::retranslateUi()
{
    q->setTitle(NamedByTagsDialog::tr("File Named by Tags"));
    q->setButtons({NamedByTagsDialog::tr("Cancel"), NamedByTagsDialog::tr("Rename")});
    formatLabel->setText(NamedByTagsDialog::tr("Format"));
    elementsLabel->setText(NamedByTagsDialog::tr("Add selected elements to format:"));
    previewLabel->setText(NamedByTagsDialog::tr("Preview:"));
    renameRadio->setText(NamedByTagsDialog::tr("Rename the original file"));
    newFolderRadio->setText(NamedByTagsDialog::tr("Save to a new folder:"));
    browseButton->setText(NamedByTagsDialog::tr("Browse"));
    selectedRadio->setText(NamedByTagsDialog::tr("Apply to the selected files"));
    allRadio->setText(NamedByTagsDialog::tr("Apply to all music"));
    sameFolderRadio->setText(NamedByTagsDialog::tr("Apply to the same folder"));
    // Labels are translated from the untranslated name in the property, so retranslation never
    // reads translated text back.
    const auto buttons = elementButtons->buttons();
    for (QAbstractButton *button : buttons)
        button->setText(NamedByTagsDialog::tr(qPrintable(button->property(kElementProperty).toString())));
}

void NamedByTagsDialog::NamedByTagsDialogImpl::connectSlot()
{
    // Nothing is added when no element is checked.
    QObject::connect(addButton, &QPushButton::clicked, q, [this] {
        if (QAbstractButton *checked = elementButtons->checkedButton()) {
            addFormatItem(checked->property(kElementProperty).toString());
            updatePreview();
        }
    });
    const auto buttons = elementButtons->buttons();
    for (QAbstractButton *button : buttons) {
        // A double-click on an element button adds the group's checked element, as the add arrow
        // does.
        QObject::connect(static_cast<TPushButton *>(button), &TPushButton::doubleClicked, q, [this] {
            if (QAbstractButton *checked = elementButtons->checkedButton()) {
                addFormatItem(checked->property(kElementProperty).toString());
                updatePreview();
            }
        });
    }
    QObject::connect(removeButton, &QPushButton::clicked, q, [this] {
        removeFormatItem();
        updatePreview();
    });
    // Fires when a separator is edited in place, so the preview follows the new text.
    QObject::connect(formatModel, &QStandardItemModel::itemChanged, q, [this] { updatePreview(); });
    QObject::connect(browseButton, &QPushButton::clicked, q, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr, NamedByTagsDialog::tr("Open Directory"), Uihelper::startFolder(folderEdit->text()),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        // An empty result, from a cancelled dialog, keeps the current folder.
        if (!folder.isEmpty())
            folderEdit->setText(folder);
    });
    // Start and finish signals of both batch kinds come from the FileHelper; only copies have an
    // error signal here.
    QObject::connect(fileHelper, &FileHelper::renameStarted, q, &NamedByTagsDialog::onRenameStarted);
    QObject::connect(fileHelper, &FileHelper::renameFinished, q, &NamedByTagsDialog::onRenameFinished);
    QObject::connect(fileHelper, &FileHelper::copyStarted, q, &NamedByTagsDialog::onCopyStarted);
    QObject::connect(fileHelper, &FileHelper::copyFinished, q, &NamedByTagsDialog::onCopyFinished);
    QObject::connect(fileHelper, &FileHelper::copyErrored, q, &NamedByTagsDialog::onCopyErrored);
}

QSize NamedByTagsDialog::NamedByTagsDialogImpl::itemSizeHint(const QString &text) const
{
    const QFontMetrics metrics(q->font());
    // Text width plus a scaled 6 px margin, by a scaled 20 px height.
    return QSize(metrics.horizontalAdvance(text) + Uihelper::scaledX(6), Uihelper::scaledY(20));
}

void NamedByTagsDialog::NamedByTagsDialogImpl::addFormatItem(const QString &element)
{
    if (element.isEmpty())
        return;
    // A separator goes in front of every element but the first, so the rows alternate element,
    // separator, element.
    if (formatModel->rowCount() > 0) {
        auto *separator = new QStandardItem(separatorMark());
        separator->setData(separatorMark(), kSeparatorRole);
        separator->setEditable(true);
        formatModel->appendRow(separator);
    }
    const QString text = NamedByTagsDialog::tr(qPrintable(element));
    auto *item = new QStandardItem(text);
    // The untranslated name goes with the row, so the pattern does not depend on the UI language.
    item->setData(element, kElementRole);
    item->setEditable(false);
    item->setData(itemSizeHint(text), Qt::SizeHintRole);
    formatModel->appendRow(item);
    // The new item becomes current, so the remove arrow acts on it next.
    formatView->setCurrentIndex(item->index());
}

void NamedByTagsDialog::NamedByTagsDialogImpl::removeFormatItem()
{
    // -1 when nothing is current, and then nothing is removed.
    const int row = formatView->currentIndex().row();
    if (row < 0)
        return;
    if (row > 0) {
        // The current item goes with the item in front of it: an element with its
        // separator, or a separator with its element.
        formatModel->removeRow(row);
        formatModel->removeRow(row - 1);
        // With rows Track Number, _, Title, _, Album and Album current at row 4, rows 4 and 3 go
        // and Title at row 2 becomes current.
        formatView->setCurrentIndex(formatModel->index(row - 2, 0));
        return;
    }
    // The first row is an element; the separator after it, now at row 0, goes too unless the
    // element was the only row.
    formatModel->removeRow(0);
    if (formatModel->rowCount() > 0)
        formatModel->removeRow(0);
}

TagNamePattern NamedByTagsDialog::NamedByTagsDialogImpl::pattern() const
{
    QList<TagNamePattern::Part> parts;
    for (int row = 0; row < formatModel->rowCount(); ++row) {
        const QStandardItem *item = formatModel->item(row);
        // A row counts as a separator by its role value, and its text, possibly edited, becomes
        // the separator part.
        if (item->data(kSeparatorRole).toString() == separatorMark()) {
            parts.append({true, item->text()});
        } else {
            const QVariant element = item->data(kElementRole);
            // Element rows give their untranslated name; a row without that role falls back to its
            // text.
            parts.append({false, element.isValid() ? element.toString() : item->text()});
        }
    }
    return TagNamePattern(parts);
}

QString NamedByTagsDialog::NamedByTagsDialogImpl::packagePreviewFront(const ID3TagItem &item) const
{
    return pattern().buildName(item);
}

void NamedByTagsDialog::NamedByTagsDialogImpl::updatePreview()
{
    if (currentIndex < 0 || currentIndex >= items.size()) {
        previewText->clear();
        return;
    }
    const ID3TagItem &current = items.at(currentIndex);
    const QString name = packagePreviewFront(current);
    // When the tags give no name, the preview shows the unchanged file name; otherwise the built
    // name gets the suffix taken from the file's path.
    previewText->setPlainText(name.isEmpty() ? current.fileName : name + pathtext::dottedSuffix(current.filePath));
}

QList<ID3TagItem> NamedByTagsDialog::NamedByTagsDialogImpl::scopeItems() const
{
    // Same folder applies when neither of the first two options is checked.
    const RenamePlan::Scope scope = selectedRadio->isChecked() ? RenamePlan::Scope::Selected
                                    : allRadio->isChecked()    ? RenamePlan::Scope::All
                                                               : RenamePlan::Scope::SameFolder;
    return RenamePlan::scopeItems(scope, items, currentIndex, ID3TagManager::instance()->originalItems());
}

void NamedByTagsDialog::NamedByTagsDialogImpl::startRenames(const QList<ID3TagItem> &scope)
{
    const RenamePlan plan = RenamePlan::build(scope, pattern());
    localReports.clear();
    // The kept names and the copy flag feed keptSummary when the batch ends.
    keptNames = plan.namelessFiles();
    copying = false;
    // Entries that never reach the worker are reported here: nameless files as Kept, unchanged
    // names as OK, and any other entry that was not queued as Failed.
    for (const FilePlan::Entry &entry : plan.entries()) {
        if (entry.note == FilePlan::Note::NoName)
            localReports << NamedByTagsDialog::tr("[Kept]") + QLatin1Char(' ') + ID3TagItem::fileNameOf(entry.source);
        else if (entry.note == FilePlan::Note::Unchanged)
            localReports << NamedByTagsDialog::tr("[OK]") + QLatin1Char(' ') + ID3TagItem::fileNameOf(entry.target);
        else if (!entry.queued)
            localReports << NamedByTagsDialog::tr("[Failed]") + QLatin1Char(' ') + ID3TagItem::fileNameOf(entry.source);
    }
    const QStringList sources = plan.queuedSources();
    // The total is the whole scope, since local reports and worker answers both count toward it.
    renames.reset(scope.size());
    // Only these source paths count as this batch's answers in onRenameFinished.
    pendingRenames = QSet<QString>(sources.cbegin(), sources.cend());
    // With no queued files, onRenameStarted is called directly to show the local reports; with
    // neither queued files nor reports, no box opens.
    if (!sources.isEmpty())
        plan.apply(*fileHelper);
    else if (!localReports.isEmpty())
        q->onRenameStarted(); // nothing for the worker; the box reports the files at once
}

void NamedByTagsDialog::NamedByTagsDialogImpl::startCopies(const QList<ID3TagItem> &scope)
{
    const QString folder = folderEdit->text();
    // An unusable folder stops here with a warning, before any batch state changes.
    if (!CopyPlan::isUsableFolder(folder)) {
        TMessageBox::warn(NamedByTagsDialog::tr("Information"),
                          NamedByTagsDialog::tr("The specified file directory is invalid, please enter a valid file path!"),
                          {NamedByTagsDialog::tr("OK")});
        return;
    }
    const CopyPlan plan = CopyPlan::byPattern(scope, pattern(), folder);
    localReports.clear();
    keptNames = plan.namelessFiles();
    copying = true;
    // The copy total is the queued files only; copies make no local reports.
    copies.reset(plan.queuedCount());
    plan.apply(*fileHelper);
}

void NamedByTagsDialog::NamedByTagsDialogImpl::reportLocalResults(BatchProgress &progress)
{
    // The list is emptied before counting starts, so each report is counted once.
    const QStringList reports = localReports;
    localReports.clear();
    for (const QString &report : reports)
        progress.count(report);
}

QString NamedByTagsDialog::NamedByTagsDialogImpl::keptSummary() const
{
    const QString kept = NamedByTagsDialog::tr("[Kept]") + QLatin1Char(' ');
    // A single file is named; three files, for example, are summed up through the %n plural form.
    if (keptNames.size() == 1) {
        return kept + (copying ? NamedByTagsDialog::tr("%1: the tags give no name, copied under its current name.")
                               : NamedByTagsDialog::tr("%1: the tags give no name, not renamed."))
                          .arg(keptNames.first());
    }
    return kept + (copying ? NamedByTagsDialog::tr("%n file(s): the tags give no name, copied under their current names.",
                                                   nullptr, keptNames.size())
                           : NamedByTagsDialog::tr("%n file(s): the tags give no name, not renamed.", nullptr,
                                                   keptNames.size()));
}

void NamedByTagsDialog::NamedByTagsDialogImpl::finish(BatchProgress &progress, int delayMs,
                                                     const std::function<void()> &then)
{
    if (!keptNames.isEmpty()) {
        // The last word of the batch, left on screen long enough to be read.
        progress.showMessage(keptSummary());
        // At least one second, so the summary can be read before the box closes.
        delayMs = qMax(delayMs, 1000);
    }
    progress.closeBox(delayMs, then);
}

NamedByTagsDialog::NamedByTagsDialog(QWidget *parent)
    : TBaseDialog(parent), m_impl(std::make_unique<NamedByTagsDialogImpl>(this))
{
    m_impl->init();
}

NamedByTagsDialog::~NamedByTagsDialog() = default;

void NamedByTagsDialog::loadData(const QList<ID3TagItem> &items, int currentIndex)
{
    m_impl->items = items;
    m_impl->currentIndex = currentIndex;
    m_impl->updatePreview();
}

void NamedByTagsDialog::handleButtonClicked(int id)
{
    if (id == kRenameButtonId) {
        onRename();
        return;
    }
    TBaseDialog::handleButtonClicked(id);
}

void NamedByTagsDialog::onRename()
{
    const QList<ID3TagItem> scope = m_impl->scopeItems();
    if (m_impl->renameRadio->isChecked())
        m_impl->startRenames(scope);
    else
        m_impl->startCopies(scope);
}

void NamedByTagsDialog::onRenameStarted()
{
    NamedByTagsDialogImpl &d = *m_impl;
    // A rename start while the new-folder option is checked opens no box.
    if (d.newFolderRadio->isChecked())
        return;
    // Cancel on the box asks the FileHelper to stop renaming; the dialog closes once the box is
    // up.
    d.renames.openBox(tr("Rename Files..."), tr("Cancel"), [this] { m_impl->fileHelper->cancelRename(); });
    close();
    d.reportLocalResults(d.renames);
    // When the local reports alone fill the total, the batch ends here; a total of 0 means no
    // batch was started.
    if (d.renames.total() > 0 && d.renames.isComplete())
        d.finish(d.renames, 300);
}

void NamedByTagsDialog::onRenameFinished(const QString &oldPath, const QString &newPath, bool ok)
{
    NamedByTagsDialogImpl &d = *m_impl;
    VLOG_DEBUG() << oldPath << newPath << (ok ? "true" : "false");
    // The rename queue is shared: a rename queued elsewhere while our run was active is
    // reported here too. It reaches the lists below but is not one of our results.
    const bool ours = d.pendingRenames.remove(oldPath);
    // On success the new path replaces the old one in items and in the tag manager; a failed
    // rename changes nothing.
    const auto apply = [this, oldPath, newPath, ok] {
        if (!ok)
            return;
        for (ID3TagItem &item : m_impl->items) {
            if (item.filePath == oldPath) {
                item.filePath = newPath;
                item.fileName = ID3TagItem::fileNameOf(newPath);
            }
        }
        ID3TagManager::instance()->renameItem(oldPath, newPath);
    };
    if (ours && !d.newFolderRadio->isChecked()) {
        d.renames.count((ok ? tr("[OK]") : tr("[Failed]")) + QLatin1Char(' ') + ID3TagItem::fileNameOf(newPath));
        // The last answer's lists follow once its box has closed.
        if (d.renames.isComplete()) {
            // On the last answer, the lists are updated after the box has closed.
            d.finish(d.renames, 300, apply);
            return;
        }
    }
    // Answers that are not ours, or that arrive in new-folder mode, update the lists at once.
    apply();
}

void NamedByTagsDialog::onCopyStarted()
{
    NamedByTagsDialogImpl &d = *m_impl;
    // Copy batches use the same title as renames; Cancel stops the copy run.
    d.copies.openBox(tr("Rename Files..."), tr("Cancel"), [this] { m_impl->fileHelper->cancelCopy(); });
    close();
}

void NamedByTagsDialog::onCopyFinished(const QString &path, bool ok)
{
    NamedByTagsDialogImpl &d = *m_impl;
    VLOG_DEBUG() << path << (ok ? "true" : "false");
    d.copies.count((ok ? tr("[OK]") : tr("[Failed]")) + QLatin1Char(' ') + ID3TagItem::fileNameOf(path));
    // After the last copy the target folder is shown.
    if (d.copies.isComplete())
        d.finish(d.copies, 300, [this] { utils::showFileInFolder(m_impl->folderEdit->text()); });
}

void NamedByTagsDialog::onCopyErrored(FileHelper::ErrorType type, const QString &message)
{
    NamedByTagsDialogImpl &d = *m_impl;
    vlog::info(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(Q_FUNC_INFO), QString::number(type), message));
    // An error counts as one result, with its message as the line.
    d.copies.count(message);
    // A longer delay than a normal finish, so the error stays readable.
    if (d.copies.isComplete())
        d.finish(d.copies, 1000, [this] { utils::showFileInFolder(m_impl->folderEdit->text()); });
}
