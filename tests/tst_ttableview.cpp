/*
 * Checks TTableView's constructor defaults, the style sheet setBorder builds, drag-and-drop
 * filtering of files down to supported audio formats, and row hover tracking shared with
 * TTableViewItemDelegate. Drag tests create real files in a temporary directory with makeFile and
 * turn their paths into file URLs. They then send QDragEnterEvent and QDropEvent directly to the
 * viewport. The enter decides acceptance and fills dropFileList, and the drop emits dropChanged
 * with that list. Hover tests move a synthetic mouse over a shown model and watch the hovered
 * signal, the view's and the delegate's hoveredRow, and the painted pixels.
 */
#include "testsupport.h"
#include "widgets/ttableview.h"
#include "widgets/ttableviewitemdelegate.h"
#include "widgets/uihelper.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

class TestTTableView : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves the whole test case. Each test works in its own subfolder, so
    // files made by other tests never appear in its drags.
    QTemporaryDir m_dir;

    // Creates an empty file at the relative path, making any missing parent folders first, and
    // returns its absolute path. The file is closed when the QFile goes out of scope.
    QString makeFile(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    // Turns local paths into file URLs, the form a file manager puts in drag mime data.
    static QList<QUrl> urls(const QStringList &paths)
    {
        QList<QUrl> result;
        for (const QString &path : paths)
            result << QUrl::fromLocalFile(path);
        return result;
    }

    // Sends a drag enter with the given URLs to the view; true when the drag was accepted.
    static bool enter(TTableView &view, const QList<QUrl> &urls, QMimeData &mime,
                      Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                      Qt::DropAction *chosen = nullptr)
    {
        // The caller owns the mime data. It must outlive both this enter and the following drop,
        // which reads the same object.
        mime.setUrls(urls);
        QDragEnterEvent event(QPoint(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
        if (chosen)
            *chosen = event.dropAction();
        return event.isAccepted();
    }

    static void drop(TTableView &view, QMimeData &mime)
    {
        // The drop proposes copy or move. Whether anything is emitted depends on what the view
        // stored at enter time.
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
    }

    // The constructor makes the view frameless, with row selection, no editing, no grid, mouse
    // tracking and no word wrap. Drops are off until enabled. The flat header has a scaled height
    // of 38 and one bottom rule, and the vertical header is hidden with a scaled row height of 34.
    // The delegate is parented to the view, and hoveredRow starts at -1, meaning no row.
    void construction()
    {
        TTableView view;
        QCOMPARE(view.frameShape(), QFrame::NoFrame);
        QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!view.showGrid());
        QVERIFY(view.hasMouseTracking());
        QVERIFY(!view.wordWrap());
        QVERIFY(!view.acceptDrops());
        QVERIFY(!view.horizontalHeader()->highlightSections());
        QCOMPARE(view.horizontalHeader()->height(), Uihelper::scaledY(38));
        QCOMPARE(view.horizontalHeader()->styleSheet(),
                 QStringLiteral("QHeaderView {  border: none;  border-bottom: 1px solid rgb(215, 215, 215);}"));
        QVERIFY(view.verticalHeader()->isHidden());
        QCOMPARE(view.verticalHeader()->defaultSectionSize(), Uihelper::scaledY(34));
        auto *delegate = qobject_cast<TTableViewItemDelegate *>(view.itemDelegate());
        QVERIFY(delegate);
        QCOMPARE(delegate->parent(), &view);
        QCOMPARE(view.hoveredRow(), -1);
    }

    // The width and colour are inserted verbatim through arg, including a width of 0.
    void styleSheet_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("colour");
        QTest::newRow("default") << 1 << "#D7D7D7";
        QTest::newRow("none") << 0 << "#D7D7D7";
        QTest::newRow("thick green") << 3 << "rgb(50, 167, 112)";
    }

    void styleSheet()
    {
        QFETCH(int, width);
        QFETCH(QString, colour);
        TTableView view;
        view.setBorder(width, colour);
        // The comparison is an exact string match, so any change to the whitespace or rules
        // setBorder writes will fail here.
        QCOMPARE(view.styleSheet(),
                 QStringLiteral("QTableView { border: %1px solid %2; }QTableView::item {  border: 0px solid "
                                "#F2F2F2;  border-bottom: 1px solid #F2F2F2;  color: #333333;}QTableView::item:hover "
                                "{  background-color: #F9F9F9;}QTableView::item:selected {  background-color: "
                                "#D4D4D4;  color: #333333;}")
                     .arg(width)
                     .arg(colour));
    }

    // A mixed drag is still accepted because one file is supported. The drop then passes on only
    // the mp3.
    void dropKeepsOnlySupportedFiles()
    {
        TTableView view;
        view.setAcceptDrops(true);
        QSignalSpy dropped(&view, &TTableView::dropChanged);
        const QString mp3 = makeFile(QStringLiteral("mixed/song.mp3"));
        const QString text = makeFile(QStringLiteral("mixed/notes.txt"));
        QMimeData mime;
        QVERIFY(enter(view, urls({mp3, text}), mime));
        drop(view, mime);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(0).toStringList(), QStringList{mp3});
    }

    // Suffix matching looks at the file name only. A folder named like an mp3, or a file called
    // mp3 with no dot, must not count.
    void unsupportedDragIsRefused_data()
    {
        QTest::addColumn<QStringList>("relative");
        QTest::newRow("text file") << QStringList{"refused/a.txt"};
        QTest::newRow("no dot") << QStringList{"refused/mp3"};
        QTest::newRow("suffix only in the folder name") << QStringList{"refused.mp3/cover"};
        QTest::newRow("several") << QStringList{"refused/b.jpg", "refused/c.pdf"};
    }

    void unsupportedDragIsRefused()
    {
        QFETCH(QStringList, relative);
        QStringList paths;
        for (const QString &r : relative)
            paths << makeFile(r);
        TTableView view;
        view.setAcceptDrops(true);
        QSignalSpy dropped(&view, &TTableView::dropChanged);
        QMimeData mime;
        // With nothing supported the enter is refused, and the following drop must emit nothing.
        QVERIFY(!enter(view, urls(paths), mime));
        drop(view, mime);
        QCOMPARE(dropped.count(), 0);
    }

    // A path that does not exist and a non-file URL are skipped silently while the real local file
    // survives. dropFileList is already filled at enter time, before any drop.
    void missingAndRemoteUrlsAreSkipped()
    {
        TTableView view;
        view.setAcceptDrops(true);
        const QString mp3 = makeFile(QStringLiteral("remote/real.mp3"));
        QMimeData mime;
        // gone.mp3 is never created, so this URL points at nothing.
        QList<QUrl> list = urls({m_dir.filePath(QStringLiteral("remote/gone.mp3"))});
        list << QUrl(QStringLiteral("https://example.invalid/x.mp3")) << QUrl::fromLocalFile(mp3);
        QVERIFY(enter(view, list, mime));
        QCOMPARE(view.dropFileList(), QStringList{mp3});
    }

    // A folder URL with a trailing slash is expanded recursively. Suffixes match regardless of
    // case, hidden files are kept and non-audio files are left out. A folder's own files come
    // first, then subfolders a and b, each in full. The loose file follows the folder, in URL
    // order.
    void folderTreeYieldsEverySupportedFile()
    {
        const QString root = m_dir.filePath(QStringLiteral("tree"));
        makeFile(QStringLiteral("tree/b/deep/deeper/x.ogg"));
        makeFile(QStringLiteral("tree/a/Song.Flac"));
        makeFile(QStringLiteral("tree/a/readme.txt"));
        makeFile(QStringLiteral("tree/a/cover.JPG"));
        makeFile(QStringLiteral("tree/top.WMA"));
        makeFile(QStringLiteral("tree/.hidden.m4a"));
        makeFile(QStringLiteral("tree/b/1.aif"));
        const QString single = makeFile(QStringLiteral("loose/extra.ape"));

        TTableView view;
        view.setAcceptDrops(true);
        QSignalSpy dropped(&view, &TTableView::dropChanged);
        QMimeData mime;
        QVERIFY(enter(view, urls({root + QStringLiteral("/"), single}), mime));
        drop(view, mime);
        QCOMPARE(dropped.count(), 1);
        const QStringList expected{root + "/.hidden.m4a",         root + "/top.WMA",
                                   root + "/a/Song.Flac",         root + "/b/1.aif",
                                   root + "/b/deep/deeper/x.ogg", single};
        QCOMPARE(dropped.at(0).at(0).toStringList(), expected);
    }

    // The view picks CopyAction whatever set of actions the source offers. When copy is not
    // offered, as with move only, the drag is refused and the source file stays in place.
    void dropIsACopyWhateverTheSourceProposes()
    {
        TTableView view;
        view.setAcceptDrops(true);
        const QString mp3 = makeFile(QStringLiteral("copy/keep.mp3"));
        QMimeData mime;
        Qt::DropAction chosen = Qt::IgnoreAction;
        QVERIFY(enter(view, urls({mp3}), mime, Qt::CopyAction | Qt::MoveAction, &chosen));
        QCOMPARE(chosen, Qt::CopyAction);

        QMimeData moveOnly;
        QVERIFY(!enter(view, urls({mp3}), moveOnly, Qt::MoveAction));
        QVERIFY(QFile::exists(mp3));
    }

    // After a successful file drop, a text-only drag must clear the stored list. Its drop
    // therefore emits nothing and does not deliver the earlier files again.
    void dragWithoutFilesForgetsEarlierFiles()
    {
        TTableView view;
        view.setAcceptDrops(true);
        QSignalSpy dropped(&view, &TTableView::dropChanged);
        const QString mp3 = makeFile(QStringLiteral("stale/one.mp3"));
        QMimeData files;
        QVERIFY(enter(view, urls({mp3}), files));
        drop(view, files);
        QCOMPARE(dropped.count(), 1);

        QMimeData text;
        text.setText(QStringLiteral("just words"));
        // Sent by hand because the enter helper always sets URLs.
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
        drop(view, text);
        QCOMPARE(dropped.count(), 1);
        QVERIFY(view.dropFileList().isEmpty());
    }

    // hovered is emitted only when the hovered row changes. Three moves within row 4 add one
    // signal, and moving below the last row reports -1 once. The view passes the row on to its
    // delegate, so both report the same value.
    void hoverTracksRows()
    {
        QStandardItemModel model(5, 3);
        for (int r = 0; r < 5; ++r)
            model.setItem(r, 1, new QStandardItem(QStringLiteral("row %1").arg(r)));
        TTableView view;
        view.setModel(&model);
        view.resize(400, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *delegate = qobject_cast<TTableViewItemDelegate *>(view.itemDelegate());
        QSignalSpy hovered(&view, &TTableView::hovered);

        // A move with no buttons pressed, in viewport coordinates, sent to the viewport where the
        // view handles mouse events.
        const auto moveTo = [&view](int y) {
            QMouseEvent move(QEvent::MouseMove, QPointF(50, y), view.viewport()->mapToGlobal(QPoint(50, y)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view.viewport(), &move);
        };
        // The y of a row's vertical middle in viewport coordinates.
        const auto rowMiddle = [&view](int row) { return view.rowViewportPosition(row) + view.rowHeight(row) / 2; };

        moveTo(rowMiddle(3));
        QCOMPARE(hovered.count(), 1);
        QCOMPARE(hovered.last().at(0).toInt(), 3);
        moveTo(rowMiddle(4));
        moveTo(rowMiddle(4) + 2);
        // The first pixel line of row 4 still counts as row 4.
        moveTo(view.rowViewportPosition(4) + 1);
        QCOMPARE(hovered.count(), 2);
        QCOMPARE(hovered.last().at(0).toInt(), 4);
        QCOMPARE(delegate->hoveredRow(), 4);

        const int below = view.rowViewportPosition(4) + view.rowHeight(4) + 20;
        moveTo(below);
        // A second move below the rows stays at -1 and must not emit again.
        moveTo(below + 30);
        QCOMPARE(hovered.count(), 3);
        QCOMPARE(hovered.last().at(0).toInt(), -1);
        QCOMPARE(view.hoveredRow(), -1);
        QCOMPARE(delegate->hoveredRow(), -1);
    }

    // With the mouse over column 0 of row 1, column 2 of that row must also paint the hover
    // background #F9F9F9 from the view's style sheet, while row 0 stays unhovered.
    void hoveredRowPaintsWholeRow()
    {
        QStandardItemModel model(4, 3);
        TTableView view;
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QMouseEvent move(QEvent::MouseMove, QPointF(20, view.rowViewportPosition(1) + 10), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &move);

        // grab renders the viewport off screen, so painting is checked without a screen capture.
        const QImage shot = view.viewport()->grab().toImage();
        // A cell of the hovered row far from the mouse, and the same column one row up.
        const int x = view.columnViewportPosition(2) + 10;
        QCOMPARE(shot.pixelColor(x, view.rowViewportPosition(1) + 10), QColor(QStringLiteral("#F9F9F9")));
        QVERIFY(shot.pixelColor(x, view.rowViewportPosition(0) + 10) != QColor(QStringLiteral("#F9F9F9")));
    }
};

QTEST_MAIN(TestTTableView)
#include "tst_ttableview.moc"
