// Writes the documents and folders that the user drags out of the folder tree as real files, so
// that the drag can offer them to other programs: a document as "<title>.lnd", a folder as a
// sub-folder holding its own. They go into "PasteboardStorage" inside the program's private
// temporary folder, and stay there until the next drag starts, which empties the folder first.
//
// The folder is the user's own (mode 0700). A path that is a symbolic link, not a folder, or not
// owned by the user is refused ("ERROR::Create folder failed") and the drag offers no files; that
// is checked again before every use, and emptying the folder never follows a link. Main thread.
#pragma once

#include <QStringList>

#include <optional>

class LNFilesPasteboardStorageDataSource;

class LNFilesPasteboardStorage
{
public:
    LNFilesPasteboardStorage();

    // Not owned; whoever sets it clears it before going away.
    LNFilesPasteboardStorageDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(LNFilesPasteboardStorageDataSource *dataSource) { m_dataSource = dataSource; }

    static QString storagePath();
    // The top-most IDs of the current drag; none between drags.
    const std::optional<QStringList> &rootSelectedItems() const { return m_rootSelectedItems; }

    // Empties the folder, then writes the dragged documents and folders (none: the selection's).
    void setFilesIDS(const std::optional<QStringList> &ids);
    // The entries directly inside the folder, as the file system lists them.
    QStringList filePathsArray() const;
    // Removes everything inside the folder, one entry at a time, and forgets the drag's IDs.
    void resetPastBoard();
    // Forgets the drag's IDs; what was written stays until the next drag.
    void clearRootItemsList() { m_rootSelectedItems.reset(); }

private:
    LNFilesPasteboardStorageDataSource *m_dataSource = nullptr; // Not owned.
    std::optional<QStringList> m_rootSelectedItems;
};
