// What the history of opened documents asks of the editor pane that owns it.
#pragma once

#include <QString>

class LNBackForwardManager;

class LNBackForwardManagerDelegate
{
public:
    virtual ~LNBackForwardManagerDelegate() = default;

    // Open the document with the ID.
    virtual void historySwitchedTo(LNBackForwardManager *manager, const QString &id) = 0;
    virtual bool historyElementExists(LNBackForwardManager *manager, const QString &id) = 0;
};
