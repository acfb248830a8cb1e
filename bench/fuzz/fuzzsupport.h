#pragma once

#include <QByteArray>
#include <QString>

// What the fuzz targets share: the suffix they test (from SONNARY_FUZZ_SUFFIX), a private
// scratch folder, and writing an input there.
namespace fuzzsupport {

// Sets up Qt, the scratch folder and the limits; call from LLVMFuzzerInitialize.
void initialize();

// The suffix under test, e.g. "mp3".
QString suffix();

// The scratch folder, removed at exit.
QString scratch();

// Writes bytes to scratch()/input.<suffix> and returns the path.
QString writeInput(const unsigned char *data, size_t size);

// Stops the process with a message libFuzzer reports as a crash.
[[noreturn]] void fail(const char *what, const QString &detail = QString());

} // namespace fuzzsupport
