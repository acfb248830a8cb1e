#include "ui/tagworkarea.h"

#include "base/vlog.h"
#include "model/covercache.h"
#include "model/id3tagitemchanges.h"
#include "model/id3tagitemfields.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "ui/applyalldialog.h"
#include "ui/coverlabel.h"
#include "ui/shortcutkeys.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/uihelper.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRegExpValidator>
#include <QSharedPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace {

// One editor of the form: the field it edits (its label and item member come from the field
// table), its kind and grid place.
struct FormField
{
    kst::FieldId id;
    TMixEdit::Type type;
    int row;
    int column;
    bool digitsOnly;
};

using kst::FieldId;
const std::array<FormField, 15> kFormFields = {{
    {FieldId::Title, TMixEdit::Line, 0, 0, false},
    {FieldId::Artist, TMixEdit::Line, 0, 1, false},
    {FieldId::Album, TMixEdit::Line, 1, 0, false},
    {FieldId::Genre, TMixEdit::Combo, 1, 1, false},
    {FieldId::Year, TMixEdit::Line, 2, 0, true},
    {FieldId::Track, TMixEdit::Pair, 2, 1, true},
    {FieldId::AlbumArtist, TMixEdit::Line, 3, 0, false},
    {FieldId::Disc, TMixEdit::Pair, 3, 1, true},
    {FieldId::Composer, TMixEdit::Line, 4, 0, false},
    {FieldId::Copyright, TMixEdit::Line, 4, 1, false},
    {FieldId::Publisher, TMixEdit::Line, 5, 0, false},
    {FieldId::Comment, TMixEdit::Line, 5, 1, false},
    {FieldId::Grouping, TMixEdit::Line, 6, 0, false},
    {FieldId::ReleaseDate, TMixEdit::Line, 6, 1, false},
    {FieldId::Lyrics, TMixEdit::MultiLine, 7, 0, false},
}};
constexpr size_t kLyricsField = 14;

// Genre names are tag values written into files, so they are not translated.
const QStringList &genreNames()
{
    static const QStringList names = {
        QStringLiteral("Alternative & Punk"), QStringLiteral("Blues"),        QStringLiteral("Books & Spoken"),
        QStringLiteral("Classical"),          QStringLiteral("Children's Music"), QStringLiteral("Country"),
        QStringLiteral("Data"),               QStringLiteral("Easy Listening"), QStringLiteral("Electronica/Dance"),
        QStringLiteral("Folk"),               QStringLiteral("Gospel & Religious"), QStringLiteral("Hip Hop/Rap"),
        QStringLiteral("Holiday"),            QStringLiteral("Industrial"),   QStringLiteral("Jazz"),
        QStringLiteral("Latin"),              QStringLiteral("Metal"),        QStringLiteral("New Age"),
        QStringLiteral("Pop"),                QStringLiteral("R&B"),          QStringLiteral("Reggae"),
        QStringLiteral("Rock"),               QStringLiteral("Soundtrack"),   QStringLiteral("Unclassifiable"),
        QStringLiteral("World"),              QStringLiteral("Other"),        QStringLiteral("Urban"),
    };
    return names;
}

const QString kDefaultCover = QStringLiteral(":/resources/images/cover-default.png");
constexpr int kProgressBoxThreshold = 50;
constexpr int kCoverSide = 150;

QString fieldText(const ID3TagItem &item, const FormField &field)
{
    if (field.id != FieldId::Year)
        return ID3TagItemFields::value(item, field.id);
    return item.year != 0 ? QString::number(item.year) : QString();
}

void setFieldText(ID3TagItem &item, const FormField &field, const QString &text)
{
    if (field.id != FieldId::Year) {
        ID3TagItemFields::setValue(item, field.id, text);
        return;
    }
    bool ok = false;
    const uint year = text.toUInt(&ok);
    // Digits beyond what the field holds count as no year rather than a negative one.
    item.year = ok && year <= static_cast<uint>(std::numeric_limits<qint32>::max()) ? static_cast<qint32>(year) : 0;
}

QString upperSuffix(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toUpper();
}

void sendFunctionEvent(const QString &action, const QString &label)
{
    BusinessManager::instance()->sendGAEvent(QStringLiteral("Function"), action, label, QVariant(),
                                             QMap<QString, QVariant>());
}

