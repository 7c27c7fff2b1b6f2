// Fuzz target of the news feed's replies: any bytes go through parsing, merging, the stored form
// and its property list (see NewsRoundTrip.h), without a crash and without a stored form that
// cannot be written or does not come back.
#include "NewsRoundTrip.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The list model keeps dates in the user defaults: they go to a folder of this run's own.
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<QString> failure = newsRoundTripFailure(bytes)) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        std::abort();
    }
    return 0;
}
