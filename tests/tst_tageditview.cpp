#include "batchtesthelpers.h"
#include "httptestserver.h"
#include "model/id3tagmanager.h"
#include "services/businessmanager.h"
#include "tags/id3tagfileref.h"
#include "testsupport.h"
#include "ui/tageditview.h"
#include "ui/tagfilearea.h"
#include "ui/tagfileareaproxymodel.h"
#include "ui/tagfileareatoolbar.h"
#include "ui/tagworkarea.h"
#include "widgets/tmixedit.h"
#include "widgets/tpushbutton.h"
#include "widgets/ttableview.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Model = TagFileAreaProxyModel;

ID3TagManager *manager()
{
    return ID3TagManager::instance();
}

QString titleOnDisk(const QString &path)
{
    kst::ID3TagFileRef ref(path);
    return ref.isOpen() ? ref.title() : QStringLiteral("<unreadable>");
}

} // namespace

class TestTagEditView : public QObject
{
    Q_OBJECT

private:
    HttpTestServer m_collect;
    std::unique_ptr<QTemporaryDir> m_dir;
    TagEditView *m_view = nullptr;

    TagFileArea *fileArea() const { return m_view->findChild<TagFileArea *>(); }
    TagWorkArea *workArea() const { return m_view->findChild<TagWorkArea *>(); }
    TTableView *table() const { return fileArea()->findChild<TTableView *>(); }
    Model *model() const { return qobject_cast<Model *>(table()->model()); }
    TagFileAreaToolbar *toolbar() const { return fileArea()->findChild<TagFileAreaToolbar *>(); }

    QLineEdit *titleEdit() const
    {
        for (TMixEdit *edit : workArea()->findChildren<TMixEdit *>()) {
            if (edit->name() == QLatin1String("Title"))
                return edit->findChild<QLineEdit *>();
        }
        return nullptr;
    }