// Asks a yes/no question; true for "Yes".
bool confirmed(const QString &message)
{
    return TMessageBox::warn(TagWorkArea::tr("Information"), message,
                             {TagWorkArea::tr("No"), TagWorkArea::tr("Yes")}) == 2;
}

} // namespace

class TagWorkArea::TagWorkAreaImpl
{
public:
    explicit TagWorkAreaImpl(TagWorkArea *owner) : q(owner) {}

    static ID3TagManager *manager() { return ID3TagManager::instance(); }
    // The displayed item of path, found again at every call; hint remembers where it was last.
    static ID3TagItem *displayedItem(const QString &path, int &hint);
    ID3TagItem *currentItem() { return displayedItem(currentPath, currentHint); }

    QWidget *buildButtonBar();
    QWidget *buildCoverPart();
    QWidget *buildForm();

    void showItem(const ID3TagItem &item);
    void showCover(const ID3TagItem &item);
    void setEditorTexts(const ID3TagItem *item);
    void refreshItem(const ID3TagItem &item);
    void onEdited(size_t field, const QString &text);
    void chooseCover();
    void save();
    void undo();
    void applyAll();
    void clearForm();
    void finishAnswer(const ID3TagItem &item);
    void updateProgressBox(const ID3TagItem &item, bool result, bool batchDone);

    TagWorkArea *q;
    TPushButton *saveButton = nullptr;
    TPushButton *applyAllButton = nullptr;
    TPushButton *undoButton = nullptr;
    TPushButton *clearButton = nullptr;
    CoverLabel *coverLabel = nullptr;
    std::array<TMixEdit *, kFormFields.size()> editors{};
    QPointer<TMessageBox> progressBox;
    QString currentPath; // the file shown in the form; empty when none
    int currentHint = -1;
    int answerHint = -1;
    int savedCount = 0;
    int saveTotal = 0;
    QSharedPointer<ApplyAllDialog> applyAllDialog;
    ID3TagItem applyAllSource;
    bool progressShown = false;
    bool savingAll = false;
    bool coverChosenOnce = false;
};

ID3TagItem *TagWorkArea::TagWorkAreaImpl::displayedItem(const QString &path, int &hint)
{
    if (path.isEmpty())
        return nullptr;
    QList<ID3TagItem> &list = *manager()->displayedDataModel();
    // Answers and edits mostly concern the item last seen or the one after it.
    for (int guess : {hint, hint + 1}) {
        if (guess >= 0 && guess < list.size() && list.at(guess).filePath == path) {
            hint = guess;
            return &list[guess];
        }
    }
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).filePath == path) {
            hint = i;
            return &list[i];
        }
    }
    return nullptr;
}

TagWorkArea::TagWorkArea(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<TagWorkAreaImpl>(this))
{
    setupUi();
    retranslateUi();
    connectSlot();
}

TagWorkArea::~TagWorkArea()
{
    // A progress box has no parent; it must not outlive the area that feeds it.
    if (m_impl->progressBox)
        m_impl->progressBox->close();
}

QWidget *TagWorkArea::TagWorkAreaImpl::buildButtonBar()
{
    auto *bar = new QWidget(q);
    Uihelper::setBackgroundColor(bar, Qt::white);
    bar->setFixedHeight(Uihelper::scaledY(50));
    const auto makeButton = [bar] {
        auto *button = new TPushButton(TPushButton::Normal, bar);
        button->setMinimumWidth(Uihelper::scaledX(75));
        button->setFixedHeight(Uihelper::scaledY(26));
        return button;
    };
    saveButton = makeButton();
    applyAllButton = makeButton();
    undoButton = makeButton();
    clearButton = makeButton();
    auto *layout = new QHBoxLayout(bar);
    layout->setSpacing(Uihelper::scaledX(10));
    layout->addWidget(saveButton);
    layout->addWidget(applyAllButton);
    layout->addStretch();
    layout->addWidget(undoButton);
    layout->addWidget(clearButton);
    return bar;
}

QWidget *TagWorkArea::TagWorkAreaImpl::buildCoverPart()
{
    auto *part = new QWidget(q);
    Uihelper::setBackgroundColor(part, Qt::white);
    part->setFixedHeight(Uihelper::scaledY(160));
    coverLabel = new CoverLabel(part);
    coverLabel->setFixedSize(Uihelper::scaledX(kCoverSide), Uihelper::scaledY(kCoverSide));
    coverLabel->setImage(kDefaultCover);
    coverLabel->setBorder(1.0, QColor(215, 215, 215));
    auto *layout = new QHBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(coverLabel, 0, Qt::AlignHCenter);
    return part;
}

