#include "ui/tagworkarea.h"

#include "base/pathtext.h"
#include "base/vlog.h"
#include "model/covercache.h"
#include "model/editsession.h"
#include "model/id3tagitemfields.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "ui/applyalldialog.h"
#include "ui/batchprogress.h"
#include "ui/coverlabel.h"
#include "ui/missingfilecheck.h"
#include "ui/shortcutkeys.h"
#include "widgets/tmessagebox.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/uihelper.h"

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
// How long the progress box shows the last answer of a batch before it closes.
constexpr int kProgressCloseDelayMs = 300;

QString fieldText(const ID3TagItem &item, const FormField &field)
{
    if (field.id != FieldId::Year)
        return ID3TagItemFields::value(item, field.id);
    return item.year != 0 ? QString::number(item.year) : QString();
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
    explicit TagWorkAreaImpl(TagWorkArea *owner) : q(owner), session(new EditSession(owner)) {}

    const ID3TagItem *currentItem() const { return session->displayedItem(currentPath); }

    QWidget *buildButtonBar();
    QWidget *buildCoverPart();
    QWidget *buildForm();

    void showItem(const ID3TagItem &item);
    void showCover(const ID3TagItem &item);
    void setEditorTexts(const ID3TagItem *item);
    void refreshItem(const ID3TagItem &item);
    void showCleared();
    void chooseCover();
    void save();
    void undo();
    void applyAll();
    void openProgressBox();
    void finishBatch();

    TagWorkArea *q;
    EditSession *session; // a child of the area
    TPushButton *saveButton = nullptr;
    TPushButton *applyAllButton = nullptr;
    TPushButton *undoButton = nullptr;
    TPushButton *clearButton = nullptr;
    CoverLabel *coverLabel = nullptr;
    std::array<TMixEdit *, kFormFields.size()> editors{};
    // The progress box while it is open: a closed box is deleted only later, and answers
    // still queued must not show it again. Declared before progress, which closes its box
    // when it goes: the box's last finished still finds this pointer.
    QPointer<TMessageBox> openBox;
    BatchProgress progress;
    QString currentPath; // the file shown in the form; empty when none
    QSharedPointer<ApplyAllDialog> applyAllDialog;
    ID3TagItem applyAllSource;
    bool progressShown = false;
    bool coverChosenOnce = false;
};

TagWorkArea::TagWorkArea(QWidget *parent) : QWidget(parent), m_impl(std::make_unique<TagWorkAreaImpl>(this))
{
    setupUi();
    retranslateUi();
    connectSlot();
}

// The progress box has no parent; BatchProgress closes it with the area that feeds it.
TagWorkArea::~TagWorkArea() = default;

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
    connect(d.session, &EditSession::saveStarted, this, &TagWorkArea::onSaveStarted);
    connect(d.session, &EditSession::saveAnswered, this, &TagWorkArea::onSaveFinished);
    connect(d.session, &EditSession::itemAdopted, this, [this](const ID3TagItem &item) { m_impl->refreshItem(item); });
    connect(d.session, &EditSession::batchFinished, this, [this] { m_impl->finishBatch(); });
    ID3TagManager *manager = ID3TagManager::instance();
    // A rename of the file in the form keeps the form on it.
    connect(manager, &ID3TagManager::itemFileNameChanged, this, [this](const QString &oldName, const QString &newName) {
        if (!m_impl->currentPath.isEmpty() && m_impl->currentPath == oldName)
            m_impl->currentPath = newName;
    });
    connect(manager, &ID3TagManager::itemRefreshed, this, [this](const ID3TagItem &item) { m_impl->refreshItem(item); });
    connect(d.coverLabel->addCoverButton(), &QPushButton::clicked, this, [this] { m_impl->chooseCover(); });
    // Every edit goes at once into the displayed item of the file in the form.
    for (size_t i = 0; i < d.editors.size(); ++i) {
        const kst::FieldId field = kFormFields.at(i).id;
        connect(d.editors.at(i), &TMixEdit::textChanged, this, [this, field](const QString &text) {
            m_impl->session->setFieldText(m_impl->currentPath, field, text);
        });
    }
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
    d.showItem(*item);
}

void TagWorkArea::onFileListAllRemoved()
{
    TagWorkAreaImpl &d = *m_impl;
    d.currentPath.clear();
    d.coverLabel->setImage(kDefaultCover);
    d.setEditorTexts(nullptr);
}

