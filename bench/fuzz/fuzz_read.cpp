// Reads arbitrary bytes under one suffix the way the read worker does: every common and
// extended field, the raw cover and its decoded picture. Nothing may crash, hang or leak.
#include "fuzzsupport.h"
#include "model/id3tagitemreader.h"
#include "tags/id3tagfileref.h"
#include "tags/picturerules.h"
#include "tags/preferences.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzsupport::writeInput(data, size);
    // Both FLAC modes, chosen by the input so that a crash reproduces.
    kst::Preferences::getSingleton()->flacTag = int(size & 1);
    // Like the read worker: one reference for the whole run.
    static kst::ID3TagFileRef ref;
    ID3TagItem item;
    ID3TagItemReader::read(ref, path, item, [](ID3TagItem &, const QByteArray &cover) {
        kst::PictureRules::decode(cover);
    });
    ref.cover();
    ref.close();
    return 0;
}
