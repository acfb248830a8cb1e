/*
 * Checks the Uihelper singleton and its static helpers. These cover the dpi-to-rate table and the
 * rounding behind scaledX and scaledY, the eventChanged bus and the supported format list. They
 * also cover style sheet loading with the menu height filled in, the recursive file walk's order
 * and link handling, and main window lookup. The rest cover the background and font helpers, the
 * start folder for dialogs, and the waiting animation on a label. initTestCase creates the
 * singleton once up front. Tests that load a style sheet reset qApp's sheet afterwards, so later
 * widgets are not affected.
 */
#include "testsupport.h"
#include "widgets/uihelper.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMovie>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestUihelper : public QObject
{
    Q_OBJECT

private:
    // Creates an empty file (and its folders) below root.
    static void touch(const QString &root, const QString &relative)
    {
        // relative may include folders, which mkpath creates first.
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Inside a helper, QVERIFY only returns from the helper: the failure is recorded, but the
        // calling test keeps running.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Makes listed paths relative to root, so expectations do not depend on where the temporary
    // folder lives.
    static QStringList relativePaths(const QString &root, const QFileInfoList &files)
    {
        QStringList result;
        const QDir dir(root);
        for (const QFileInfo &file : files)
            result << dir.relativeFilePath(file.filePath());
        return result;
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        Uihelper::getSingleton();
    }

    // As ratios to 96 dpi, 105 gives 1.094 and stays 1.0, while 106 gives 1.104 and becomes 1.25.
    // 160 gives 1.667 and becomes 1.75, and 172.8 gives 1.8 and becomes 2.0, so these rows move up
    // to the next quarter. The rate never goes below 1.0, as the 72 row shows, or above 2.0, as
    // the 288 row shows.
    void rateForDpi_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("rate");
        QTest::newRow("mac 72") << 72.0 << 1.0;
        QTest::newRow("96") << 96.0 << 1.0;
        QTest::newRow("just below 1.1") << 105.0 << 1.0;
        QTest::newRow("just above 1.1") << 106.0 << 1.25;
        QTest::newRow("120") << 120.0 << 1.25;
        QTest::newRow("144") << 144.0 << 1.5;
        QTest::newRow("160") << 160.0 << 1.75;
        QTest::newRow("1.8") << 172.8 << 2.0;
        QTest::newRow("192") << 192.0 << 2.0;
        QTest::newRow("288") << 288.0 << 2.0;
    }

    void rateForDpi()
    {
        QFETCH(double, dpi);
        QFETCH(double, rate);
        QCOMPARE(Uihelper::rateForLogicalDpi(dpi), rate);
    }

    void measuredRate()
    {
        // The offscreen platform reports 96 logical dpi.
        const Uihelper *helper = Uihelper::getSingleton();
        // The expected rate comes from the table rather than a fixed number, so the check holds on
        // any screen.
        const double expected = Uihelper::rateForLogicalDpi(QGuiApplication::primaryScreen()->logicalDotsPerInch());
        QCOMPARE(helper->dpiXrate(), expected);
        QCOMPARE(helper->dpiYrate(), helper->dpiXrate());
        QCOMPARE(helper->primaryScreenSize(), QGuiApplication::primaryScreen()->availableSize());
        // scaledX multiplies by the X rate and rounds half away from zero.
        QCOMPARE(Uihelper::scaledX(25), Uihelper::roundHalfAway(25 * expected));
    }

    // Halves go away from zero: 2.5 becomes 3, -2.5 becomes -3 and -0.5 becomes -1. 31.25 and
    // 43.75, which are 25 times 1.25 and 1.75, round to the nearest integers 31 and 44.
    void roundHalfAway_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("2.5") << 2.5 << 3;
        QTest::newRow("-2.5") << -2.5 << -3;
        QTest::newRow("-0.5") << -0.5 << -1;
        QTest::newRow("31.25") << 31.25 << 31;
        QTest::newRow("43.75") << 43.75 << 44;
        QTest::newRow("-1.4") << -1.4 << -1;
        QTest::newRow("0") << 0.0 << 0;
    }

    void roundHalfAway()
    {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(Uihelper::roundHalfAway(value), rounded);
    }

    // requestEvent emits eventChanged synchronously with its arguments in call order. The spy is
    // read with no wait, and an invalid QVariant arrives still invalid.
    void eventBus()
    {
        Uihelper *helper = Uihelper::getSingleton();
        QSignalSpy spy(helper, &Uihelper::eventChanged);
        helper->requestEvent(Uihelper::AddMusicFiles, QVariant());
        helper->requestEvent(Uihelper::TogglePlayPause, QVariant(7));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).value<Uihelper::EventType>(), Uihelper::AddMusicFiles);
        QVERIFY(!spy.at(0).at(1).value<QVariant>().isValid());
        QCOMPARE(spy.at(1).at(0).value<Uihelper::EventType>(), Uihelper::TogglePlayPause);
        QCOMPARE(spy.at(1).at(1).value<QVariant>().toInt(), 7);
    }

    void supportedFormats()
    {
        const QStringList expected{"MP3", "M4A", "M4R", "FLAC", "OGG", "WAV", "APE", "ASF", "WMA", "AIFF", "AIF"};
        QCOMPARE(Uihelper::supportedId3FileFormats(), expected);
        // Built once and shared.
        QCOMPARE(&Uihelper::supportedId3FileFormats(), &Uihelper::supportedId3FileFormats());
    }

    // Loading the application sheet must replace every %1 with the scaled menu height 25 and keep
    // the rest of the sheet, such as the radio button indicator rules.
    void styleSheetFillsMenuHeight()
    {
        qApp->setStyleSheet(QString());
        Uihelper::getSingleton()->loadStyleSheet(QStringLiteral(":/resources/qss/appstyle.qss"));
        const QString sheet = qApp->styleSheet();
        QVERIFY(!sheet.contains(QStringLiteral("%1")));
        QVERIFY(sheet.contains(QStringLiteral("height: %1px;").arg(Uihelper::scaledY(25))));
        QVERIFY(sheet.contains(QStringLiteral("QRadioButton::indicator")));
        qApp->setStyleSheet(QString());
    }

    void styleSheetStopsAtZeroByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sheet.qss"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Everything after the zero byte is ignored, so only the first rule, with %1 filled in,
        // becomes the application sheet.
        file.write(QByteArray("QMenu::item { height: %1px; }") + '\0' + QByteArray("QLabel { color: red; }"));
        file.close();
        Uihelper::getSingleton()->loadStyleSheet(path);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QMenu::item { height: %1px; }").arg(Uihelper::scaledY(25)));
        qApp->setStyleSheet(QString());
    }

    void missingStyleSheetLeavesAppUnstyled()
    {
        qApp->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
        // A file that cannot be opened leaves the current application sheet untouched.
        Uihelper::getSingleton()->loadStyleSheet(QStringLiteral("/nonexistent/sheet.qss"));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: blue; }"));
        qApp->setStyleSheet(QString());
    }

    void fileListOrder()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        touch(root, QStringLiteral("b/z.mp3"));
        touch(root, QStringLiteral("root.mp3"));
        touch(root, QStringLiteral("a/deep/inner.flac"));
        touch(root, QStringLiteral("a/A2.ogg"));
        touch(root, QStringLiteral("a/a1.ogg"));
        touch(root, QStringLiteral(".hidden.mp3"));
        touch(root, QStringLiteral("B.txt"));
        // The empty folder adds nothing. Files of any type are listed, hidden ones included, and
        // the case-insensitive sort puts a1 before A2 and B.txt between .hidden.mp3 and root.mp3.
        QDir(root).mkpath(QStringLiteral("empty"));
        // Files first, by name ignoring case; then each subfolder's whole tree in turn.
        const QStringList expected{".hidden.mp3",       "B.txt",  "root.mp3", "a/a1.ogg", "a/A2.ogg",
                                   "a/deep/inner.flac", "b/z.mp3"};
        QCOMPARE(relativePaths(root, Uihelper::getAllFileList(root)), expected);
    }

    // Symbolic links to files are left out, so link.mp3 never appears. Links to folders that lead
    // back up the tree add nothing, so the walk ends and each real file is listed once.
    void fileListSkipsFileLinksAndEndsOnLoops()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        touch(root, QStringLiteral("sub/song.mp3"));
        touch(root, QStringLiteral("sub/inner/deep.mp3"));
        QVERIFY(QFile::link(root + QStringLiteral("/sub/song.mp3"), root + QStringLiteral("/link.mp3")));
        // Links back up the tree: without a bound the walk would never end.
        QVERIFY(QFile::link(root, root + QStringLiteral("/sub/inner/up")));
        QVERIFY(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/sub/self")));

        const QStringList listed = relativePaths(root, Uihelper::getAllFileList(root));
        QCOMPARE(listed, QStringList({"sub/song.mp3", "sub/inner/deep.mp3"}));
    }

    // Two links point to the same outside folder. Only the first in sorted order, x1, yields its
    // file, so a linked folder's contents appear once.
    void fileListFollowsLinkedFolderOnce()
    {
        QTemporaryDir outside;
        touch(outside.path(), QStringLiteral("linked.mp3"));
        QTemporaryDir dir;
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("x1"))));
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("x2"))));
        const QStringList listed = relativePaths(dir.path(), Uihelper::getAllFileList(dir.path()));
        QCOMPARE(listed, QStringList({"x1/linked.mp3"}));
    }

    // A missing root gives an empty list rather than an error.
    void fileListOfMissingFolderIsEmpty()
    {
        QVERIFY(Uihelper::getAllFileList(QStringLiteral("/nonexistent/folder")).isEmpty());
    }

    // mainWindow finds only a QMainWindow named MainWindow. A QLabel with that name does not
    // count, and an unnamed main window is not found.
    void mainWindowNeedsItsName()
    {
        Uihelper *helper = Uihelper::getSingleton();
        QMainWindow window;
        QLabel impostor;
        impostor.setObjectName(QStringLiteral("MainWindow"));
        QCOMPARE(helper->mainWindow(), nullptr);
        window.setObjectName(QStringLiteral("MainWindow"));
        QCOMPARE(helper->mainWindow(), &window);
    }

    // Sets the Window colour in the active, inactive and disabled groups and turns on autofill,
    // without which the palette colour is not painted. A null widget must be ignored.
    void backgroundColour()
    {
        QWidget widget;
        Uihelper::setBackgroundColor(&widget, QColor(QStringLiteral("#32A770")));
        QVERIFY(widget.autoFillBackground());
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(widget.palette().color(group, QPalette::Window), QColor(QStringLiteral("#32A770")));
        Uihelper::setBackgroundColor(nullptr, Qt::red);
    }

    void applicationFont()
    {
        // The design's 12 points are 12 pixels, drawn in an installed Helvetica-like face:
        // a fallback such as DejaVu Sans is a fifth wider and overflows the designed boxes.
        const QFont font = Uihelper::applicationFont();
        QCOMPARE(font.pixelSize(), 12);
        const QFontInfo info(font);
        QCOMPARE(info.pixelSize(), 12);
        const QStringList helveticaLike{QStringLiteral("Helvetica Neue"), QStringLiteral("Liberation Sans"),
                                        QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica"),
                                        QStringLiteral("Arial")};
        QVERIFY2(helveticaLike.contains(info.family()), qPrintable(info.family()));
    }

    void startFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Makes sure the home folder exists, since it can be the fallback.
        QVERIFY(QDir().mkpath(QDir::homePath()));
        QCOMPARE(Uihelper::startFolder(dir.path()), dir.path());
        // A folder that is not there (or a file) is never where a dialog starts.
        const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        // The fallback is the writable Music folder when it exists, otherwise home.
        const QString fallback = QFileInfo(music).isDir() ? music : QDir::homePath();
        QCOMPARE(Uihelper::startFolder(dir.path() + QStringLiteral("/missing")), fallback);
        QFile file(dir.path() + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(Uihelper::startFolder(file.fileName()), fallback);
        QCOMPARE(Uihelper::startFolder(), fallback);
        QVERIFY(QFileInfo(Uihelper::startFolder()).isDir());
    }

    // setFontPointSize sets a pixel size, and setFontBold changes only the weight while keeping
    // that size.
    void fontHelpers()
    {
        QWidget widget;
        Uihelper::setFontPointSize(&widget, 17);
        Uihelper::setFontBold(&widget, true);
        QCOMPARE(widget.font().pixelSize(), 17);
        QCOMPARE(widget.font().weight(), 75);
        Uihelper::setFontBold(&widget, false);
        QCOMPARE(widget.font().weight(), 50);
        QCOMPARE(widget.font().pixelSize(), 17);
    }

    // Showing creates a movie owned by the label, sizes the label to a scaled 80x80, centres it in
    // the parent and shifts it down by the offset. Hiding stops the movie and hides the label.
    void waitingAnimation()
    {
        QWidget parent;
        parent.resize(300, 200);
        auto *label = new QLabel(&parent);
        parent.show();

        Uihelper::executeWaittingAnimation(label, true, 10);
        QMovie *movie = label->movie();
        QVERIFY(movie);
        QCOMPARE(movie->parent(), label);
        QCOMPARE(movie->state(), QMovie::Running);
        // At rate 1, an 80x80 label in a 300x200 parent goes to (110, 60 + 10) = (110, 70).
        QCOMPARE(label->size(), QSize(Uihelper::scaledX(80), Uihelper::scaledY(80)));
        QCOMPARE(label->pos(), QPoint((300 - label->width()) / 2, (200 - label->height()) / 2 + 10));
        QVERIFY(label->isVisible());

        Uihelper::executeWaittingAnimation(label, false, 0);
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QVERIFY(!label->isVisible());

        // A second showing reuses the movie and keeps the place.
        label->move(5, 5);
        Uihelper::executeWaittingAnimation(label, true, 0);
        QCOMPARE(label->movie(), movie);
        QCOMPARE(label->pos(), QPoint(5, 5));

        // QPointer becomes null once the movie is destroyed, which shows that deleting the label
        // deletes its movie.
        QPointer<QMovie> guard(movie);
        delete label;
        QVERIFY(guard.isNull());
    }

    // Hiding a label that never showed the animation creates no movie. A null label must be
    // accepted.
    void waitingAnimationHideOnly()
    {
        QLabel label;
        label.show();
        Uihelper::executeWaittingAnimation(&label, false, 0);
        QVERIFY(!label.movie());
        QVERIFY(!label.isVisible());
        Uihelper::executeWaittingAnimation(nullptr, true, 0);
    }
};

QTEST_MAIN(TestUihelper)
#include "tst_uihelper.moc"
