// What belongs to this computer only, kept in the user defaults: the document open last, the
// design style and two switches. Every setter writes through at once.
#pragma once

#include "foundation/design/KSDesignStyle.h"

#include <QString>
#include <QVariant>

class DMSettingsForDevice
{
public:
    static void setOpenedDocumentID(const QString &documentID); // a null ID removes the entry
    static QString openedDocumentID();

    // Stores the style and restyles the registered views.
    static void setDesignStyle(KSDesignStyle style);
    static KSDesignStyle designStyle();
    static void applyDesignStyle();

    static void setAutocompletion(bool enabled);
    static bool autocompletion();
    static void setPushesEnabled(bool enabled);
    static bool pushesEnabled();

    static void setCustomValueForKey(const QVariant &value, const QString &key);
    // The stored value; when there is none the default is stored first and answered.
    static QVariant customValue(const QString &key, const QVariant &defaultValue);

    DMSettingsForDevice() = delete;
};
