#include "ui/applyalldialog.h"

#include "model/id3tagitem.h"
#include "model/id3tagitemfields.h"
#include "model/id3tagmanager.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int kApplyButtonId = 2;

// The field boxes, in the order they are shown and applied: a field of the table, whole or
// one part of its "number/total" text.
struct FieldBox
{
    const char *label;
    kst::FieldId id;
    enum Part { Whole, Number, Total } part;
};

using kst::FieldId;
const std::array<FieldBox, 18> kFieldBoxes = {{
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Title"), FieldId::Title, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Artist"), FieldId::Artist, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Album"), FieldId::Album, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Genre"), FieldId::Genre, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Year"), FieldId::Year, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Track Number"), FieldId::Track, FieldBox::Number},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Track Total Count"), FieldId::Track, FieldBox::Total},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Album Artist"), FieldId::AlbumArtist, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Disc Number"), FieldId::Disc, FieldBox::Number},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Disc Total Count"), FieldId::Disc, FieldBox::Total},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Composer"), FieldId::Composer, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Copyright"), FieldId::Copyright, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Publisher"), FieldId::Publisher, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Comment"), FieldId::Comment, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Grouping"), FieldId::Grouping, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Release Date"), FieldId::ReleaseDate, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Lyrics"), FieldId::Lyrics, FieldBox::Whole},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Cover"), FieldId::Cover, FieldBox::Whole},
}};
constexpr int FieldCount = int(kFieldBoxes.size());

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
    for (int field = 0; field < FieldCount; ++field)
        fieldBoxes[field]->setText(ApplyAllDialog::tr(kFieldBoxes[field].label));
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
        const FieldBox &box = kFieldBoxes[i];
        bool changed = true;
        if (box.id == FieldId::Cover) {
            // WAV files carry no picture.
            const QString suffix = item.filePath.mid(item.filePath.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
            changed = suffix != QLatin1String("WAV");
            if (changed) {
                item.coverPath = src.coverPath;
                item.coverChanged = true;
            }
        } else if (box.id == FieldId::Year) {
            item.year = src.year;
        } else if (box.part == FieldBox::Whole) {
            ID3TagItemFields::setValue(item, box.id, ID3TagItemFields::value(src, box.id));
        } else {
            QString ID3TagItem::*member = ID3TagItemFields::field(box.id).member;
            changed = box.part == FieldBox::Number ? applyNumber(src.*member, item.*member)
                                                   : applyTotal(src.*member, item.*member);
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
