// The Back and Forward commands, offered by the history and by the editor pane that forwards them.
#pragma once

class LNBackForwardProtocol
{
public:
    virtual ~LNBackForwardProtocol() = default;

    virtual void back() = 0;
    virtual void forward() = 0;
    virtual bool canBack() const = 0;
    virtual bool canForward() const = 0;
};
