#include "KSSyncLimits.h"

#include "foundation/system/KSLogRepeats.h"
#include "services/KSServiceSettings.h"

#include <QLocale>

qint64 KSSyncLimits::maxDocumentBytes()
{
    bool ok = false;
    const qint64 bytes = KSServiceSettings::value(kMaxDocumentBytesKey).toLongLong(&ok);
    return ok && bytes > 0 ? bytes : kDefaultMaxDocumentBytes;
}

QString KSSyncLimits::capText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

void KSSyncLimits::logLeftOut(const QString &name)
{
    // Every pass meets the file again: the line comes once, and again when the cap changes.
    static auto *repeats = new KSLogRepeats;  // never destroyed: the sync thread logs while the process ends
    const QString cap = QLocale::c().formattedDataSize(maxDocumentBytes(), 0, QLocale::DataSizeTraditionalFormat);
    repeats->log(name, QStringLiteral("ERROR::File too large for a document (more than %1), left out of the sync: %2")
                           .arg(cap, name));
}
