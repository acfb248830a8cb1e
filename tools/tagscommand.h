#pragma once

#include <QStringList>

#include <memory>

// The sonnary-tags command line: "read" prints every field of each file as one JSON object
// per line, "write" sets fields through the tag layer and saves each file. Runs on the files
// it is given and on no other.
class TagsCommand
{
public:
    // Exit statuses.
    enum Status { Ok = 0, FileFailed = 1, UsageError = 2 };

    TagsCommand();
    ~TagsCommand();

    // arguments without the program name. Writes results to standard output, one line per
    // failed file and usage errors to standard error.
    int run(const QStringList &arguments);

    static QString helpText();

private:
    class TagsCommandImpl;
    std::unique_ptr<TagsCommandImpl> d;
};
