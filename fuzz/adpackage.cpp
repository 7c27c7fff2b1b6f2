// Fuzz target of promoted-apps packages: any bytes unpack as a zip archive into a staging folder,
// without a crash, without a write outside that folder and without a symbolic link in it (see
// AdPackageRoundTrip.h).
#include "AdPackageRoundTrip.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QString> failure = adPackageFailure(bytes)) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        std::abort();
    }
    return 0;
}
