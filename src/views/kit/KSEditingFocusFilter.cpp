#include "KSEditingFocusFilter.h"

#include <QFocusEvent>
#include <QWidget>

void KSEditingFocusFilter::install(QWidget *textView)
{
    if (textView && !textView->findChild<KSEditingFocusFilter *>(QString(), Qt::FindDirectChildrenOnly))
        textView->installEventFilter(new KSEditingFocusFilter(textView));
}

bool KSEditingFocusFilter::isTransient(const QFocusEvent *event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

bool KSEditingFocusFilter::eventFilter(QObject *, QEvent *event)
{
    const bool focusEvent = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    return focusEvent && isTransient(static_cast<QFocusEvent *>(event));
}
