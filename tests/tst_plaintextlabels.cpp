#include "testsupport.h"
#include "ui/appupdatedialog.h"
#include "ui/batchprogress.h"
#include "widgets/tmessagebox.h"
#include "widgets/ttextlabel.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// File names, tag values and the update service's answers reach labels and text views. Fed
// markup with a picture on a local file, each shows the text as it is and opens no file.

namespace {

// A FIFO that notices being opened for reading: a thread keeps trying to open its writing end
// without waiting, which succeeds only while a reader holds it, and lets the reader go at once
// (it reads an empty file) instead of leaving it blocked, as such a picture once did to the
// whole window.
class FifoWatch
{
public:
    explicit FifoWatch(const QString &fifoPath) : path(QFile::encodeName(fifoPath))
    {
        ready = ::mkfifo(this->path.constData(), 0600) == 0;
        watcher = std::thread([this] {
            while (!stop) {
                const int fd = ::open(this->path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    ~FifoWatch()
    {
        stop = true;
        watcher.join();
    }

    bool ready = false;
    std::atomic_bool opened{false};

private:
    QByteArray path;
    std::atomic_bool stop{false};
    std::thread watcher;
};

// Shows the markup somewhere; returns the top-level widget to paint.
using Show = std::function<QWidget *(const QString &markup)>;

} // namespace

Q_DECLARE_METATYPE(Show)

class TestPlainTextLabels : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_keep;
    BatchProgress m_progress;

private slots:
    void initTestCase()
    {
        testsupport::initTestEnvironment();
        QVERIFY(m_dir.isValid());
    }

    void cleanup()
    {
        m_keep.reset();
        if (m_progress.box())
            delete m_progress.box();
    }

    void markupIsShownAsText_data()
    {
        QTest::addColumn<Show>("show");
        QTest::addColumn<bool>("plain");

        // The probe itself: a label that takes markup does open the picture's file.
        QTest::newRow("rich QLabel (control)") << Show([this](const QString &markup) {
            auto *label = new QLabel;
            label->setTextFormat(Qt::RichText);
            label->setText(markup);
            m_keep.reset(label);
            return label;
        }) << false;
        QTest::newRow("text label") << Show([this](const QString &markup) {
            m_keep.reset(new TTextLabel(markup));
            return m_keep.get();
        }) << true;
        QTest::newRow("text label, text set later") << Show([this](const QString &markup) {
            auto *label = new TTextLabel;
            label->setText(markup);
            m_keep.reset(label);
            return label;
        }) << true;
        QTest::newRow("progress box, file name") << Show([this](const QString &markup) {
            m_progress.reset(3);
            m_progress.openBox(QStringLiteral("Adding Files..."), QStringLiteral("Cancel"), {});
            m_progress.count(markup);
            return m_progress.box();
        }) << true;
        QTest::newRow("warning box, message and title") << Show([this](const QString &markup) {
            auto *box = new TMessageBox(TMessageBox::Warning);
            box->setTitle(markup);
            box->setMessage(markup);
            m_keep.reset(box);
            return box;
        }) << true;
        QTest::newRow("update dialog, every field") << Show([this](const QString &markup) {
            auto *dialog = new AppUpdateDialog;
            dialog->updateContent({{QStringLiteral("Check Reult"), QStringLiteral("available")},
                                   {QStringLiteral("Version"), markup},
                                   {QStringLiteral("Size"), markup},
                                   {QStringLiteral("Release Date"), markup},
                                   {QStringLiteral("What's New"), markup}});
            m_keep.reset(dialog);
            return dialog;
        }) << true;
    }

    void markupIsShownAsText()
    {
        QFETCH(Show, show);
        QFETCH(bool, plain);
        const QString fifo = m_dir.filePath(
            QStringLiteral("picture%1").arg(QString::fromUtf8(QTest::currentDataTag())).remove(QLatin1Char(' ')));
        FifoWatch watch(fifo);
        QVERIFY(watch.ready);
        const QString markup = QStringLiteral("<b>x.mp3</b><img src=\"%1\">").arg(QUrl::fromLocalFile(fifo).toString());

        QWidget *top = show(markup);
        QVERIFY(top);
        top->show();
        top->grab();
        QCoreApplication::processEvents();
        // Give the watcher time to see a reader that came and went.
        QTest::qWait(50);
        QCOMPARE(bool(watch.opened), !plain);
        if (!plain)
            return;

        int shown = 0;
        const auto labels = top->findChildren<QLabel *>() << qobject_cast<QLabel *>(top);
        for (QLabel *label : labels) {
            if (label && label->text().contains(QLatin1String("x.mp3"))) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                // Whole, or cut where a one-line field ends.
                QVERIFY2(label->text().contains(markup.left(40)), qPrintable(label->text()));
                ++shown;
            }
        }
        const auto views = top->findChildren<QTextBrowser *>();
        for (QTextBrowser *view : views) {
            if (view->toPlainText().contains(QLatin1String("x.mp3"))) {
                QCOMPARE(view->toPlainText(), markup);
                ++shown;
            }
        }
        QVERIFY(shown > 0);
    }
};

QTEST_MAIN(TestPlainTextLabels)
#include "tst_plaintextlabels.moc"
