// One edition of the program that documents can be transferred from: how the desktop knows it
// (its application identifier) and the URL scheme it answers on.
#pragma once

#include <QString>

struct KSExportAppStructure
{
    QString bundleIdentifier;
    QString urlScheme;

    static KSExportAppStructure appStructure(const QString &bundleIdentifier,
                                                                      const QString &urlScheme)
    {
        return {bundleIdentifier, urlScheme};
    }
    // Whether that edition is installed for this user.
    bool canOpen() const;
};
