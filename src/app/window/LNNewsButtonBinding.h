// The editor pane's news button and the news centre: the button shows while the centre has a badge
// to show, and pressing it opens the news window.
#pragma once

#include "services/news/KSNewsCenterDelegate.h"

#include <QObject>

class LNEditorViewController;

class LNNewsButtonBinding : public QObject, public KSNewsCenterDelegate
{
    Q_OBJECT
public:
    // Lives as a child of the pane.
    explicit LNNewsButtonBinding(LNEditorViewController *editor);

    void newsBadgeStateChanged(KSNewsCenter *center, bool needShowBadge) override;

private:
    LNEditorViewController *m_editor;
};
