// Applies a recovery journal to an outline, as local changes that the outline reports (so that they
// are marked modified, journaled again and saved by the next whole-file save).
//
// The journal's generations are matched with the file the outline was read from: from the last
// generation whose Begin names that very file (its stamp, or the stamp a save noted just before
// its file took its place) on, every change applies exactly. When none names it (another computer
// has replaced the file since, or the note of a save did not reach the disk), each generation that the outline already holds is
// skipped, and the others are applied where they can be: changed values on rows that still exist
// (only the values the journal changed, so the other computer's other values stay), added rows
// where their parent exists (else at the end of the top level), moves where their parent exists,
// deletions (of the rows that went with the deleted one: a row moved below it since stays). A
// row edited here that is gone is kept, as a merge keeps an edited row the other side deleted: it
// comes back at the end of the top level with what the journal holds of it (its changed values,
// the start of its title), logged by its ID. A typed change of a long text applies only to the
// text it was taken from.
#pragma once

#include "KSJournalRecord.h"

#include "model/tree/KSTreeItem.h"

#include <optional>

class KSTreeItem;

namespace KSJournalReplay {

struct Outcome
{
    int operations = 0;     // applied
    int skipped = 0;        // that could not be applied
    int generationsHeld = 0;  // skipped because the outline held them
    bool exact = false;     // a Begin named the file
};

// The document's values go to `document` (when given); the rows to `root`, the outline's root row.
Outcome replay(KSTreeItem *document, KSTreeItem &root, const QList<KSJournalRecord> &records,
               const std::optional<KSFileStamp> &fileStamp);

// Every row the journal holds, put into `root` (an outline of its own, for a journal whose document
// is gone): rows whose parent is missing go to the top level.
Outcome recover(KSTreeItem &root, const QList<KSJournalRecord> &records);

// Whether the journal records any change of a row or of the document.
bool recordsChanges(const QList<KSJournalRecord> &records);
// The title the journal's last Begin names.
QString titleOf(const QList<KSJournalRecord> &records);

}  // namespace KSJournalReplay
