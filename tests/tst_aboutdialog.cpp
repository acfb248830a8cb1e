/*
 * Checks the about dialog's sizes, texts, fonts and colours, its privacy text, that its link opens
 * the product page, and that only its close button ends it. For the whole run, the http and https
 * URL handlers point at m_browser, so a link click lands in its urls list instead of a browser.
 * init empties that list before each test.
 */
#include "dialogtestsupport.h"
#include "services/serviceconfig.h"
#include "testsupport.h"
#include "urlrecorder.h"
#include "ui/aboutdialog.h"
#include "widgets/timagelabel.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttextlabel.h"
#include "widgets/uihelper.h"

#include <QDesktopServices>
#include <QVBoxLayout>
#include <QtTest>

using dialogtestsupport::execWith;
using testsupport::UrlRecorder;

namespace {

// Needs an exact text match; returns the first such label in child order, or null.
TTextLabel *labelWithText(AboutDialog &dialog, const QString &text)
{
    const auto labels = dialog.findChildren<TTextLabel *>();
    for (TTextLabel *label : labels) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

// The first label set to open external links, or null.
TTextLabel *linkLabel(AboutDialog &dialog)
{
    const auto labels = dialog.findChildren<TTextLabel *>();
    for (TTextLabel *label : labels) {
        if (label->openExternalLinks())
            return label;
    }
    return nullptr;
}

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private:
    UrlRecorder m_browser;

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        // Routes QDesktopServices::openUrl for this scheme to m_browser's open slot until
        // cleanupTestCase removes the handler.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void init() { m_browser.urls.clear(); }

    void content()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.size(), QSize(Uihelper::scaledX(480), Uihelper::scaledY(450)));
        QVERIFY(labelWithText(dialog, QStringLiteral("About")));
        QVERIFY(dialog.buttonTexts().isEmpty());

        TTextLabel *name = labelWithText(dialog, QStringLiteral("Sonnary"));
        QVERIFY(name);
        QCOMPARE(name->font().pixelSize(), 30);
        QVERIFY(name->font().bold());

        QVERIFY(labelWithText(dialog, QStringLiteral("Version:")));
        // The label is found through the version constant and then compared with a literal, so a
        // changed constant fails here.
        TTextLabel *version = labelWithText(dialog, QString::fromLatin1(services::kAppVersion));
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("2.0.0"));
        QCOMPARE(version->height(), Uihelper::scaledY(25));
        QVERIFY(labelWithText(dialog, QStringLiteral("To learn more please visit:")));

        auto *icon = dialog.findChild<TImageLabel *>();
        QVERIFY(icon);
        QCOMPARE(icon->pixmap().size(), QSize(Uihelper::scaledX(50), Uihelper::scaledY(50)));

        // The paragraph about the maker: the word-wrapped label in its grey.
        const auto labels = dialog.findChildren<TTextLabel *>();
        // find_if takes the first word-wrapped label in child order. The privacy label also wraps,
        // so this relies on the paragraph being created first.
        const auto about = std::find_if(labels.cbegin(), labels.cend(), [](const TTextLabel *l) { return l->wordWrap(); });
        QVERIFY(about != labels.cend());
        QVERIFY((*about)->text().contains(QStringLiteral("Kestrane Technology Limited.")));
        QCOMPARE((*about)->textColor(), QColor(QStringLiteral("#555555")));
        QCOMPARE((*about)->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

        // The notice sits last in the layout, small and grey.
        auto *layout = qobject_cast<QVBoxLayout *>(dialog.centralWidget()->layout());
        QVERIFY(layout);
        // A spacer as the last item gives a null widget, which fails the QVERIFY below.
        auto *notice = qobject_cast<TTextLabel *>(layout->itemAt(layout->count() - 1)->widget());
        QVERIFY(notice);
        QVERIFY(!notice->text().isEmpty());
        QCOMPARE(notice->textColor(), QColor(QStringLiteral("#7F7F7F")));
        QCOMPARE(notice->font().pixelSize(), 11);
    }

    // The dialog tells what the usage statistics hold, how to turn them off, and what they
    // never hold.
    void saysWhatIsSent()
    {
        AboutDialog dialog;
        auto *privacy = dialog.findChild<TTextLabel *>(QStringLiteral("privacyLabel"));
        QVERIFY(privacy);
        QVERIFY(privacy->wordWrap());
        for (const char *part : {"\"Send anonymous usage statistics\"", "installation ID", "screen size",
                                 "never file names, paths or tags", "DO_NOT_TRACK=1", "update check"})
            QVERIFY2(privacy->text().contains(QLatin1String(part)), part);
    }

    void linkToProductPage()
    {
        AboutDialog dialog;
        TTextLabel *link = linkLabel(dialog);
        QVERIFY(link);
        const QString page = AboutDialog::productPageUrl();
        QVERIFY(page.startsWith(QLatin1String("https://")));
        QCOMPARE(link->text(), QStringLiteral("<a style='color: #32A770;' href=\"%1/\">%1</a>").arg(page));
        QCOMPARE(link->textFormat(), Qt::RichText);
        QCOMPARE(link->textInteractionFlags(), Qt::LinksAccessibleByMouse);

        // A click on the link goes to the browser with the address and its trailing slash.
        dialog.show();
        // Clicks reach the label only once the window is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // x is the width of the first four characters, the "http" of the address, so the click
        // lands on the link text at half the label's height.
        const QPoint onText(link->fontMetrics().horizontalAdvance(page.left(4)), link->height() / 2);
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, onText);
        // The browser gets the href, so the recorded URL ends with the slash that the shown text
        // lacks.
        QCOMPARE(m_browser.urls, QList<QUrl>{QUrl(page + QLatin1Char('/'))});
    }

    void onlyTheCloseButtonEndsIt()
    {
        AboutDialog dialog;
        const auto buttons = dialog.findChildren<TPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->property("id").toInt(), 0);

        bool openAfterReturn = false;
        // Return must leave the dialog open, and then the close button's click ends exec with its
        // id 0. If neither closes it, execWith's guard returns -1 after twenty seconds and the
        // compare fails.
        const int pressed = execWith(dialog, [&] {
            QTest::keyClick(&dialog, Qt::Key_Return);
            openAfterReturn = dialog.isVisible();
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
        });
        QVERIFY(openAfterReturn);
        QCOMPARE(pressed, 0);
        QVERIFY(m_browser.urls.isEmpty());
    }
};

// QTEST_MAIN builds the application object the widgets need and runs the private slots in order,
// calling init before each test.
QTEST_MAIN(TestAboutDialog)
#include "moc_dialogtestsupport.cpp"
#include "tst_aboutdialog.moc"
