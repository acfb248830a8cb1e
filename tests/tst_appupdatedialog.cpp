/*
 * Checks AppUpdateDialog through its states. On construction or after init it waits, with a
 * running animation, hidden text buttons and empty notes. updateContent then fills the status, the
 * info line and the notes from a result map. It shows the two text buttons only for an available
 * result. QDesktopServices hands URLs of every listed scheme to a UrlRecorder instead of the
 * desktop, so tests can check that the upgrade button (id 2) opens only https addresses that have
 * a host. execWith runs the dialog while the given actions are performed, and its result is
 * compared with the id of the button that ended it.
 */
#include "dialogtestsupport.h"
#include "testsupport.h"
#include "urlrecorder.h"
#include "ui/appupdatedialog.h"
#include "widgets/timagelabel.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMovie>
#include <QTextBrowser>
#include <QtTest>

using Result = QMap<QString, QVariant>;
// Lets a Result be used as a QTest data column.
Q_DECLARE_METATYPE(Result)

using dialogtestsupport::buttonWithId;
using dialogtestsupport::execWith;
using testsupport::UrlRecorder;

namespace {

// Every scheme a download address in these tests uses; none of them may reach the desktop.
const QStringList kSchemes = {"https", "http", "file", "ftp", "javascript", "data", ""};

// The status texts the tests expect the status label to show.
const QString kWaiting = QStringLiteral("Waiting for checking...");
const QString kAvailable = QStringLiteral("A new version is available!");
const QString kUpToDate = QStringLiteral("Current version is up to date.");
const QString kFailed = QStringLiteral("Fetch update info failed. Please retry later.");

// The labels of the content, in layout order: name, status, info.
QList<TTextLabel *> contentLabels(AppUpdateDialog &dialog)
{
    // Only direct children are returned, so labels nested inside other widgets are not counted.
    return dialog.centralWidget()->findChildren<TTextLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

TTextLabel *statusLabel(AppUpdateDialog &dialog)
{
    // value() yields nullptr when fewer labels exist, instead of asserting.
    return contentLabels(dialog).value(1);
}

TTextLabel *infoLabel(AppUpdateDialog &dialog)
{
    return contentLabels(dialog).value(2);
}

QTextBrowser *notes(AppUpdateDialog &dialog)
{
    return dialog.findChild<QTextBrowser *>();
}

// The label that carries the waiting animation: the plain QLabel that is a direct child.
QLabel *waitingLabel(AppUpdateDialog &dialog)
{
    // findChildren<QLabel *> also returns the TTextLabels, so the cast skips them to find the
    // plain one.
    const auto labels = dialog.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLabel *label : labels) {
        if (!qobject_cast<TTextLabel *>(label))
            return label;
    }
    return nullptr;
}

bool textButtonsShown(AppUpdateDialog &dialog)
{
    TPushButton *later = buttonWithId(dialog, 1);
    TPushButton *upgrade = buttonWithId(dialog, 2);
    // A row where one button is shown and the other is hidden counts as neither shown nor hidden,
    // so tests that check both helpers catch it.
    if (!later || !upgrade || later->isHidden() != upgrade->isHidden())
        return false;
    return !later->isHidden();
}

bool textButtonsHidden(AppUpdateDialog &dialog)
{
    TPushButton *later = buttonWithId(dialog, 1);
    TPushButton *upgrade = buttonWithId(dialog, 2);
    return later && upgrade && later->isHidden() && upgrade->isHidden();
}

Result availableResult(const QString &downloadUrl)
{
    // Builds an available result whose version, size and date make up the info line, joined with "
    // | ".
    return {{"Check Reult", "available"},
            {"Version", "2.1.0"},
            {"Size", "38.2 MB"},
            {"Release Date", "2024-05-02"},
            {"What's New", "Faster reading."},
            {"Download URL", downloadUrl}};
}

} // namespace

