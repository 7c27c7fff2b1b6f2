#include "KSDocumentManagerDelegate.h"

void KSDocumentManagerDelegate::treeItemWillEventForItemsArray(const KSTreeItemPtr &, unsigned,
                                                               const KSTreeItemList &)
{
}
void KSDocumentManagerDelegate::treeItemDidEventForItemsArray(const KSTreeItemPtr &, unsigned,
                                                              const KSTreeItemList &)
{
}
void KSDocumentManagerDelegate::treeItemWillEvent(const KSTreeItemPtr &, unsigned) {}
void KSDocumentManagerDelegate::treeItemDidEvent(const KSTreeItemPtr &, unsigned) {}
void KSDocumentManagerDelegate::treeItemActionFailedWithError(const KSTreeItemPtr &, const KSError &) {}
void KSDocumentManagerDelegate::treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &, const QString &,
                                                              const QString &)
{
}
void KSDocumentManagerDelegate::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &, const QString &, const QString &) {}
void KSDocumentManagerDelegate::treeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &, const QString &,
                                                                              const QVariant &)
{
}
void KSDocumentManagerDelegate::treeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &,
                                                                                     const QString &, const QVariant &,
                                                                                     const QVariant &)
{
}
void KSDocumentManagerDelegate::treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &,
                                                                        const QList<KSTreeItemPropertyChangesObject> &)
{
}
void KSDocumentManagerDelegate::treeItemTreeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &,
                                                                                      const QString &, const QVariant &)
{
}
void KSDocumentManagerDelegate::treeItemTreeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &,
                                                                                             const QString &,
                                                                                             const QVariant &,
                                                                                             const QVariant &)
{
}
