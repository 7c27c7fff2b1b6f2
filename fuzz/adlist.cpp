// Fuzz target of the promoted-apps list file: any bytes read through the property-list reader
// configure a list of apps only, whose icons stay in their folder (see AdPackageRoundTrip.h).
#include "AdPackageRoundTrip.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The caches folder that icon paths start from goes to a folder of this run's own.
    static QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QString> failure = adListFailure(bytes)) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        std::abort();
    }
    return 0;
}
