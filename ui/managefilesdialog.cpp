/*
 * Builds the Manage Files dialog and runs its copy job. The user picks a tag and a target folder,
 * Apply turns the loaded files into a CopyPlan, and the plan hands its copies to a FileHelper. The
 * FileHelper's signals drive the rest: the copy-start signal closes this dialog and opens a
 * progress box, and each finished or failed copy adds a line to it. When the count reaches the
 * number of queued copies, the box closes and the target folder opens. The BatchProgress member
 * keeps that count between apply and the last signal.
 */
#include "ui/managefilesdialog.h"

#include "base/utils.h"
#include "base/vlog.h"
#include "model/copyplan.h"
#include "model/id3tagitem.h"
#include "model/id3tagmanager.h"
#include "ui/batchprogress.h"
#include "widgets/tlineedit.h"
#include "widgets/tmessagebox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Id of Apply, the second of the buttons set in retranslateUi.
constexpr int kApplyButtonId = 2;
}

class ManageFilesDialog::ManageFilesDialogImpl
{
public:
    explicit ManageFilesDialogImpl(ManageFilesDialog *owner) : q(owner) {}

    void init();
    void setupUi();
    void retranslateUi();
    void connectSlot();
    bool apply();

    kst::FieldId chosenField() const;
    void finish(int delayMs);

    ManageFilesDialog *q;
    TTextLabel *tagLabel = nullptr;
    TTextLabel *folderLabel = nullptr;
    QRadioButton *albumRadio = nullptr;
    QRadioButton *artistRadio = nullptr;
    QRadioButton *albumArtistRadio = nullptr;
    QRadioButton *genreRadio = nullptr;
    TLineEdit *folderEdit = nullptr;
    TPushButton *browseButton = nullptr;
    // Counts copy results against the number queued in apply.
    BatchProgress copies;
    // Created in init with the dialog as parent, so it is deleted with the dialog.
    FileHelper *fileHelper = nullptr;
    QString defaultFolder;
};

void ManageFilesDialog::ManageFilesDialogImpl::init()
{
    defaultFolder = utils::getMusicDefaultSavedPath();
    // The default folder is created if missing, so the folder field and Browse start at a folder
    // that exists.
    if (!QDir(defaultFolder).exists())
        QDir().mkpath(defaultFolder);
    // The helper must exist before connectSlot connects to its signals, so it is made ahead of the
    // other steps.
    fileHelper = new FileHelper(q);
    setupUi();
    retranslateUi();
    connectSlot();
}

void ManageFilesDialog::ManageFilesDialogImpl::setupUi()
{
    q->setFixedSize(Uihelper::scaledX(640), Uihelper::scaledY(260));
    QWidget *central = q->centralWidget();
    tagLabel = new TTextLabel(central);
    folderLabel = new TTextLabel(central);
    albumRadio = new QRadioButton(central);
    albumRadio->setObjectName(QStringLiteral("albumRadio"));
    // The radio buttons share a parent, so checking one unchecks the others; Album is checked at
    // the start.
    albumRadio->setChecked(true);
    artistRadio = new QRadioButton(central);
    artistRadio->setObjectName(QStringLiteral("artistRadio"));
    albumArtistRadio = new QRadioButton(central);
    albumArtistRadio->setObjectName(QStringLiteral("albumArtistRadio"));
    genreRadio = new QRadioButton(central);
    genreRadio->setObjectName(QStringLiteral("genreRadio"));
    folderEdit = new TLineEdit(defaultFolder, central);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    folderEdit->setFixedHeight(Uihelper::scaledY(25));
    browseButton = new TPushButton(central);
    browseButton->setFixedSize(Uihelper::scaledX(80), Uihelper::scaledY(25));

    auto *layout = new QVBoxLayout(central);
    // The rows need their full height inside the designed box, so the gaps below and between
    // the two groups are what gives way.
    layout->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(20), Uihelper::scaledX(50),
                               Uihelper::scaledY(20));
    layout->setSpacing(Uihelper::scaledY(9));
    layout->addWidget(tagLabel);
    auto *radioRow = new QHBoxLayout;
    radioRow->setContentsMargins(0, 0, 0, 0);
    radioRow->setSpacing(Uihelper::scaledX(35));
    for (QRadioButton *radio : {albumRadio, artistRadio, albumArtistRadio, genreRadio})
        radioRow->addWidget(radio);
    radioRow->addStretch();
    layout->addLayout(radioRow);
    layout->addSpacing(Uihelper::scaledY(20));
    layout->addWidget(folderLabel);
    auto *folderRow = new QHBoxLayout;
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->setSpacing(Uihelper::scaledX(25));
    folderRow->addWidget(folderEdit);
    folderRow->addWidget(browseButton);
    layout->addLayout(folderRow);
}

