#include "tools/tagscommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program's identity, so that the tag-writing preferences are its own.
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrane Technology Limited."));
    QCoreApplication::setApplicationName(QStringLiteral("Sonnary for Mac"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    TagsCommand command;
    return command.run(QCoreApplication::arguments().mid(1));
}
