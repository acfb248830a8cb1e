/*
 * Builds the preferences dialog's controls, fills them from QSettings and BusinessManager when
 * updateContent is called, and writes them back when Apply is clicked. The constructor must run
 * setupUi, then retranslateUi, then connectSlot: setupUi creates the widgets with empty entries,
 * and retranslateUi names those entries by index. The private impl holds the widget pointers and
 * apply(). The ID3v2 choice is stored as the number 3 or 4, while the FLAC choice is stored as the
 * combo box index itself. A language change reruns retranslateUi on the existing widgets.
 */
#include "ui/preferencesdialog.h"

#include "services/businessmanager.h"
#include "widgets/tcombobox.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QSettings>
#include <QSpacerItem>

namespace {

// Shared by updateContent and apply; changing a key would leave values stored under the old key
// unread.
const QString kId3v2VersionKey = QStringLiteral("ID3v2Version");
const QString kFlacTagKey = QStringLiteral("FlacTag");

// Entries of the version combo box, by index.
enum VersionEntry { Version24 = 0, Version23 = 1 };

// Matches Apply, the second of the buttons set in retranslateUi.
const int kApplyButtonId = 2;

} // namespace

class PreferencesDialog::PreferencesDialogImpl
{
public:
    void apply();

    // Created in setupUi with the central widget as parent, so Qt deletes them; they are null
    // until then.
    TTextLabel *versionLabel = nullptr;
    TTextLabel *tagKindLabel = nullptr;
    TComboBox *versionCombo = nullptr;
    TComboBox *tagKindCombo = nullptr;
    QCheckBox *statisticsCheck = nullptr;
    QCheckBox *updatesCheck = nullptr;
};

void PreferencesDialog::PreferencesDialogImpl::apply()
{
    QSettings settings;
    // Index Version23 (1) stores 3; index 0 stores 4, and so does -1 when no entry is current.
    settings.setValue(kId3v2VersionKey, versionCombo->currentIndex() == Version23 ? 3 : 4);
    settings.setValue(kFlacTagKey, tagKindCombo->currentIndex());

    // First, so that turning statistics off already holds for the events below.
    BusinessManager *business = BusinessManager::instance();
    business->setUsageStatisticsChosen(statisticsCheck->isChecked());
    BusinessManager::setCheckForUpdatesAtStart(updatesCheck->isChecked());
    // The event labels are the translated combo texts, so they follow the interface language.
    business->sendGAEvent(QStringLiteral("Settings"), QStringLiteral("MP3Tag"), versionCombo->currentText(),
                          QVariant(), QMap<QString, QVariant>());
    business->sendGAEvent(QStringLiteral("Settings"), QStringLiteral("FLACTag"), tagKindCombo->currentText(),
                          QVariant(), QMap<QString, QVariant>());
}

PreferencesDialog::PreferencesDialog(QWidget *parent)
    : TBaseDialog(parent), m_impl(std::make_unique<PreferencesDialogImpl>())
{
    setupUi();
    retranslateUi();
    connectSlot();
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::setupUi()
{
    PreferencesDialogImpl &d = *m_impl;
    // The grid is centred in this fixed size by the expanding spacers in rows 0 and 5.
    setFixedSize(Uihelper::scaledX(480), Uihelper::scaledY(280));

    d.versionLabel = new TTextLabel(centralWidget());
    d.tagKindLabel = new TTextLabel(centralWidget());

    // The entries get their texts in retranslateUi; their indexes are what the settings store.
    d.versionCombo = new TComboBox(centralWidget());
    d.versionCombo->addItems({QString(), QString()});
    d.versionCombo->setFixedHeight(Uihelper::scaledY(25));
    d.tagKindCombo = new TComboBox(centralWidget());
    d.tagKindCombo->addItems({QString(), QString()});
    d.tagKindCombo->setFixedHeight(Uihelper::scaledY(25));
    d.statisticsCheck = new QCheckBox(centralWidget());
    d.updatesCheck = new QCheckBox(centralWidget());

    auto *grid = new QGridLayout(centralWidget());
    grid->setContentsMargins(Uihelper::scaledX(50), Uihelper::scaledY(20), Uihelper::scaledX(50),
                             Uihelper::scaledY(20));
    grid->setSpacing(Uihelper::scaledX(10));
    grid->addItem(new QSpacerItem(Uihelper::scaledX(20), Uihelper::scaledY(20), QSizePolicy::Minimum,
                                  QSizePolicy::Expanding),
                  0, 0);
    grid->addWidget(d.versionLabel, 1, 0);
    grid->addWidget(d.versionCombo, 1, 1);
    grid->addWidget(d.tagKindLabel, 2, 0);
    // The FLAC combo box spans columns 1 and 2, and the check boxes span all three columns.
    grid->addWidget(d.tagKindCombo, 2, 1, 1, 2);
    grid->addWidget(d.statisticsCheck, 3, 0, 1, 3);
    grid->addWidget(d.updatesCheck, 4, 0, 1, 3);
    grid->addItem(new QSpacerItem(Uihelper::scaledX(20), Uihelper::scaledY(20), QSizePolicy::Minimum,
                                  QSizePolicy::Expanding),
                  5, 0);
}

void PreferencesDialog::retranslateUi()
{
    PreferencesDialogImpl &d = *m_impl;
    setTitle(tr("Preferences"));
    setButtons({tr("Cancel"), tr("Apply")});
    d.versionLabel->setText(tr("Save ID3v2 Tags with version:"));
    d.tagKindLabel->setText(tr("Save FLAC/OGG Tags with:"));
    // Entries are addressed through the enum so that the indexes apply() and updateContent use
    // keep meaning the same versions.
    d.versionCombo->setItemText(Version24, tr("2.4"));
    d.versionCombo->setItemText(Version23, tr("2.3"));
    // Index 0 and index 1 are the values stored under kFlacTagKey, so their order must not change.
    d.tagKindCombo->setItemText(0, tr("Ogg Vorbis Comment"));
    d.tagKindCombo->setItemText(1, tr("ID3v2"));
    d.statisticsCheck->setText(tr("Send anonymous usage statistics"));
    d.updatesCheck->setText(tr("Check for updates at start"));
}

void PreferencesDialog::connectSlot()
{
    // The base dialog closes itself after emitting clicked, so the choices are stored first.
    connect(this, &TBaseDialog::clicked, this, [this](int buttonId) {
        // Cancel and every other id leave the settings untouched.
        if (buttonId == kApplyButtonId)
            m_impl->apply();
    });
}

void PreferencesDialog::updateContent()
{
    QSettings settings;
    // A missing key reads as 4, and any value other than 3 selects 2.4; a stored 2, for example,
    // shows 2.4.
    const int version = settings.value(kId3v2VersionKey, 4).toInt();
    m_impl->versionCombo->setCurrentIndex(version == 3 ? Version23 : Version24);
    // A stored value outside the entries leaves the combo box without a current entry.
    m_impl->tagKindCombo->setCurrentIndex(settings.value(kFlacTagKey, 0).toInt());
    // These two choices live in BusinessManager, not under this dialog's keys.
    m_impl->statisticsCheck->setChecked(BusinessManager::instance()->usageStatisticsChosen());
    m_impl->updatesCheck->setChecked(BusinessManager::checkForUpdatesAtStart());
}

void PreferencesDialog::changeEvent(QEvent *event)
{
    // Retranslating before the base class handles the event keeps the texts current for anything
    // the base does next.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    TBaseDialog::changeEvent(event);
}