QWidget *TagWorkArea::TagWorkAreaImpl::buildForm()
{
    auto *form = new QWidget(q);
    Uihelper::setBackgroundColor(form, Qt::white);
    auto *grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, Uihelper::scaledX(2), Uihelper::scaledY(5));
    grid->setSpacing(Uihelper::scaledX(9));
    auto *digits = new QRegExpValidator(QRegExp(QStringLiteral("[0-9]+$"), Qt::CaseSensitive), q);

    for (size_t i = 0; i < kFormFields.size(); ++i) {
        const FormField &field = kFormFields.at(i);
        auto *editor = new TMixEdit(field.type, form);
        editor->setFontPointSize(11);
        if (field.digitsOnly)
            editor->setValidator(digits);
        if (field.type == TMixEdit::Combo)
            editor->addItems(genreNames());
        if (i == kLyricsField) {
            if (auto *label = qobject_cast<QLabel *>(editor->nameLabel()))
                label->setAlignment(Qt::AlignRight);
            grid->addWidget(editor, field.row, field.column, 1, 2);
        } else {
            editor->setFixedHeight(Uihelper::scaledY(20));
            grid->addWidget(editor, field.row, field.column);
        }
        editors.at(i) = editor;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return form;
}

void TagWorkArea::setupUi()
{
    TagWorkAreaImpl &d = *m_impl;
    setFocusPolicy(Qt::ClickFocus);
    Uihelper::setBackgroundColor(this, Qt::white);
    auto *layout = new QVBoxLayout(this);
    const int margin = Uihelper::scaledX(5);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(d.buildButtonBar());
    layout->addWidget(d.buildCoverPart());
    layout->addSpacing(Uihelper::scaledY(20));
    layout->addWidget(d.buildForm());
}

void TagWorkArea::retranslateUi()
{
    TagWorkAreaImpl &d = *m_impl;
    d.saveButton->setText(tr("Save"));
    // After the text: a button's text replaces its shortcut with the text's mnemonic.
    d.saveButton->setShortcut(QKeySequence::Save);
    d.saveButton->setToolTip(
        tr("Save the changes to this file (%1)").arg(d.saveButton->shortcut().toString(QKeySequence::NativeText)));
    d.applyAllButton->setText(tr("Apply All"));
    d.undoButton->setText(tr("Undo"));
    d.clearButton->setText(tr("Clear"));
    int nameWidth = Uihelper::scaledX(90);
    for (size_t i = 0; i < kFormFields.size(); ++i) {
        d.editors.at(i)->setName(ID3TagItemFields::label(kFormFields.at(i).id));
        nameWidth = qMax(nameWidth, d.editors.at(i)->nameLabel()->sizeHint().width());
    }
    // A minimum width is also the size a label may be squeezed to: where a font draws a name
    // wider than the design width, every name gets the widest one's width, so none is cut and
    // the editors still line up.
    for (TMixEdit *editor : d.editors)
        editor->nameLabel()->setMinimumWidth(nameWidth);
}

void TagWorkArea::connectSlot()
{
    TagWorkAreaImpl &d = *m_impl;
    for (TPushButton *button : {d.saveButton, d.applyAllButton, d.undoButton, d.clearButton})
        connect(button, &QPushButton::clicked, this, &TagWorkArea::onButtonClicked);
    ID3TagManager *manager = ID3TagManager::instance();
    connect(manager, &ID3TagManager::saveStarted, this, &TagWorkArea::onSaveStarted);
    connect(manager, &ID3TagManager::saveFinished, this, &TagWorkArea::onSaveFinished);
    // A rename of the file in the form keeps the form on it.
    connect(manager, &ID3TagManager::itemFileNameChanged, this, [this](const QString &oldName, const QString &newName) {
        if (!m_impl->currentPath.isEmpty() && m_impl->currentPath == oldName) {
            m_impl->currentPath = newName;
            m_impl->currentHint = -1;
        }
    });
    connect(manager, &ID3TagManager::itemRefreshed, this, [this](const ID3TagItem &item) { m_impl->refreshItem(item); });
    connect(d.coverLabel->addCoverButton(), &QPushButton::clicked, this, [this] { m_impl->chooseCover(); });
    for (size_t i = 0; i < d.editors.size(); ++i)
        connect(d.editors.at(i), &TMixEdit::textChanged, this,
                [this, i](const QString &text) { m_impl->onEdited(i, text); });
}

