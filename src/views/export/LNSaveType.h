// The file types of the export command and their file extensions.
#pragma once

#include <QString>

#include <cstdint>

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
    static QString fileExtentionByType(std::int32_t type);
};