class TestAppUpdateDialog : public QObject
{
    Q_OBJECT

private:
    // Receives each URL the dialog passes to QDesktopServices, so the tests can see what would
    // have been opened.
    UrlRecorder m_browser;

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // The empty scheme is included so that a bare path is recorded too.
        for (const QString &scheme : kSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_browser, "open");
    }

    void cleanupTestCase()
    {
        // The handlers are removed so that none of them refers to the recorder after the test
        // object goes away.
        for (const QString &scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Cleared for each test, so counts of opened URLs start at zero.
    void init() { m_browser.urls.clear(); }

    void startsWaiting()
    {
        AppUpdateDialog dialog;
        // Size, button widths and icon size all follow the Uihelper scaling.
        QCOMPARE(dialog.size(), QSize(Uihelper::scaledX(480), Uihelper::scaledY(400)));
        QCOMPARE(dialog.buttonTexts(), QStringList({"Remined Me Later", "Upgrade Now"}));
        QVERIFY(buttonWithId(dialog, 2)->isDefault());
        for (int id : {1, 2})
            QCOMPARE(buttonWithId(dialog, id)->minimumWidth(), Uihelper::scaledX(126));

        QCOMPARE(contentLabels(dialog).size(), 3);
        QCOMPARE(contentLabels(dialog).first()->text(), QStringLiteral("Sonnary"));
        QCOMPARE(statusLabel(dialog)->text(), kWaiting);
        QVERIFY(infoLabel(dialog)->isHidden());
        QVERIFY(notes(dialog)->toPlainText().isEmpty());
        QCOMPARE(notes(dialog)->styleSheet(), QStringLiteral("QTextBrowser {border: none;}"));
        QVERIFY(textButtonsHidden(dialog));

        QLabel *waiting = waitingLabel(dialog);
        QVERIFY(waiting);
        QVERIFY(!waiting->isHidden());
        QVERIFY(waiting->movie());
        QCOMPARE(waiting->movie()->state(), QMovie::Running);

        auto *icon = dialog.findChild<TImageLabel *>();
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSize(Uihelper::scaledX(50), Uihelper::scaledY(50)));
        // The icon's pixmap is scaled to the label's size.
        QCOMPARE(icon->pixmap().size(), icon->size());
    }

    void showsResult_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("status");
        // Rows expect the info line exactly when a Version entry is present, whatever the status.
        QTest::addColumn<QString>("info"); // empty: the info label is hidden
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<QString>("notesText");

        QTest::newRow("available") << availableResult(QStringLiteral("https://example.org/sonnary.deb")) << kAvailable
                                   << "Version: 2.1.0 | Size: 38.2 MB | Release Date: 2024-05-02" << true
                                   << "Faster reading.";
        // Entries that are missing show up empty after their labels, and the info line is still
        // shown.
        QTest::newRow("up to date") << Result{{"Check Reult", "uptodate"}, {"Version", "2.0.0"}} << kUpToDate
                                    << "Version: 2.0.0 | Size:  | Release Date: " << false << "";
        QTest::newRow("available without version")
            << Result{{"Check Reult", "available"}, {"Download URL", "https://example.org/a"}} << kAvailable << ""
            << true << "";
        QTest::newRow("failed") << Result{{"Check Reult", "failed"}} << kFailed << "" << false << "";
        // An empty map, a missing status key or an unknown status all read as a failed check.
        QTest::newRow("empty map") << Result() << kFailed << "" << false << "";
        QTest::newRow("older version, no result key")
            << Result{{"Version", "1.9.9"}, {"Size", "30 MB"}, {"Release Date", "2023-01-01"}} << kFailed
            << "Version: 1.9.9 | Size: 30 MB | Release Date: 2023-01-01" << false << "";
        QTest::newRow("unknown status") << Result{{"Check Reult", "maybe"}} << kFailed << "" << false << "";
        // The service's text is never taken for markup.
        QTest::newRow("markup in notes shown as it is")
            << Result{{"Check Reult", "uptodate"}, {"What's New", "<p><b>Bold</b> news</p>"}} << kUpToDate << ""
            << false << "<p><b>Bold</b> news</p>";
        QTest::newRow("plain notes keep their lines")
            << Result{{"Check Reult", "uptodate"}, {"What's New", "1. Faster\n2. Fixed"}} << kUpToDate << "" << false
            << "1. Faster\n2. Fixed";
    }

    void showsResult()
    {
        QFETCH(Result, result);
        QFETCH(QString, status);
        QFETCH(QString, info);
        QFETCH(bool, buttons);
        QFETCH(QString, notesText);

        AppUpdateDialog dialog;
        dialog.updateContent(result);

        QCOMPARE(statusLabel(dialog)->text(), status);
        QCOMPARE(infoLabel(dialog)->isHidden(), info.isEmpty());
        if (!info.isEmpty())
            QCOMPARE(infoLabel(dialog)->text(), info);
        QCOMPARE(textButtonsShown(dialog), buttons);
        QCOMPARE(textButtonsHidden(dialog), !buttons);
        QCOMPARE(notes(dialog)->toPlainText(), notesText);

        // Each result stops the animation and hides its label.
        QLabel *waiting = waitingLabel(dialog);
        QVERIFY(waiting->isHidden());
        QCOMPARE(waiting->movie()->state(), QMovie::NotRunning);
    }

    void initResetsToWaiting()
    {
        AppUpdateDialog dialog;
        dialog.updateContent(availableResult(QStringLiteral("https://example.org/sonnary.deb")));
        QVERIFY(textButtonsShown(dialog));

        // init clears the result, the info line and the notes, and starts the animation again.
        dialog.init();
        QCOMPARE(statusLabel(dialog)->text(), kWaiting);
        QVERIFY(infoLabel(dialog)->isHidden());
        QVERIFY(infoLabel(dialog)->text().isEmpty());
        QVERIFY(notes(dialog)->toPlainText().isEmpty());
        QVERIFY(textButtonsHidden(dialog));
        QVERIFY(!waitingLabel(dialog)->isHidden());
        QCOMPARE(waitingLabel(dialog)->movie()->state(), QMovie::Running);

        // The download address went with the result: pressing id 2 now opens nothing.
        dialog.handleButtonClicked(2);
        QVERIFY(m_browser.urls.isEmpty());
    }

    void openingTwiceWaitsEachTime()
    {
        // What the main window does for each menu request: init, start the check, exec; the
        // result arrives while the dialog is open.
        AppUpdateDialog dialog;
        // Two rounds show that init returns to waiting even after an earlier result was shown.
        for (int round = 0; round < 2; ++round) {
            dialog.init();
            QString seenWhileWaiting;
            const int pressed = execWith(dialog, [&] {
                seenWhileWaiting = statusLabel(dialog)->text();
                dialog.updateContent({{"Check Reult", "uptodate"}, {"Version", "2.0.0"}});
                // Id 0 is the close button, and it ends exec with 0.
                QTest::mouseClick(buttonWithId(dialog, 0), Qt::LeftButton);
            });
            QCOMPARE(pressed, 0);
            QCOMPARE(seenWhileWaiting, kWaiting);
            QCOMPARE(statusLabel(dialog)->text(), kUpToDate);
        }
    }

    void upgradeNowOpensHttpsAddress()
    {
        const QString address = QStringLiteral("https://downloads.example.org/sonnary/sonnary-2.1.0.deb?from=app");
        AppUpdateDialog dialog;
        dialog.updateContent(availableResult(address));
        const int pressed = execWith(dialog, [&] { QTest::mouseClick(buttonWithId(dialog, 2), Qt::LeftButton); });
        QCOMPARE(pressed, 2);
        // The address is opened unchanged, query string included.
        QCOMPARE(m_browser.urls, QList<QUrl>{QUrl(address)});
    }

    void upgradeNowRefusesOtherAddresses_data()
    {
        // Each row is a scheme other than https, an https address with no host, or no address at
        // all.
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http") << "http://downloads.example.org/sonnary.deb";
        QTest::newRow("local file") << "file:///etc/passwd";
        QTest::newRow("bare path") << "/tmp/sonnary.deb";
        QTest::newRow("ftp") << "ftp://downloads.example.org/sonnary.deb";
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("data") << "data:text/html,hello";
        QTest::newRow("https without host") << "https:///sonnary.deb";
        QTest::newRow("empty") << "";
    }

    void upgradeNowRefusesOtherAddresses()
    {
        QFETCH(QString, address);
        AppUpdateDialog dialog;
        dialog.updateContent(availableResult(address));
        const int pressed = execWith(dialog, [&] { QTest::mouseClick(buttonWithId(dialog, 2), Qt::LeftButton); });
        // The dialog ends as usual; only the browser stays shut.
        QCOMPARE(pressed, 2);
        QVERIFY2(m_browser.urls.isEmpty(), qPrintable(m_browser.urls.value(0).toString()));
    }

    void otherWaysOutOpenNothing_data()
    {
        // A press of -1 uses the Escape key, which ends with 0 as the close button does.
        QTest::addColumn<int>("press"); // button id, or -1 for the Escape key
        QTest::addColumn<int>("expected");
        QTest::newRow("Remined Me Later") << 1 << 1;
        QTest::newRow("close button") << 0 << 0;
        QTest::newRow("Escape") << -1 << 0;
    }

    void otherWaysOutOpenNothing()
    {
        QFETCH(int, press);
        QFETCH(int, expected);
        AppUpdateDialog dialog;
        dialog.updateContent(availableResult(QStringLiteral("https://example.org/sonnary.deb")));
        const int pressed = execWith(dialog, [&] {
            if (press < 0)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(buttonWithId(dialog, press), Qt::LeftButton);
        });
        QCOMPARE(pressed, expected);
        QVERIFY(m_browser.urls.isEmpty());
    }

    void returnKeyNeedsTheShownButton_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("opened");
        // Return reaches the default upgrade button only when it is shown; otherwise Escape ends
        // the dialog with 0.
        QTest::newRow("available: Return upgrades") << "available" << 2 << 1;
        QTest::newRow("up to date: Return does nothing") << "uptodate" << 0 << 0;
        QTest::newRow("failed: Return does nothing") << "failed" << 0 << 0;
    }

    void returnKeyNeedsTheShownButton()
    {
        QFETCH(QString, status);
        QFETCH(int, expected);
        QFETCH(int, opened);

        Result result = availableResult(QStringLiteral("https://example.org/sonnary.deb"));
        result.insert(QStringLiteral("Check Reult"), status);
        AppUpdateDialog dialog;
        dialog.updateContent(result);
        const int pressed = execWith(dialog, [&] {
            QTest::keyClick(&dialog, Qt::Key_Return);
            // Still open when the hidden default button did not take the key.
            if (dialog.isVisible())
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(pressed, expected);
        QCOMPARE(m_browser.urls.size(), opened);
    }

    void languageChangeKeepsTheState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("buttons");
        QTest::newRow("available") << "available" << kAvailable << true;
        QTest::newRow("failed") << "failed" << kFailed << false;
    }

    void languageChangeKeepsTheState()
    {
        QFETCH(QString, status);
        QFETCH(QString, statusText);
        QFETCH(bool, buttons);

        Result result = availableResult(QStringLiteral("https://example.org/sonnary.deb"));
        result.insert(QStringLiteral("Check Reult"), status);
        AppUpdateDialog dialog;
        dialog.updateContent(result);

        // The texts are set again and the button row is rebuilt.
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dialog, &languageChange);
        // Pending deferred deletions are flushed, so buttons that were replaced in the rebuild are
        // gone before buttonWithId looks them up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(statusLabel(dialog)->text(), statusText);
        QCOMPARE(infoLabel(dialog)->text(), QStringLiteral("Version: 2.1.0 | Size: 38.2 MB | Release Date: 2024-05-02"));
        QCOMPARE(textButtonsShown(dialog), buttons);
        QCOMPARE(textButtonsHidden(dialog), !buttons);
        // The rebuilt row gets the scaled minimum width again.
        QCOMPARE(buttonWithId(dialog, 2)->minimumWidth(), Uihelper::scaledX(126));
    }

    void notesDoNotFollowLinks()
    {
        AppUpdateDialog dialog;
        dialog.updateContent(
            {{"Check Reult", "available"}, {"What's New", "<a href=\"file:///etc/hostname\">details</a>"}});
        // A link in the notes is neither followed inside the browser nor handed to the desktop.
        QVERIFY(!notes(dialog)->openLinks());
        QVERIFY(!notes(dialog)->openExternalLinks());
    }
};

QTEST_MAIN(TestAppUpdateDialog)
#include "tst_appupdatedialog.moc"
