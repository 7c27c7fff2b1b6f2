// Steps 1 to 8 of a pass, which compare the local documents with the notes of the account and
// change both sides: documents, notebook, notes, deletions, new notes, new documents, the
// registry, changes. Each answers true when its work is done, or sends off one request or hop and
// answers false (see continueSync).
//
// Until the exchange of note content is in place, every step finds its work done, so a pass
// checks the account and keeps its update count, and changes nothing on either side.

#include "KSEvernoteService.h"

bool KSEvernoteService::getDocsInfo()
{
    return true;
}

bool KSEvernoteService::getNotebook()
{
    return true;
}

bool KSEvernoteService::getNotes()
{
    return true;
}

bool KSEvernoteService::removeNotesFromEvernote()
{
    return true;
}

bool KSEvernoteService::addNotesToEvernote()
{
    return true;
}

bool KSEvernoteService::addDocsFromEvernote()
{
    return true;
}

bool KSEvernoteService::updateListOfSyncedItems()
{
    return true;
}

bool KSEvernoteService::syncChanges()
{
    return true;
}
