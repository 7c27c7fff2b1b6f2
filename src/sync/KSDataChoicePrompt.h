// The question a sync service asks after a change of account, when both its side and the
// documents folder hold documents: which side's data survives on every device.
#pragma once

class KSDataChoicePrompt
{
public:
    // The answers, as the services' data-choice codes.
    enum Choice : int { UseLocalData = 1, UseServerData = 2 };

    virtual ~KSDataChoicePrompt() = default;

    // Main thread; waits for the user's answer.
    virtual Choice askWhatDataToUse() = 0;

    // The program's prompt: a modal message box.
    static KSDataChoicePrompt &standard();
};
