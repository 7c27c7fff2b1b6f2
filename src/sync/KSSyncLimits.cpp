/*
 * Decides how large a synced document may be and words that limit for the user and the log. The
 * cap is read from the settings at each call, so a changed setting takes effect at once.
 */
#include "KSSyncLimits.h"

#include "foundation/system/KSLogRepeats.h"
#include "services/KSServiceSettings.h"

#include <QCoreApplication>
#include <QLocale>

qint64 KSSyncLimits::maxDocumentBytes()
{
    bool ok = false;
    const qint64 bytes = KSServiceSettings::value(kMaxDocumentBytesKey).toLongLong(&ok);
    // An unset, unreadable, zero or negative setting falls back to the default.
    return ok && bytes > 0 ? bytes : kDefaultMaxDocumentBytes;
}

QString KSSyncLimits::capText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

QString KSSyncLimits::sizeText(qint64 bytes, const QLocale &locale)
{
    int precision = 0;
    if (bytes >= 1024) {
        double value = double(bytes);
        while (value >= 1024)
            value /= 1024;
        // From 99.95 on, one decimal would round up to 100.0, so none is shown. 1 GiB divides down
        // to 1.0 and keeps its decimal; 256 MiB stops at 256 and has none.
        precision = value < 99.95 ? 1 : 0;
    }
    return locale.formattedDataSize(bytes, precision, QLocale::DataSizeTraditionalFormat);
}

QString KSSyncLimits::tooLargeText(const QString &title, qint64 bytes)
{
    return QCoreApplication::translate("KSSyncLimits", "%1 is too large to sync (%2; the limit is %3)")
        .arg(title, sizeText(bytes), sizeText(maxDocumentBytes()));
}

void KSSyncLimits::logLeftOut(const QString &name)
{
    // Every pass meets the file again: the line comes once, and again when the cap changes.
    static auto *repeats = new KSLogRepeats;  // never destroyed: the sync thread logs while the process ends
    // The C locale keeps the log text independent of the user's language.
    const QString cap = QLocale::c().formattedDataSize(maxDocumentBytes(), 0, QLocale::DataSizeTraditionalFormat);
    repeats->log(name, QStringLiteral("ERROR::File too large for a document (more than %1), left out of the sync: %2")
                           .arg(cap, name));
}