QString TagWorkArea::currentFilePath() const
{
    return m_impl->currentPath;
}

void TagWorkArea::onFileListItemSelectionChanged(ID3TagItem *item)
{
    TagWorkAreaImpl &d = *m_impl;
    if (!item) {
        onFileListAllRemoved();
        return;
    }
    d.currentPath = item->filePath;
    d.currentHint = -1;
    d.showItem(*item);
}

void TagWorkArea::onFileListAllRemoved()
{
    TagWorkAreaImpl &d = *m_impl;
    d.currentPath.clear();
    d.currentHint = -1;
    d.coverLabel->setImage(kDefaultCover);
    d.setEditorTexts(nullptr);
}

void TagWorkArea::TagWorkAreaImpl::showItem(const ID3TagItem &item)
{
    showCover(item);
    setEditorTexts(&item);
    // Covers are not offered for WAV files.
    coverLabel->addCoverButton()->setEnabled(upperSuffix(item.filePath) != QLatin1String("WAV"));
}

void TagWorkArea::TagWorkAreaImpl::showCover(const ID3TagItem &item)
{
    // A file's own cache picture that was not made yet is made now from the file.
    const QSize side(Uihelper::scaledX(kCoverSide), Uihelper::scaledY(kCoverSide));
    QImage image = CoverCache::load(item.filePath, item.coverPath, side);
    if (image.isNull()) {
        coverLabel->setImage(kDefaultCover);
        return;
    }
    if (image.size() != side)
        image = image.scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    coverLabel->setImage(image);
}

// Loading a file into the editors is not an edit: their signals stay blocked meanwhile.
void TagWorkArea::TagWorkAreaImpl::setEditorTexts(const ID3TagItem *item)
{
    for (size_t i = 0; i < editors.size(); ++i) {
        TMixEdit *editor = editors.at(i);
        const QSignalBlocker blocker(editor);
        if (item)
            editor->setText(fieldText(*item, kFormFields.at(i)));
        else
            editor->clear();
    }
}

// New values of the file in the form that did not come from the form (read again from the
// disk): only the editors whose text differs are set, so one being typed in is left alone.
void TagWorkArea::TagWorkAreaImpl::refreshItem(const ID3TagItem &item)
{
    if (item.filePath.isEmpty() || item.filePath != currentPath)
        return;
    showCover(item);
    for (size_t i = 0; i < editors.size(); ++i) {
        TMixEdit *editor = editors.at(i);
        const QString text = fieldText(item, kFormFields.at(i));
        if (editor->text() != text) {
            const QSignalBlocker blocker(editor);
            editor->setText(text);
        }
    }
}

void TagWorkArea::TagWorkAreaImpl::onEdited(size_t field, const QString &text)
{
    ID3TagItem *item = currentItem();
    if (!item)
        return;
    setFieldText(*item, kFormFields.at(field), text);
    if (!item->modified) {
        item->modified = true;
        item->saveState = ID3TagItem::Unsaved;
    }
    manager()->setItem(ID3TagItem(*item), false);
}

