#include "LNNewsButtonBinding.h"

#include "services/news/KSNewsCenter.h"
#include "services/news/KSNewsCenterNetworkManager.h"
#include "views/panes/LNEditorViewController.h"

namespace {

// Without a feed there is nothing new to read: stored news of an earlier feed raise no button.
bool newsButtonShows(bool needShowBadge)
{
    return needShowBadge && KSNewsCenterNetworkManager::hasFeed();
}

}  // namespace

LNNewsButtonBinding::LNNewsButtonBinding(LNEditorViewController *editor)
    : QObject(editor)
    , m_editor(editor)
{
    KSNewsCenter &center = KSNewsCenter::instance();
    center.addDelegate(this);
    m_editor->setNewsButtonVisible(newsButtonShows(center.needShowBadge()));
    connect(m_editor, &LNEditorViewController::newsButtonPressed, this,
            [] { KSNewsCenter::instance().openNewsWindowFrom(QStringLiteral("Badge")); });
}

void LNNewsButtonBinding::newsBadgeStateChanged(KSNewsCenter *, bool needShowBadge)
{
    m_editor->setNewsButtonVisible(newsButtonShows(needShowBadge));
}
