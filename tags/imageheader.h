#pragma once

#include <QByteArray>
#include <QSize>

namespace kst {

// The width and height a picture's header states, read from the first bytes of the encoded
// picture without decoding it: a cover's size costs microseconds instead of the decode's
// milliseconds. PNG, JPEG, GIF and BMP are read here; any other kind is asked of Qt's image
// readers, which read their headers only.
class ImageHeader
{
public:
    // Invalid when the bytes hold no picture header this can read, or one that states an empty
    // picture. A header only: the picture behind it may still be damaged.
    static QSize sizeOf(const QByteArray &bytes);

    // Whether the bytes start like a picture kind read here (the signature alone).
    static bool isKnownKind(const QByteArray &bytes);
};

} // namespace kst
