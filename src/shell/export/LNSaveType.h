// The file types of the export command and their file extensions.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

enum LNSaveType : std::int32_t {
    LNSaveTypePDF = 0,
    LNSaveTypeOPML = 1,
    LNSaveTypeDocument = 2,  // a copy of the document's own file
    LNSaveTypeHTML = 3,
    LNSaveTypeUserSelected = 4,  // the export command: the user picks the type in the save panel
};

class LNSaveManager
{
public:
    // "pdf", "opml", "lnd" and "html" for the four file types; "unknown" for any other value.
    static QString fileExtensionByType(std::int32_t type);

    // The type whose extension ends the file name, in any case ("Plan.PDF" is a PDF); none for
    // any other name.
    static std::optional<LNSaveType> saveTypeByFileExtension(const QString &fileName);
    // The name as it is when it ends with one of the four extensions, else with the chosen
    // type's appended ("Plan 2.0" becomes "Plan 2.0.pdf", not "Plan 2.pdf").
    static QString fileNameWithExtension(const QString &fileName, LNSaveType chosen);
};