void TagWorkArea::TagWorkAreaImpl::chooseCover()
{
    // The pictures folder only the first time; afterwards the dialog opens where it was last.
    const QString startFolder = coverChosenOnce ? QString()
                                                : Uihelper::startFolder(QStandardPaths::writableLocation(
                                                      QStandardPaths::PicturesLocation));
    const QString path = QFileDialog::getOpenFileName(nullptr, TagWorkArea::tr("Open File"), startFolder,
                                                      TagWorkArea::tr("Images (*.jpg *.jpeg *.bmp *.png)"));
    if (path.isEmpty())
        return;
    coverChosenOnce = true;
    const QImage image(path);
    if (image.isNull())
        return;
    coverLabel->setImage(image.scaled(coverLabel->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    ID3TagItem *item = currentItem();
    if (!item)
        return;
    item->coverPath = path;
    item->coverChanged = true;
    item->modified = true;
    item->saveState = ID3TagItem::Unsaved;
    manager()->setItem(ID3TagItem(*item), false);
}

void TagWorkArea::TagWorkAreaImpl::save()
{
    const ID3TagItem *item = currentItem();
    if (!item)
        return;
    const QString path = item->filePath;
    // A missing file leads to the question whether to take it off the list, which may change
    // the list: the item is looked up again afterwards.
    if (!Uihelper::getSingleton()->checkFileExisted(path))
        return;
    item = currentItem();
    if (!item || !item->modified)
        return;
    saveTotal = 1;
    // A save queued while the worker's run is still ending joins that run without a new
    // saveStarted: the batch is counted from here.
    savedCount = 0;
    savingAll = false;
    manager()->save(*item);
}

void TagWorkArea::saveAll()
{
    TagWorkAreaImpl &d = *m_impl;
    d.saveTotal = 0;
    d.savedCount = 0;
    QList<ID3TagItem> copies;
    // Files that have gone from disk are skipped without a word.
    for (const ID3TagItem &item : qAsConst(*ID3TagManager::instance()->displayedDataModel())) {
        if (item.modified && QFile::exists(item.filePath)) {
            ++d.saveTotal;
            copies.append(item);
        }
    }
    if (d.saveTotal == 0)
        return;
    d.savingAll = true;
    for (const ID3TagItem &item : qAsConst(copies))
        ID3TagManager::instance()->save(item);
}

void TagWorkArea::onSaveStarted()
{
    TagWorkAreaImpl &d = *m_impl;
    sendFunctionEvent(QStringLiteral("SaveRate"), QStringLiteral("Start"));
    d.savedCount = 0;
    d.progressShown = d.saveTotal > kProgressBoxThreshold;
    if (!d.progressShown)
        return;
    if (!d.progressBox) {
        d.progressBox = new TMessageBox(TMessageBox::Progress);
        d.progressBox->setAutoDeleteOnClose(true);
        d.progressBox->setTitle(tr("Saving Files..."));
        d.progressBox->setButtons({tr("Cancel")});
        connect(d.progressBox, &TBaseDialog::clicked, this, [](int id) {
            if (id == 1)
                ID3TagManager::instance()->cancelSave();
        });
        // A closed box is deleted only later; answers still queued must not show it again.
        connect(d.progressBox, &QDialog::finished, this, [this] { m_impl->progressBox.clear(); });
    }
    d.progressBox->setProgressRange(0, d.saveTotal);
    d.progressBox->setProgressValue(0);
}

void TagWorkArea::onSaveFinished(const ID3TagItem &item, bool result)
{
    TagWorkAreaImpl &d = *m_impl;
    VLOG_DEBUG() << item.filePath << (result ? "true" : "false");
    ++d.savedCount;
    if (result)
        d.finishAnswer(item);
    // Taken before the box's closing delay, during which later answers may already arrive.
    const bool batchDone = d.savedCount == d.saveTotal;
    d.updateProgressBox(item, result, batchDone);
    if (batchDone) {
        d.savingAll = false;
        emit saveAllFinished();
    }
}

void TagWorkArea::TagWorkAreaImpl::finishAnswer(const ID3TagItem &item)
{
    sendFunctionEvent(QStringLiteral("SaveRate"), QStringLiteral("Finished"));
    if (savingAll)
        sendFunctionEvent(QStringLiteral("SaveType"), upperSuffix(item.filePath));
    ID3TagItem *displayed = displayedItem(item.filePath, answerHint);
    // Edits made while the save was under way are not in the file: that working copy stays
    // modified and its row shows it, or they would be lost without a question. Fields the
    // user had not changed take what the file holds now, which another program may have
    // changed before the save.
    bool editedMeanwhile = false;
    if (displayed) {
        const int index = manager()->findItem(item.filePath);
        const ID3TagItem previous = index >= 0 ? manager()->originalDataModel()->at(index) : item;
        editedMeanwhile = ID3TagItemChanges::adoptSaved(*displayed, previous, item);
        refreshItem(*displayed);
    }
    manager()->setItem(item, true);
    if (editedMeanwhile) {
        displayed = displayedItem(item.filePath, answerHint);
        if (displayed)
            manager()->setItem(ID3TagItem(*displayed), false);
    }
}

void TagWorkArea::TagWorkAreaImpl::updateProgressBox(const ID3TagItem &item, bool result, bool batchDone)
{
    if (!progressShown || !progressBox)
        return;
    progressBox->setMessage(QStringLiteral("%1 %2").arg(result ? TagWorkArea::tr("[OK]") : TagWorkArea::tr("[Failed]"),
                                                        ID3TagItem::fileNameOf(item.filePath)));
    progressBox->setProgressValue(savedCount);
    progressBox->setProgressText(QStringLiteral("%1/%2").arg(savedCount).arg(saveTotal));
    if (progressBox->isHidden()) {
        progressBox->show();
        progressBox->raise();
    }
    if (batchDone) {
        Uihelper::delay(300);
        if (progressBox)
            progressBox->close();
    }
}

void TagWorkArea::TagWorkAreaImpl::undo()
{
    ID3TagItem *item = currentItem();
    if (!item || !item->modified)
        return;
    const int index = manager()->findItem(item->filePath);
    if (index < 0)
        return;
    const ID3TagItem saved = manager()->originalDataModel()->at(index);
    *item = saved;
    showItem(saved);
    manager()->setItem(saved, false);
}

void TagWorkArea::undoAll()
{
    TagWorkAreaImpl &d = *m_impl;
    const QList<ID3TagItem> &displayed = *ID3TagManager::instance()->displayedDataModel();
    if (std::none_of(displayed.cbegin(), displayed.cend(), [](const ID3TagItem &item) { return item.modified; }))
        return;
    if (!confirmed(tr("Are you sure to undo all change?")))
        return;
    ID3TagManager::instance()->resetDataModel();
    d.currentHint = -1;
    if (const ID3TagItem *item = d.currentItem())
        d.showItem(*item);
}

void TagWorkArea::clearTags(bool all)
{
    TagWorkAreaImpl &d = *m_impl;
    if (!all) {
        sendFunctionEvent(QStringLiteral("Rate"), QStringLiteral("ClearTags"));
        if (confirmed(tr("Are you sure you to clear all tags of the song?")))
            d.clearForm();
        return;
    }
    if (!confirmed(tr("Are you sure you to clear the tags of all songs?")))
        return;
    ID3TagManager *manager = ID3TagManager::instance();
    QList<ID3TagItem> &displayed = *manager->displayedDataModel();
    // By index: setItem's listeners may touch the list, so no reference is kept across it.
    for (int i = 0; i < displayed.size(); ++i) {
        ID3TagItem &item = displayed[i];
        bool changed = false;
        for (const ID3TagItemFields::Field &field : ID3TagItemFields::fields()) {
            if (field.member && !(item.*(field.member)).isEmpty()) {
                (item.*(field.member)).clear();
                changed = true;
            }
        }
        if (item.year != 0) {
            item.year = 0;
            changed = true;
        }
        if (!item.coverPath.isEmpty()) {
            item.coverPath.clear();
            item.coverChanged = true;
            changed = true;
        }
        if (changed)
            item.modified = true;
        if (item.modified) {
            item.saveState = ID3TagItem::Unsaved;
            manager->setItem(ID3TagItem(item), false);
        }
    }
    d.clearForm();
}

// Empties the form through the edit rule, so every emptied editor empties its field.
void TagWorkArea::TagWorkAreaImpl::clearForm()
{
    coverLabel->setImage(kDefaultCover);
    if (ID3TagItem *item = currentItem(); item && !item->coverPath.isEmpty()) {
        item->coverPath.clear();
        item->coverChanged = true;
        item->modified = true;
        item->saveState = ID3TagItem::Unsaved;
        manager()->setItem(ID3TagItem(*item), false);
    }
    for (size_t i = 0; i < kLyricsField; ++i)
        editors.at(i)->clear();
    if (!editors.at(kLyricsField)->text().isEmpty())
        editors.at(kLyricsField)->clear();
}

void TagWorkArea::TagWorkAreaImpl::applyAll()
{
    sendFunctionEvent(QStringLiteral("Rate"), QStringLiteral("ApplyAll"));
    ID3TagItem *item = currentItem();
    if (!item)
        return;
    if (!applyAllDialog)
        applyAllDialog.reset(new ApplyAllDialog(nullptr));
    // The dialog reads its source while it is open, and applying may move the list's items:
    // it gets a copy of its own rather than a pointer into the list.
    applyAllSource = *item;
    applyAllDialog->loadID3TagItem(&applyAllSource);
    applyAllDialog->exec();
}

void TagWorkArea::onButtonClicked()
{
    TagWorkAreaImpl &d = *m_impl;
    const QObject *button = sender();
    if (button == d.saveButton)
        d.save();
    else if (button == d.applyAllButton)
        d.applyAll();
    else if (button == d.undoButton)
        d.undo();
    else if (button == d.clearButton)
        clearTags(false);
}

void TagWorkArea::keyPressEvent(QKeyEvent *event)
{
    if (!ShortcutKeys::handle(event))
        QWidget::keyPressEvent(event);
}
