#include "LNNewsButtonBinding.h"

#include "services/news/KSNewsCenter.h"
#include "views/panes/LNEditorViewController.h"

LNNewsButtonBinding::LNNewsButtonBinding(LNEditorViewController *editor)
    : QObject(editor)
    , m_editor(editor)
{
    KSNewsCenter &center = KSNewsCenter::instance();
    center.addDelegate(this);
    m_editor->setNewsButtonVisible(center.needShowBadge());
    connect(m_editor, &LNEditorViewController::newsButtonPressed, this,
            [] { KSNewsCenter::instance().openNewsWindowFrom(QStringLiteral("Badge")); });
}

void LNNewsButtonBinding::newsCenterDidChangeNeedShowBadgeState(KSNewsCenter *, bool needShowBadge)
{
    m_editor->setNewsButtonVisible(needShowBadge);
}
