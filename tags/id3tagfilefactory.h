#pragma once

#include "tags/tagtypes.h"

#include <QMap>

#include <memory>

namespace kst {

class ID3TagAbstractFileRef;

// Creates the per-format handlers of the currently open file and keeps them: one handler per
// kind, reused for every extended field until the factory is dropped.
class ID3TagFileFactory
{
public:
    ID3TagFileFactory();
    ~ID3TagFileFactory();

    ID3TagFileFactory(const ID3TagFileFactory &) = delete;
    ID3TagFileFactory &operator=(const ID3TagFileFactory &) = delete;

    // The cached handler for type, built on first request; null for values outside 0 to 7.
    ID3TagAbstractFileRef *create(TagFileType type, void *fileRef);

    // The handler kind that serves a file extension (upper case, without dot), or -1.
    static int typeForSuffix(const QString &upperSuffix);

private:
    std::unique_ptr<QMap<TagFileType, ID3TagAbstractFileRef *>> files;
};

} // namespace kst
