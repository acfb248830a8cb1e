#include "ui/applyalldialog.h"

#include "app/uihelper.h"
#include "model/id3tagitem.h"
#include "model/id3tagmanager.h"
#include "widgets/ttextlabel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int kApplyButtonId = 2;

// The field boxes, in the order they are shown and applied.
enum Field {
    Title, Artist, Album, Genre, Year, TrackNumber, TrackTotal, AlbumArtist, DiscNumber, DiscTotal,
    Composer, Copyright, Publisher, Comment, Grouping, ReleaseDate, Lyrics, Cover, FieldCount
};

// Fields that copy one member as it is.
QString ID3TagItem::*textMember(Field field)
{
    switch (field) {
    case Title: return &ID3TagItem::title;
    case Artist: return &ID3TagItem::artist;
    case Album: return &ID3TagItem::album;
    case Genre: return &ID3TagItem::genre;
    case AlbumArtist: return &ID3TagItem::albumArtist;
    case Composer: return &ID3TagItem::composer;
    case Copyright: return &ID3TagItem::copyright;
    case Publisher: return &ID3TagItem::publisher;
    case Comment: return &ID3TagItem::comment;
    case Grouping: return &ID3TagItem::grouping;
    case ReleaseDate: return &ID3TagItem::releaseDate;
    case Lyrics: return &ID3TagItem::lyrics;
    default: return nullptr;
    }
}

// A "number/total" text split at its first "/"; no total without a "/".
struct NumberAndTotal
{
    explicit NumberAndTotal(const QString &value) : hasTotal(value.contains(QLatin1Char('/')))
    {
        const QStringList parts = value.split(QLatin1Char('/'));
        number = hasTotal ? parts.at(0) : value;
        total = hasTotal ? parts.at(1) : QString();
    }
    bool hasTotal;
    QString number;
    QString total;
};

// Puts the source's number into dst, keeping dst's total.
bool applyNumber(const QString &src, QString &dst)
{
    const NumberAndTotal s(src);
    const NumberAndTotal d(dst);
    const QString number = s.hasTotal ? s.number : src;
    dst = d.hasTotal ? number + QLatin1Char('/') + d.total : number;
    return true;
}

// Puts the source's total into dst, keeping dst's number; false when nothing changes.
bool applyTotal(const QString &src, QString &dst)
{
    const NumberAndTotal s(src);
    const NumberAndTotal d(dst);
    if (!s.hasTotal && !d.hasTotal)
        return false;
    if (!s.hasTotal) {
        dst = d.number;
        return true;
    }
    dst = (d.hasTotal ? d.number : dst) + QLatin1Char('/') + s.total;
    return true;
}

} // namespace

class ApplyAllDialog::ApplyAllDialogImpl
{
public:
    explicit ApplyAllDialogImpl(ApplyAllDialog *owner) : q(owner) {}

    void init();
    void setupUi();
    void retranslateUi();
    void connectSlot();
    void selectAll(bool checked);
    bool isAllNoChecked() const;
    void applyItem(ID3TagItem &item);
    void onClicked(int id);

    ApplyAllDialog *q;
    TTextLabel *heading = nullptr;
    QCheckBox *selectAllBox = nullptr;
    std::array<QCheckBox *, FieldCount> fieldBoxes{};
    QRadioButton *allMusicButton = nullptr;
    QRadioButton *sameFolderButton = nullptr;
    ID3TagItem *source = nullptr;
};

void ApplyAllDialog::ApplyAllDialogImpl::init()
{
    setupUi();
    retranslateUi();
    connectSlot();
    selectAllBox->setChecked(true);
}