    TPushButton *formButton(const QString &text) const
    {
        for (TPushButton *button : workArea()->findChildren<TPushButton *>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    int statusOf(const QString &path) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->filePathAt(row) == path)
                return model()->index(row, Model::StatusColumn).data(Qt::DecorationRole).toInt();
        }
        return -100;
    }

    QString titleCellOf(const QString &path) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->filePathAt(row) == path)
                return model()->index(row, Model::TitleColumn).data().toString();
        }
        return QStringLiteral("<no row>");
    }

    // Reads real copies of the fixtures into the tag manager and lists them as the home view
    // hands them over.
    QStringList listCopies(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << testsupport::copyFixture("sample.mp3", m_dir->path(), QStringLiteral("%1.mp3").arg(i));
        QSignalSpy read(manager(), &ID3TagManager::readFinished);
        manager()->open(paths);
        if (!batchtest::waitForCount(read, count))
            return {};
        manager()->waitForIdle();
        m_view->addMusicFiles(*manager()->displayedDataModel(), 0);
        return paths;
    }

    void selectRow(int row) { table()->selectRow(row); }

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        ID3TagItem::registerMetaType();
        QVERIFY(m_collect.listen());
        QVERIFY(BusinessManager::instance()->setAnalyticsBaseUrl(m_collect.baseUrl()));
        // A real-looking property: with the placeholder nothing would be sent.
        BusinessManager::instance()->setAnalyticsTrackingId(QStringLiteral("UA-123456789-1"));
        BusinessManager::instance()->setAnalyticsSendInterval(5);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_view = new TagEditView;
        m_view->resize(1100, 700);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }

    void cleanup()
    {
        manager()->waitForIdle();
        QTest::qWait(20);
        delete m_view;
        m_view = nullptr;
        batchtest::clearLists();
        m_dir.reset();
    }

    void twoSides()
    {
        auto *layout = qobject_cast<QHBoxLayout *>(m_view->layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->itemAt(0)->widget(), fileArea());
        QCOMPARE(layout->itemAt(2)->widget(), workArea());
        QCOMPARE(layout->stretch(0), 100);
        QCOMPARE(layout->stretch(2), 67);
        QWidget *divider = layout->itemAt(1)->widget();
        QCOMPARE(divider->width(), 1);
        QCOMPARE(divider->palette().color(QPalette::Window), QColor(215, 215, 215));
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->spacing(), 0);
    }

    void selectionDrivesTheForm()
    {
        const QStringList paths = listCopies(3);
        QCOMPARE(paths.size(), 3);
        // The last added file is current, and the form shows it.
        QCOMPARE(workArea()->currentFilePath(), paths.last());
        selectRow(0);
        QCOMPARE(workArea()->currentFilePath(), paths.first());
        QCOMPARE(statusOf(paths.first()), int(ID3TagItem::NoState));
    }

    void statusFollowsEditSaveAndUndo()
    {
        const QStringList paths = listCopies(2);
        selectRow(0);
        const QString path = paths.first();

        QTest::keyClicks(titleEdit(), QStringLiteral("New"));
        QCOMPARE(statusOf(path), int(ID3TagItem::Unsaved));
        QCOMPARE(titleCellOf(path), QStringLiteral("New"));
        QCOMPARE(statusOf(paths.last()), int(ID3TagItem::NoState));

        QSignalSpy finished(m_view, &TagEditView::saveAllFinished);
        formButton(QStringLiteral("Save"))->click();
        QVERIFY(batchtest::waitForCount(finished, 1));
        QCOMPARE(statusOf(path), int(ID3TagItem::Saved));
        QCOMPARE(titleOnDisk(path), QStringLiteral("New"));

        QTest::keyClicks(titleEdit(), QStringLiteral("er"));
        QCOMPARE(statusOf(path), int(ID3TagItem::Unsaved));
        QCOMPARE(titleCellOf(path), QStringLiteral("Newer"));
        formButton(QStringLiteral("Undo"))->click();
        QCOMPARE(statusOf(path), int(ID3TagItem::Saved));
        QCOMPARE(titleCellOf(path), QStringLiteral("New"));
        QCOMPARE(titleEdit()->text(), QStringLiteral("New"));
        QCOMPARE(titleOnDisk(path), QStringLiteral("New"));
    }

    void listCommandsReachTheForm()
    {
        const QStringList paths = listCopies(2);
        for (int row = 0; row < 2; ++row) {
            selectRow(row);
            QTest::keyClicks(titleEdit(), QStringLiteral("T%1").arg(row));
        }

        // "Clear All Tags" answered "No" changes nothing.
        auto no = batchtest::answerNextBox(1);
        emit toolbar()->requested(QStringLiteral("ClearAllTags"));
        QCOMPARE(no->answered, 1);
        QCOMPARE(no->message, QStringLiteral("Are you sure you to clear the tags of all songs?"));
        QCOMPARE(titleCellOf(paths.at(0)), QStringLiteral("T0"));
        QCOMPARE(titleCellOf(paths.at(1)), QStringLiteral("T1"));

        QSignalSpy finished(m_view, &TagEditView::saveAllFinished);
        emit toolbar()->requested(QStringLiteral("SaveAll"));
        QVERIFY(batchtest::waitForCount(finished, 1));
        QCOMPARE(titleOnDisk(paths.at(0)), QStringLiteral("T0"));
        QCOMPARE(titleOnDisk(paths.at(1)), QStringLiteral("T1"));
        QCOMPARE(statusOf(paths.at(0)), int(ID3TagItem::Saved));
        QCOMPARE(statusOf(paths.at(1)), int(ID3TagItem::Saved));

        selectRow(1);
        QTest::keyClicks(titleEdit(), QStringLiteral("x"));
        auto yes = batchtest::answerNextBox(2);
        emit toolbar()->requested(QStringLiteral("UndoAll"));
        QCOMPARE(yes->answered, 1);
        QCOMPARE(titleCellOf(paths.at(1)), QStringLiteral("T1"));
        QCOMPARE(titleEdit()->text(), QStringLiteral("T1"));
    }

    void saveAllThroughTheView()
    {
        const QStringList paths = listCopies(2);
        selectRow(1);
        QTest::keyClicks(titleEdit(), QStringLiteral("Both"));
        QSignalSpy finished(m_view, &TagEditView::saveAllFinished);
        m_view->saveAll();
        QVERIFY(batchtest::waitForCount(finished, 1));
        QCOMPARE(titleOnDisk(paths.at(1)), QStringLiteral("Both"));
        QVERIFY(titleOnDisk(paths.at(0)).isEmpty());
    }

    void emptyListEmptiesTheForm()
    {
        const QStringList paths = listCopies(3);
        table()->selectAll();
        auto yes = batchtest::answerNextBox(2);
        QTest::keyClick(table(), Qt::Key_Delete);
        QCOMPARE(yes->answered, 1);
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(workArea()->currentFilePath().isEmpty());
        QVERIFY(titleEdit()->text().isEmpty());
        // The page stays; the files are untouched on disk.
        QVERIFY(m_view->isVisible());
        for (const QString &path : paths)
            QVERIFY(QFile::exists(path));
    }

    void dropsAreRelayed()
    {
        QSignalSpy dropped(m_view, &TagEditView::dropChanged);
        emit table()->dropChanged({m_dir->path() + "/x.flac", m_dir->path() + "/notes.txt"});
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().first().toStringList(), QStringList{m_dir->path() + "/x.flac"});
    }

    void addModesReachTheList()
    {
        const QList<ID3TagItem> items = {batchtest::item("/m/a.mp3"), batchtest::item("/m/b.mp3")};
        for (const ID3TagItem &item : items)
            manager()->appendItem(item);
        m_view->addMusicFiles(items, 1);
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(workArea()->currentFilePath(), QStringLiteral("/m/a.mp3"));
    }
};

QTEST_MAIN(TestTagEditView)
#include "tst_tageditview.moc"
