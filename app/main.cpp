#include "app/utils.h"
#include "app/vlog.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrane Technology Limited."));
    QApplication::setApplicationName(QStringLiteral("Sonnary for Mac"));
    QApplication::setApplicationVersion(QStringLiteral("2.0.0"));

    vlog::initLogger();

    QFont font = QApplication::font();
    font.setFamily(QStringLiteral("Helvetica Neue"));
    font.setPointSize(12);
    QApplication::setFont(font);

    QFile sheet(QStringLiteral(":/resources/qss/appstyle.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()).arg(25));

    QLabel window(QObject::tr("Sonnary"));
    window.setObjectName(QStringLiteral("MainWindow"));
    window.resize(988, 598);
    window.show();
    vlog::info(QStringLiteral("Sonnary started"));
    return app.exec();
}