void ApplyAllDialog::ApplyAllDialogImpl::setupUi()
{
    q->setFixedSize(Uihelper::scaledX(640), Uihelper::scaledY(360));
    QWidget *central = q->centralWidget();
    heading = new TTextLabel(central);
    selectAllBox = new QCheckBox(central);
    selectAllBox->setObjectName(QStringLiteral("selectAllBox"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(Uihelper::scaledX(8));
    grid->setVerticalSpacing(Uihelper::scaledY(6));
    for (int field = 0; field < FieldCount; ++field) {
        fieldBoxes[field] = new QCheckBox(central);
        grid->addWidget(fieldBoxes[field], field / 4, field % 4);
    }
    allMusicButton = new QRadioButton(central);
    allMusicButton->setObjectName(QStringLiteral("allMusicButton"));
    allMusicButton->setChecked(true);
    sameFolderButton = new QRadioButton(central);
    sameFolderButton->setObjectName(QStringLiteral("sameFolderButton"));

    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(20), Uihelper::scaledX(50),
                               Uihelper::scaledY(30));
    // Tight enough that every row keeps the height of its text inside the designed box.
    layout->setSpacing(Uihelper::scaledY(4));
    layout->addWidget(heading);
    layout->addWidget(selectAllBox);
    layout->addSpacing(Uihelper::scaledY(10));
    layout->addLayout(grid);
    layout->addSpacing(Uihelper::scaledY(20));
    layout->addWidget(allMusicButton);
    layout->addWidget(sameFolderButton);
}

void ApplyAllDialog::ApplyAllDialogImpl::retranslateUi()
{
    q->setTitle(ApplyAllDialog::tr("Apply All"));
    q->setButtons({ApplyAllDialog::tr("Cancel"), ApplyAllDialog::tr("Apply")});
    heading->setText(ApplyAllDialog::tr("Select the tags"));
    selectAllBox->setText(ApplyAllDialog::tr("Select All"));
    const QString names[FieldCount] = {
        ApplyAllDialog::tr("Title"),        ApplyAllDialog::tr("Artist"),        ApplyAllDialog::tr("Album"),
        ApplyAllDialog::tr("Genre"),        ApplyAllDialog::tr("Year"),          ApplyAllDialog::tr("Track Number"),
        ApplyAllDialog::tr("Track Total Count"), ApplyAllDialog::tr("Album Artist"), ApplyAllDialog::tr("Disc Number"),
        ApplyAllDialog::tr("Disc Total Count"), ApplyAllDialog::tr("Composer"),  ApplyAllDialog::tr("Copyright"),
        ApplyAllDialog::tr("Publisher"),    ApplyAllDialog::tr("Comment"),       ApplyAllDialog::tr("Grouping"),
        ApplyAllDialog::tr("Release Date"), ApplyAllDialog::tr("Lyrics"),        ApplyAllDialog::tr("Cover")};
    for (int field = 0; field < FieldCount; ++field)
        fieldBoxes[field]->setText(names[field]);
    allMusicButton->setText(ApplyAllDialog::tr("Apply to all music"));
    sameFolderButton->setText(ApplyAllDialog::tr("Apply to the same folder"));
}

void ApplyAllDialog::ApplyAllDialogImpl::connectSlot()
{
    QObject::connect(selectAllBox, &QCheckBox::toggled, q, [this](bool checked) { selectAll(checked); });
    QObject::connect(q, &TBaseDialog::clicked, q, [this](int id) { onClicked(id); });
}

void ApplyAllDialog::ApplyAllDialogImpl::selectAll(bool checked)
{
    for (QCheckBox *box : fieldBoxes)
        box->setChecked(checked);
}

bool ApplyAllDialog::ApplyAllDialogImpl::isAllNoChecked() const
{
    for (const QCheckBox *box : fieldBoxes) {
        if (box->isChecked())
            return false;
    }
    return true;
}

void ApplyAllDialog::ApplyAllDialogImpl::applyItem(ID3TagItem &item)
{
    if (!source || isAllNoChecked())
        return;
    const ID3TagItem &src = *source;
    for (int i = 0; i < FieldCount; ++i) {
        if (!fieldBoxes[i]->isChecked())
            continue;
        const auto field = static_cast<Field>(i);
        bool changed = true;
        if (QString ID3TagItem::*member = textMember(field)) {
            item.*member = src.*member;
        } else if (field == Year) {
            item.year = src.year;
        } else if (field == TrackNumber) {
            changed = applyNumber(src.track, item.track);
        } else if (field == TrackTotal) {
            changed = applyTotal(src.track, item.track);
        } else if (field == DiscNumber) {
            changed = applyNumber(src.disc, item.disc);
        } else if (field == DiscTotal) {
            changed = applyTotal(src.disc, item.disc);
        } else if (field == Cover) {
            // WAV files carry no picture.
            const QString suffix = item.filePath.mid(item.filePath.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
            changed = suffix != QLatin1String("WAV");
            if (changed) {
                item.coverPath = src.coverPath;
                item.coverChanged = true;
            }
        }
        if (changed)
            item.modified = true;
    }
    if (item.modified) {
        item.saveState = ID3TagItem::Unsaved;
        ID3TagManager::instance()->setItem(item, false);
    }
}

void ApplyAllDialog::ApplyAllDialogImpl::onClicked(int id)
{
    if (id != kApplyButtonId || !source)
        return;
    // Compared before any change: the source may itself be an item of the list.
    const QString sourcePath = source->filePath;
    const QString sourceFolder = sourcePath.left(sourcePath.lastIndexOf(QLatin1Char('/')));
    const bool sameFolderOnly = !allMusicButton->isChecked();
    if (sameFolderOnly && !sameFolderButton->isChecked())
        return;
    // By index: receivers of itemChanged run while the list is being walked.
    QList<ID3TagItem> &items = *ID3TagManager::instance()->displayedDataModel();
    for (int i = 0; i < items.size(); ++i) {
        ID3TagItem &item = items[i];
        if (item.filePath == sourcePath)
            continue;
        if (sameFolderOnly && item.filePath.left(item.filePath.lastIndexOf(QLatin1Char('/'))) != sourceFolder)
            continue;
        applyItem(item);
    }
}

ApplyAllDialog::ApplyAllDialog(QWidget *parent)
    : TBaseDialog(parent), m_impl(std::make_unique<ApplyAllDialogImpl>(this))
{
    m_impl->init();
}

ApplyAllDialog::~ApplyAllDialog() = default;

void ApplyAllDialog::loadID3TagItem(ID3TagItem *item)
{
    m_impl->source = item;
}
