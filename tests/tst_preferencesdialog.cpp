/*
 * Tests the preferences dialog: its layout, how updateContent shows the stored ID3v2 version and
 * FLAC tag kind, and what Apply, the Return key, Cancel, the close button and Escape store and
 * report. The init step runs before each test; it clears QSettings and flushes and forgets the
 * analytics hits of earlier tests. Each showing of the dialog goes through execWith, and the
 * result it returns is the id of the button that ended it: 2 for Apply, 1 for Cancel, 0 for the
 * close button or Escape. Analytics hits reach a local HTTP server and are read back only after a
 * marker event, so the list is complete.
 */
#include "dialogtestsupport.h"
#include "httptestserver.h"
#include "services/businessmanager.h"
#include "testsupport.h"
#include "ui/preferencesdialog.h"
#include "viewtestsupport.h"
#include "widgets/tcombobox.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QSettings>
#include <QtTest>

using dialogtestsupport::buttonWithId;
using dialogtestsupport::execWith;

namespace {

// The version is stored as 3 or 4. The tag kind is stored as the combo index: 0 for the Ogg Vorbis
// Comment, 1 for ID3v2.
const QString kVersionKey = QStringLiteral("ID3v2Version");
const QString kFlacKey = QStringLiteral("FlacTag");

// The combo box whose first entry has this text ("2.4" or "Ogg Vorbis Comment").
TComboBox *comboStartingWith(PreferencesDialog &dialog, const QString &firstText)
{
    // Combos are found by their first item, so the lookup does not depend on object names or on
    // child order.
    const auto combos = dialog.findChildren<TComboBox *>();
    for (TComboBox *combo : combos) {
        if (combo->count() > 0 && combo->itemText(0) == firstText)
            return combo;
    }
    // Null when no combo has that first item.
    return nullptr;
}

TComboBox *versionCombo(PreferencesDialog &dialog)
{
    return comboStartingWith(dialog, QStringLiteral("2.4"));
}

TComboBox *tagKindCombo(PreferencesDialog &dialog)
{
    return comboStartingWith(dialog, QStringLiteral("Ogg Vorbis Comment"));
}

// Matches the exact label text; null when no box has it.
QCheckBox *checkBox(PreferencesDialog &dialog, const QString &text)
{
    const auto boxes = dialog.findChildren<QCheckBox *>();
    for (QCheckBox *box : boxes) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

// An invalid QVariant means "nothing stored", so the key is removed and the dialog has to fall
// back to its default.
void storeOrRemove(const QString &key, const QVariant &value)
{
    QSettings settings;
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
}

} // namespace

class TestPreferencesDialog : public QObject
{
    Q_OBJECT

private:
    // Collects the HTTP requests sent with analytics hits; initTestCase sets up collection through
    // it.
    HttpTestServer m_collect;

    // The "Settings" hits that reached the analytics server, as "action=label". A marker event
    // is sent last and awaited: the client works off its queue in order, so every hit sent
    // before the marker has arrived by then.
    QStringList settingsHitsAfterMarker()
    {
        // Static, so every call sends a new label, and a marker left over from an earlier call can
        // never end a later wait.
        static int markerCount = 0;
        const QString marker = QString::number(++markerCount);
        BusinessManager::instance()->sendGAEvent(QStringLiteral("Test"), QStringLiteral("Marker"), marker, QVariant(),
                                                 QMap<QString, QVariant>());
        // A hit is this call's marker only if its action is "Marker" and its label is this call's
        // number.
        const auto markerArrived = [this, &marker] {
            const QList<HttpTestServer::Request> requests = m_collect.requests();
            return std::any_of(requests.cbegin(), requests.cend(), [&marker](const HttpTestServer::Request &hit) {
                return hit.formValue(QStringLiteral("ea")) == QLatin1String("Marker") &&
                       hit.formValue(QStringLiteral("el")) == marker;
            });
        };
        // Each wait asks for one request more than the server holds now; if none comes, the
        // returned list holds a message that makes the caller's comparison fail.
        while (!markerArrived()) {
            if (!m_collect.waitForRequests(m_collect.requestCount() + 1))
                return {QStringLiteral("marker never arrived")};
        }
        QStringList hits;
        const QList<HttpTestServer::Request> requests = m_collect.requests();
        for (const HttpTestServer::Request &hit : requests) {
            // Only the "Settings" category counts, so the marker and other events are left out;
            // the list keeps arrival order.
            if (hit.formValue(QStringLiteral("ec")) == QLatin1String("Settings"))
                hits << hit.formValue(QStringLiteral("ea")) + QLatin1Char('=') + hit.formValue(QStringLiteral("el"));
        }
        return hits;
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(viewtestsupport::collectUsageEvents(m_collect, 10));
    }

