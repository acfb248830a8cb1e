/*
 * Builds the Apply All dialog: a heading, a Select All box, one check box per entry of a fixed
 * table of tag fields laid out four to a row, and two scope radio buttons. The table pairs each
 * box's untranslated label with the field, or the part of a number/total field, that the box
 * stands for. Box i and table entry i therefore match by index. Pressing Apply collects the ticked
 * entries in table order and passes them to EditSession::applyAll, together with the source item
 * and the chosen scope. Cancel does nothing here.
 */
#include "ui/applyalldialog.h"

#include "model/editsession.h"
#include "model/id3tagitem.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Apply is the second entry passed to setButtons, and clicked id 2 is taken to mean it. Reordering
// setButtons would change which button applies.
constexpr int kApplyButtonId = 2;

// The field boxes, in the order they are shown and applied: a field of the table, whole or
// one part of its "number/total" text.
struct FieldBox
{
    const char *label;
    EditSession::ApplyField field;
};

using kst::FieldId;
using Part = EditSession::ApplyField::Part;
// QT_TRANSLATE_NOOP marks the labels in the dialog's context, so they are extracted for
// translation but translated only when retranslateUi calls tr on them. Track and Disc each get two
// boxes, one for the number and one for the total.
const std::array<FieldBox, 18> kFieldBoxes = {{
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Title"), {FieldId::Title, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Artist"), {FieldId::Artist, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Album"), {FieldId::Album, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Genre"), {FieldId::Genre, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Year"), {FieldId::Year, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Track Number"), {FieldId::Track, Part::Number}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Track Total Count"), {FieldId::Track, Part::Total}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Album Artist"), {FieldId::AlbumArtist, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Disc Number"), {FieldId::Disc, Part::Number}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Disc Total Count"), {FieldId::Disc, Part::Total}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Composer"), {FieldId::Composer, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Copyright"), {FieldId::Copyright, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Publisher"), {FieldId::Publisher, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Comment"), {FieldId::Comment, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Grouping"), {FieldId::Grouping, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Release Date"), {FieldId::ReleaseDate, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Lyrics"), {FieldId::Lyrics, Part::Whole}},
    {QT_TRANSLATE_NOOP("ApplyAllDialog", "Cover"), {FieldId::Cover, Part::Whole}},
}};
constexpr int FieldCount = int(kFieldBoxes.size());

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
    QVector<EditSession::ApplyField> checkedFields() const;
    void onClicked(int id);

    ApplyAllDialog *q;
    TTextLabel *heading = nullptr;
    QCheckBox *selectAllBox = nullptr;
    // Filled by setupUi in table order; each slot is value-initialised to null until then.
    std::array<QCheckBox *, FieldCount> fieldBoxes{};
    QRadioButton *allMusicButton = nullptr;
    QRadioButton *sameFolderButton = nullptr;
    // Not owned and possibly null; set by loadID3TagItem.
    ID3TagItem *source = nullptr;
};

void ApplyAllDialog::ApplyAllDialogImpl::init()
{
    setupUi();
    retranslateUi();
    connectSlot();
    // This runs after connectSlot so that the toggled signal reaches selectAll and ticks every
    // field box. Called before the connection, it would tick only the Select All box itself.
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
        // The row is the index divided by four and the column is the remainder. Box 6, Track Total
        // Count, lands in row 1, column 2, and the 18 boxes fill four full rows plus two boxes in
        // a fifth.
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

QVector<EditSession::ApplyField> ApplyAllDialog::ApplyAllDialogImpl::checkedFields() const
{
    QVector<EditSession::ApplyField> fields;
    for (int i = 0; i < FieldCount; ++i) {
        // Keeps table order and yields an empty list when no box is ticked; that empty list is
        // still passed to applyAll.
        if (fieldBoxes[i]->isChecked())
            fields.append(kFieldBoxes[i].field);
    }
    return fields;
}

void ApplyAllDialog::ApplyAllDialogImpl::onClicked(int id)
{
    // Without a loaded source item, Apply copies nothing.
    if (id != kApplyButtonId || !source)
        return;
    const bool sameFolderOnly = !allMusicButton->isChecked();
    // All music takes precedence when checked. Otherwise same folder must be checked, so with
    // neither button checked nothing is applied.
    if (sameFolderOnly && !sameFolderButton->isChecked())
        return;
    EditSession::applyAll(*source, checkedFields(), sameFolderOnly);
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
