// Renders the editing screen with a few tagged files listed, one of them edited, to a PNG:
//
//   screenshot_editing OUTPUT.png
//
// Runs the real home view (which reads the files) and tag edit view. Works offscreen or on
// any display; scripts/screenshot-editing.sh builds and runs it. Everything it writes, apart
// from the picture, lives in a temporary folder.

#include "corpus.h"
#include "model/id3tagmanager.h"
#include "ui/homeview.h"
#include "ui/tageditview.h"
#include "uibenchsetup.h"
#include "widgets/tmixedit.h"
#include "widgets/ttableview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/sonnary-screenshot-XXXXXX"));
    uibenchsetup::isolate(work.path());
    QApplication app(argc, argv);
    uibenchsetup::identify(QStringLiteral("Sonnary Screenshot"));
    uibenchsetup::silenceAnalytics();
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot_editing OUTPUT.png\n");
        return 1;
    }
    const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    const corpus::Collection collection = corpus::make(work.path() + QStringLiteral("/Music"), 8);
    HomeView home;
    TagEditView edit;
    edit.resize(1100, 700);
    edit.show();
    bool listed = false;
    QObject::connect(&home, &HomeView::musicFilesAddFinished, &edit, [&](const QList<ID3TagItem> &items) {
        edit.addMusicFiles(items, 0);
        listed = true;
    });
    home.openMusicFiles(collection.paths);
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    while (!listed)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Let the progress box close, then show a file with a cover and an unsaved edit.
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
    auto *table = edit.findChild<TTableView *>();
    table->selectRow(2);
    const auto editors = edit.findChildren<TMixEdit *>();
    for (TMixEdit *editor : editors) {
        if (editor->name() == QLatin1String("Title"))
            editor->setText(QStringLiteral("Track Title 2 (edited)"));
    }
    QApplication::processEvents();
    ID3TagManager::instance()->waitForIdle();

    QDir().mkpath(QFileInfo(output).absolutePath());
    if (!edit.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", output.toLocal8Bit().constData());
        return 2;
    }
    std::printf("%s\n", output.toLocal8Bit().constData());
    return 0;
}