void ManageFilesDialog::ManageFilesDialogImpl::retranslateUi()
{
    q->setTitle(ManageFilesDialog::tr("Manage Files"));
    q->setButtons({ManageFilesDialog::tr("Cancel"), ManageFilesDialog::tr("Apply")});
    tagLabel->setText(ManageFilesDialog::tr("Move to the same folder by:"));
    folderLabel->setText(ManageFilesDialog::tr("Save to a new folder:"));
    albumRadio->setText(ManageFilesDialog::tr("Album"));
    artistRadio->setText(ManageFilesDialog::tr("Artist"));
    albumArtistRadio->setText(ManageFilesDialog::tr("Album Artist"));
    genreRadio->setText(ManageFilesDialog::tr("Genre"));
    browseButton->setText(ManageFilesDialog::tr("Browse"));
}

void ManageFilesDialog::ManageFilesDialogImpl::connectSlot()
{
    QObject::connect(browseButton, &QPushButton::clicked, q, [this] {
        // Browse starts from the folder typed in the field, as Uihelper::startFolder takes it; a
        // cancelled dialog returns an empty string and leaves the field unchanged.
        const QString folder = QFileDialog::getExistingDirectory(
            nullptr, ManageFilesDialog::tr("Open Directory"), Uihelper::startFolder(folderEdit->text()),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        if (!folder.isEmpty())
            folderEdit->setText(folder);
    });
    QObject::connect(fileHelper, &FileHelper::copyStarted, q, &ManageFilesDialog::onCopyStarted);
    QObject::connect(fileHelper, &FileHelper::copyFinished, q, &ManageFilesDialog::onCopyFinished);
    QObject::connect(fileHelper, &FileHelper::copyErrored, q, &ManageFilesDialog::onCopyErrored);
}

kst::FieldId ManageFilesDialog::ManageFilesDialogImpl::chosenField() const
{
    // The checks run in order and Album is the fall-back, so with no button checked the copies are
    // grouped by album.
    if (artistRadio->isChecked())
        return kst::FieldId::Artist;
    if (albumArtistRadio->isChecked())
        return kst::FieldId::AlbumArtist;
    if (genreRadio->isChecked())
        return kst::FieldId::Genre;
    return kst::FieldId::Album;
}

bool ManageFilesDialog::ManageFilesDialogImpl::apply()
{
    const QString folder = folderEdit->text();
    // An unusable folder stops the job here, before any plan is built or any copy queued.
    if (!CopyPlan::isUsableFolder(folder)) {
        TMessageBox::warn(ManageFilesDialog::tr("Information"),
                          ManageFilesDialog::tr("The specified file directory is invalid, please enter a valid file path!"),
                          {ManageFilesDialog::tr("OK")});
        return false;
    }
    const CopyPlan plan =
        CopyPlan::byField(ID3TagManager::instance()->originalItems(), chosenField(), folder);
    // The counter is reset to the plan's count before apply starts the copies, so results
    // signalled during apply already count against the right total.
    copies.reset(plan.queuedCount());
    plan.apply(*fileHelper);
    return true;
}

void ManageFilesDialog::ManageFilesDialogImpl::finish(int delayMs)
{
    // The callback runs when the box closes and opens the target folder, read from the field at
    // that moment.
    copies.closeBox(delayMs, [this] { utils::showFileInFolder(folderEdit->text()); });
}

ManageFilesDialog::ManageFilesDialog(QWidget *parent)
    : TBaseDialog(parent), m_impl(std::make_unique<ManageFilesDialogImpl>(this))
{
    m_impl->init();
}

ManageFilesDialog::~ManageFilesDialog() = default;

void ManageFilesDialog::handleButtonClicked(int id)
{
    // Any other button, such as Cancel, keeps the base class behaviour.
    if (id != kApplyButtonId) {
        TBaseDialog::handleButtonClicked(id);
        return;
    }
    if (!m_impl->apply()) {
        // After an invalid folder, the field takes the focus with its text selected, ready to be
        // retyped.
        m_impl->folderEdit->setFocus(Qt::OtherFocusReason);
        m_impl->folderEdit->selectAll();
    }
}

void ManageFilesDialog::onCopyStarted()
{
    // The progress box's cancel button stops the remaining copies through the helper, and this
    // dialog closes as the copies begin.
    m_impl->copies.openBox(tr("Rename Files..."), tr("Cancel"), [this] { m_impl->fileHelper->cancelCopy(); });
    close();
}

void ManageFilesDialog::onCopyFinished(const QString &path, bool ok)
{
    VLOG_DEBUG() << path << (ok ? "true" : "false");
    // Each line is the outcome tag followed by the file name, for example "[OK] song.mp3".
    m_impl->copies.count((ok ? tr("[OK]") : tr("[Failed]")) + QLatin1Char(' ') + ID3TagItem::fileNameOf(path));
    // Completion is checked after every result; when a finished copy completes the count, the box
    // closes after 300 ms.
    if (m_impl->copies.isComplete())
        m_impl->finish(300);
}

void ManageFilesDialog::onCopyErrored(FileHelper::ErrorType type, const QString &message)
{
    vlog::info(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(Q_FUNC_INFO), QString::number(type), message));
    // An error counts as one result too, with its message as the line, so a failing copy still
    // lets the count reach its total; the box then closes after 1000 ms instead of 300.
    m_impl->copies.count(message);
    if (m_impl->copies.isComplete())
        m_impl->finish(1000);
}
