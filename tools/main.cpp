#include "services/appidentity.h"
#include "tagscommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program's identity, so that the tag-writing preferences are its own.
    AppIdentity::apply();
    TagsCommand command;
    return command.run(QCoreApplication::arguments().mid(1));
}
