// The editor pane's sync button: its image follows the design style ("sync_dark" in the dark
// style, "sync" otherwise). A style switch redraws without stopping a turn.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "shell/syncbutton/KSSyncControl.h"

class LNSyncControl : public KSSyncControl, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit LNSyncControl(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    QString syncImageName() const override;

private:
    KSDesignStyle m_style = KSDesignStyleLight;
};
