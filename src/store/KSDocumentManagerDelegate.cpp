/*
 * Takes the tree-item reports and does nothing with them: items, IDs, property values and errors
 * are ignored. Most reports come as a will call and a did call, and no state is kept between the
 * two, so a subclass that has to relate them must remember the first itself. The parameters are
 * unnamed because no body reads them, which also avoids unused-parameter warnings.
 */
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
// The error ends here, neither logged nor passed on: an observer that has to show failures must
// handle this call itself.
void KSDocumentManagerDelegate::treeItemActionFailedWithError(const KSTreeItemPtr &, const KSError &) {}
void KSDocumentManagerDelegate::treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &, const QString &,
                                                              const QString &)
{
}
void KSDocumentManagerDelegate::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &, const QString &, const QString &) {}
void KSDocumentManagerDelegate::treeItemPropertyWillChange(const KSTreeItemPtr &, const QString &,
                                                           const QVariant &)
{
}
// Carries two values where treeItemPropertyWillChange carries one.
void KSDocumentManagerDelegate::treeItemPropertyDidChange(const KSTreeItemPtr &,
                                                          const QString &, const QVariant &,
                                                          const QVariant &)
{
}
void KSDocumentManagerDelegate::treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &,
                                                                        const QList<KSTreeItemPropertyChangesObject> &)
{
}
void KSDocumentManagerDelegate::treeItemHeldTreeWillChange(const KSTreeItemPtr &,
                                                           const QString &, const QVariant &)
{
}
void KSDocumentManagerDelegate::treeItemHeldTreeDidChange(const KSTreeItemPtr &,
                                                          const QString &,
                                                          const QVariant &,
                                                          const QVariant &)
{
}
