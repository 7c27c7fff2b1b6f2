#include "KSSyncLimits.h"

#include "services/KSServiceSettings.h"

qint64 KSSyncLimits::maxDocumentBytes()
{
    bool ok = false;
    const qint64 bytes = KSServiceSettings::value(kMaxDocumentBytesKey).toLongLong(&ok);
    return ok && bytes > 0 ? bytes : kDefaultMaxDocumentBytes;
}