    void init()
    {
        // Each test starts from empty settings, so keys stored by one row cannot leak into the
        // next.
        QSettings().clear();
        // Whatever an earlier test sent is flushed out and forgotten.
        settingsHitsAfterMarker();
        // Clearing only after the flush removes the marker hit too, leaving the server empty for
        // the test.
        m_collect.clearRequests();
    }

    void layout()
    {
        PreferencesDialog dialog;
        // Size, margins and heights are given in scaled units, so the checks hold at any display
        // scale.
        QCOMPARE(dialog.size(), QSize(Uihelper::scaledX(480), Uihelper::scaledY(280)));
        QCOMPARE(dialog.buttonTexts(), QStringList({"Cancel", "Apply"}));
        QCOMPARE(buttonWithId(dialog, 1)->text(), QStringLiteral("Cancel"));
        QCOMPARE(buttonWithId(dialog, 2)->text(), QStringLiteral("Apply"));
        // Apply is the default button, which is what lets applyByReturnKey apply with Return.
        QVERIFY(buttonWithId(dialog, 2)->isDefault());

        const auto labels = dialog.findChildren<TTextLabel *>();
        QStringList texts;
        for (const TTextLabel *label : labels)
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Preferences")));

        auto *grid = qobject_cast<QGridLayout *>(dialog.centralWidget()->layout());
        QVERIFY(grid);
        QCOMPARE(grid->contentsMargins(), QMargins(Uihelper::scaledX(50), Uihelper::scaledY(20),
                                                   Uihelper::scaledX(50), Uihelper::scaledY(20)));
        // Returns the label text in a grid cell, or an empty string when the cell holds no label.
        auto textAt = [grid](int row, int column) {
            QLayoutItem *item = grid->itemAtPosition(row, column);
            auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
            return label ? label->text() : QString();
        };
        QCOMPARE(textAt(1, 0), QStringLiteral("Save ID3v2 Tags with version:"));
        QCOMPARE(textAt(2, 0), QStringLiteral("Save FLAC/OGG Tags with:"));

        TComboBox *version = versionCombo(dialog);
        TComboBox *tagKind = tagKindCombo(dialog);
        QVERIFY(version && tagKind);
        QCOMPARE(version->count(), 2);
        QCOMPARE(version->itemText(1), QStringLiteral("2.3"));
        QCOMPARE(tagKind->count(), 2);
        QCOMPARE(tagKind->itemText(1), QStringLiteral("ID3v2"));
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), version);
        QCOMPARE(grid->itemAtPosition(2, 2)->widget(), tagKind); // spans columns 1 and 2
        QCOMPARE(version->height(), Uihelper::scaledY(25));
        QCOMPARE(tagKind->height(), Uihelper::scaledY(25));
    }

    void showsStoredSettings_data()
    {
        QTest::addColumn<QVariant>("storedVersion");
        QTest::addColumn<QVariant>("storedFlacTag");
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<int>("tagKindIndex");

        // With nothing stored the dialog shows 2.4 and the Ogg Vorbis Comment.
        QTest::newRow("nothing stored") << QVariant() << QVariant() << "2.4" << 0;
        QTest::newRow("2.3, ID3v2") << QVariant(3) << QVariant(1) << "2.3" << 1;
        QTest::newRow("2.4, Xiph comment") << QVariant(4) << QVariant(0) << "2.4" << 0;
        // A stored version other than 3 or 4 shows as 2.4.
        QTest::newRow("unknown version shows 2.4") << QVariant(2) << QVariant(1) << "2.4" << 1;
        // A tag kind outside 0 and 1 gets no fallback: the combo ends with index -1 and empty
        // text.
        QTest::newRow("FlacTag 2 selects nothing") << QVariant(3) << QVariant(2) << "2.3" << -1;
        QTest::newRow("FlacTag -1 selects nothing") << QVariant(4) << QVariant(-1) << "2.4" << -1;
    }

    void showsStoredSettings()
    {
        QFETCH(QVariant, storedVersion);
        QFETCH(QVariant, storedFlacTag);
        QFETCH(QString, versionText);
        QFETCH(int, tagKindIndex);

        PreferencesDialog dialog;
        // The opposite of what is expected, so that updateContent has to change both.
        versionCombo(dialog)->setCurrentIndex(versionText == QLatin1String("2.4") ? 1 : 0);
        tagKindCombo(dialog)->setCurrentIndex(tagKindIndex == 1 ? 0 : 1);

        storeOrRemove(kVersionKey, storedVersion);
        storeOrRemove(kFlacKey, storedFlacTag);
        // updateContent runs after the settings are written, and it must move both combos away
        // from their preset positions.
        dialog.updateContent();

        QCOMPARE(versionCombo(dialog)->currentText(), versionText);
        QCOMPARE(tagKindCombo(dialog)->currentIndex(), tagKindIndex);
        if (tagKindIndex < 0)
            QVERIFY(tagKindCombo(dialog)->currentText().isEmpty());
    }

    void applyStoresBothAndReports_data()
    {
        QTest::addColumn<int>("versionIndex");
        QTest::addColumn<int>("tagKindIndex");
        QTest::addColumn<int>("storedVersion");
        QTest::addColumn<QStringList>("hits");

        QTest::newRow("2.3, ID3v2") << 1 << 1 << 3 << QStringList{"MP3Tag=2.3", "FLACTag=ID3v2"};
        QTest::newRow("2.4, Xiph comment") << 0 << 0 << 4
                                           << QStringList{"MP3Tag=2.4", "FLACTag=Ogg Vorbis Comment"};
        QTest::newRow("2.3, Xiph comment") << 1 << 0 << 3
                                           << QStringList{"MP3Tag=2.3", "FLACTag=Ogg Vorbis Comment"};
    }

    void applyStoresBothAndReports()
    {
        QFETCH(int, versionIndex);
        QFETCH(int, tagKindIndex);
        QFETCH(int, storedVersion);
        QFETCH(QStringList, hits);

        // Stored values that differ from the choice, so that Apply has to overwrite them.
        QSettings().setValue(kVersionKey, storedVersion == 3 ? 4 : 3);
        // For example, when the row chooses ID3v2 (index 1), the stored kind starts as 0.
        QSettings().setValue(kFlacKey, tagKindIndex == 1 ? 0 : 1);

        PreferencesDialog dialog;
        dialog.updateContent();
        const int result = execWith(dialog, [&] {
            versionCombo(dialog)->setCurrentIndex(versionIndex);
            tagKindCombo(dialog)->setCurrentIndex(tagKindIndex);
            QTest::mouseClick(buttonWithId(dialog, 2), Qt::LeftButton);
        });
        // 2 is Apply's id, returned as the exec result.
        QCOMPARE(result, 2);

        QSettings settings;
        QCOMPARE(settings.value(kVersionKey).toInt(), storedVersion);
        QCOMPARE(settings.value(kFlacKey).toInt(), tagKindIndex);
        // Apply reports both choices as "Settings" events, the version first, each labelled with
        // the text shown in its combo.
        QCOMPARE(settingsHitsAfterMarker(), hits);
    }

    void applyByReturnKey()
    {
        PreferencesDialog dialog;
        dialog.updateContent();
        const int result = execWith(dialog, [&] {
            versionCombo(dialog)->setCurrentIndex(1);
            // Return triggers the default Apply; the untouched tag kind is still stored, as its
            // default 0.
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        QCOMPARE(result, 2);
        QCOMPARE(QSettings().value(kVersionKey).toInt(), 3);
        QCOMPARE(QSettings().value(kFlacKey).toInt(), 0);
    }

    void dismissingStoresNothing_data()
    {
        QTest::addColumn<int>("press"); // button id, or -1 for the Escape key
        QTest::addColumn<QVariant>("storedVersion");
        QTest::addColumn<QVariant>("storedFlacTag");

        QTest::newRow("Cancel, nothing stored") << 1 << QVariant() << QVariant();
        // Id 0 is the close button.
        QTest::newRow("close button, nothing stored") << 0 << QVariant() << QVariant();
        QTest::newRow("Escape, nothing stored") << -1 << QVariant() << QVariant();
        QTest::newRow("Cancel, values stored") << 1 << QVariant(4) << QVariant(0);
        QTest::newRow("close button, values stored") << 0 << QVariant(4) << QVariant(0);
    }

    void dismissingStoresNothing()
    {
        QFETCH(int, press);
        QFETCH(QVariant, storedVersion);
        QFETCH(QVariant, storedFlacTag);
        storeOrRemove(kVersionKey, storedVersion);
        storeOrRemove(kFlacKey, storedFlacTag);

        PreferencesDialog dialog;
        dialog.updateContent();
        const int result = execWith(dialog, [&] {
            versionCombo(dialog)->setCurrentIndex(1);
            tagKindCombo(dialog)->setCurrentIndex(1);
            if (press < 0)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(buttonWithId(dialog, press), Qt::LeftButton);
        });
        // Escape returns 0 like the close button, hence the qMax of -1 and 0.
        QCOMPARE(result, qMax(press, 0));

        QSettings settings;
        // Both combos were changed, yet keys that were absent must stay absent and stored values
        // must stay as they were.
        QCOMPARE(settings.contains(kVersionKey), storedVersion.isValid());
        QCOMPARE(settings.contains(kFlacKey), storedFlacTag.isValid());
        QCOMPARE(settings.value(kVersionKey), storedVersion.isValid() ? QVariant(storedVersion) : QVariant());
        QCOMPARE(settings.value(kFlacKey), storedFlacTag.isValid() ? QVariant(storedFlacTag) : QVariant());
        // Dismissing also sends no "Settings" events.
        QCOMPARE(settingsHitsAfterMarker(), QStringList());
    }

    // The two network switches: on by default, stored by Apply, shown again when reopened.
    // Statistics switched off already hold for the "Settings" events of that same Apply.
    void networkSwitches_data()
    {
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<bool>("updates");
        QTest::newRow("both on") << true << true;
        QTest::newRow("statistics off") << false << true;
        QTest::newRow("update check off") << true << false;
        QTest::newRow("both off") << false << false;
    }

    void networkSwitches()
    {
        QFETCH(bool, statistics);
        QFETCH(bool, updates);
        BusinessManager *business = BusinessManager::instance();
        PreferencesDialog dialog;
        dialog.updateContent();
        QCheckBox *statisticsBox = checkBox(dialog, QStringLiteral("Send anonymous usage statistics"));
        QCheckBox *updatesBox = checkBox(dialog, QStringLiteral("Check for updates at start"));
        QVERIFY(statisticsBox && updatesBox);
        // With nothing stored, both switches start checked.
        QVERIFY(statisticsBox->isChecked());
        QVERIFY(updatesBox->isChecked());

        const int result = execWith(dialog, [&] {
            statisticsBox->setChecked(statistics);
            updatesBox->setChecked(updates);
            QTest::mouseClick(buttonWithId(dialog, 2), Qt::LeftButton);
        });
        QCOMPARE(result, 2);
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("SendUsageStatistics")).toBool(), statistics);
        QCOMPARE(settings.value(QStringLiteral("CheckForUpdatesAtStart")).toBool(), updates);
        // The business manager holds the new choices as soon as Apply returns, not only after a
        // restart.
        QCOMPARE(business->usageStatisticsChosen(), statistics);
        QCOMPARE(BusinessManager::checkForUpdatesAtStart(), updates);
        if (statistics) {
            QCOMPARE(settingsHitsAfterMarker(), (QStringList{"MP3Tag=2.4", "FLACTag=Ogg Vorbis Comment"}));
        } else {
            // With statistics off no hit may come; the wait gives a stray hit time to arrive
            // before the count is checked.
            QTest::qWait(300);
            QCOMPARE(m_collect.requestCount(), 0);
        }

        // The boxes are flipped so that updateContent has to restore what Apply stored.
        statisticsBox->setChecked(!statistics);
        updatesBox->setChecked(!updates);
        dialog.updateContent();
        QCOMPARE(statisticsBox->isChecked(), statistics);
        QCOMPARE(updatesBox->isChecked(), updates);
        // Statistics are switched back on so that later tests still receive their hits.
        business->setUsageStatisticsChosen(true);
    }

    void reopeningAfterCancelShowsStored()
    {
        // The dialog is kept between showings; updateContent puts back what is stored.
        PreferencesDialog dialog;
        dialog.updateContent();
        int result = execWith(dialog, [&] {
            versionCombo(dialog)->setCurrentIndex(1);
            tagKindCombo(dialog)->setCurrentIndex(1);
            // Both combos were changed before Cancel, so the stored values must not move.
            QTest::mouseClick(buttonWithId(dialog, 1), Qt::LeftButton);
        });
        QCOMPARE(result, 1);

        // After Cancel, updateContent shows the defaults 2.4 and Ogg Vorbis Comment again, not the
        // choices left in the combos.
        dialog.updateContent();
        QCOMPARE(versionCombo(dialog)->currentText(), QStringLiteral("2.4"));
        QCOMPARE(tagKindCombo(dialog)->currentText(), QStringLiteral("Ogg Vorbis Comment"));

        // A second showing applies normally.
        result = execWith(dialog, [&] {
            tagKindCombo(dialog)->setCurrentIndex(1);
            QTest::mouseClick(buttonWithId(dialog, 2), Qt::LeftButton);
        });
        QCOMPARE(result, 2);
        // The version stays at its default 4, because updateContent reset that combo; only the tag
        // kind became 1.
        QCOMPARE(QSettings().value(kVersionKey).toInt(), 4);
        QCOMPARE(QSettings().value(kFlacKey).toInt(), 1);
        dialog.updateContent();
        // Reopening shows the value the second Apply stored.
        QCOMPARE(tagKindCombo(dialog)->currentText(), QStringLiteral("ID3v2"));
    }
};

QTEST_MAIN(TestPreferencesDialog)
#include "tst_preferencesdialog.moc"