void TagWorkArea::TagWorkAreaImpl::showItem(const ID3TagItem &item)
{
    showCover(item);
    setEditorTexts(&item);
    // Covers are not offered for WAV files.
    coverLabel->addCoverButton()->setEnabled(pathtext::upperSuffix(item.filePath) != QLatin1String("WAV"));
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
    session->setCover(currentPath, path);
}

void TagWorkArea::TagWorkAreaImpl::save()
{
    if (!currentItem())
        return;
    // A missing file leads to the question whether to take it off the list, which may change
    // the list: the session looks the item up again.
    if (!MissingFileCheck::checkFileExisted(currentPath))
        return;
    session->save(currentPath);
}

void TagWorkArea::saveAll()
{
    m_impl->session->saveAll();
}

void TagWorkArea::onSaveStarted()
{
    TagWorkAreaImpl &d = *m_impl;
    BusinessManager::sendFunctionEvent(QStringLiteral("SaveRate"), QStringLiteral("Start"));
    d.progressShown = d.session->batchSize() > kProgressBoxThreshold;
    if (d.progressShown)
        d.openProgressBox();
}

void TagWorkArea::TagWorkAreaImpl::openProgressBox()
{
    progress.reset(session->batchSize());
    // The box of a batch that has ended and waits to close closes first, and that batch's end
    // is announced before this one starts.
    progress.openBox(TagWorkArea::tr("Saving Files..."), TagWorkArea::tr("Cancel"),
                     [] { ID3TagManager::instance()->cancelSave(); });
    if (openBox == progress.box())
        return;
    // A box the user closed is not shown again by a late answer.
    openBox = progress.box();
    if (openBox)
        QObject::connect(openBox.data(), &QDialog::finished, q, [this] { openBox.clear(); });
}

void TagWorkArea::onSaveFinished(const ID3TagItem &item, bool result)
{
    TagWorkAreaImpl &d = *m_impl;
    VLOG_DEBUG() << item.filePath << (result ? "true" : "false");
    if (result) {
        BusinessManager::sendFunctionEvent(QStringLiteral("SaveRate"), QStringLiteral("Finished"));
        if (d.session->isSavingAll())
            BusinessManager::sendFunctionEvent(QStringLiteral("SaveType"), pathtext::upperSuffix(item.filePath));
    }
    if (d.progressShown && d.openBox)
        d.progress.count(
            QStringLiteral("%1 %2").arg(result ? tr("[OK]") : tr("[Failed]"), ID3TagItem::fileNameOf(item.filePath)));
}

// The end of a batch is announced once its box, if one is open, has shown the last answer
// for a moment and closed.
void TagWorkArea::TagWorkAreaImpl::finishBatch()
{
    if (!progressShown || !openBox) {
        emit q->saveAllFinished();
        return;
    }
    progress.closeBox(kProgressCloseDelayMs, [this] { emit q->saveAllFinished(); });
}

void TagWorkArea::TagWorkAreaImpl::undo()
{
    if (!session->undo(currentPath))
        return;
    if (const ID3TagItem *item = currentItem())
        showItem(*item);
}

void TagWorkArea::undoAll()
{
    TagWorkAreaImpl &d = *m_impl;
    if (!EditSession::hasEdits())
        return;
    if (!confirmed(tr("Are you sure to undo all change?")))
        return;
    d.session->undoAll();
    if (const ID3TagItem *item = d.currentItem())
        d.showItem(*item);
}

void TagWorkArea::clearTags(bool all)
{
    TagWorkAreaImpl &d = *m_impl;
    if (!all) {
        BusinessManager::sendFunctionEvent(QStringLiteral("Rate"), QStringLiteral("ClearTags"));
        if (confirmed(tr("Are you sure you to clear all tags of the song?"))) {
            d.session->clear(d.currentPath);
            d.showCleared();
        }
        return;
    }
    if (!confirmed(tr("Are you sure you to clear the tags of all songs?")))
        return;
    d.session->clearAll();
    d.showCleared();
}

// The form after a clear: no cover, and the emptied fields of the current file (or none).
void TagWorkArea::TagWorkAreaImpl::showCleared()
{
    coverLabel->setImage(kDefaultCover);
    setEditorTexts(currentItem());
}

void TagWorkArea::TagWorkAreaImpl::applyAll()
{
    BusinessManager::sendFunctionEvent(QStringLiteral("Rate"), QStringLiteral("ApplyAll"));
    const ID3TagItem *item = currentItem();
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
