// The editor's search bar: a search field with arrows and a Done button, laid across the top of
// the editor pane while a search is open.
//
// Done (or Escape in the field) reports "" at once, takes the bar off the screen and out of its
// parent's layout, and tells the delegate editorSearchViewDidHide. The bar then deletes itself as
// soon as its last pending report has gone out, so that report still arrives; holders keep a
// QPointer and make a new bar for the next search.
#pragma once

#include "views/search/LNSearchViewDelegate.h"

#include <QWidget>

class LNSearchImageButton;
class LNSearchView;

class LNEditorSearchView : public QWidget, public LNSearchViewActionDelegate
{
    Q_OBJECT
public:
    explicit LNEditorSearchView(QWidget *parent = nullptr);
    ~LNEditorSearchView() override;

    LNEditorSearchViewDelegate *delegate() const { return m_delegate; }
    // Also the search field's delegate. Not owned.
    void setDelegate(LNEditorSearchViewDelegate *delegate);

    LNSearchView *searchBar() const { return m_searchBar; }
    LNSearchImageButton *doneButton() const { return m_doneButton; }

    void doneButtonPressed();
    void setDoneImageName(const QString &imageName);

    void searchViewNeedHide(LNSearchView *searchView) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();
    void deleteOnceReported();

    LNEditorSearchViewDelegate *m_delegate = nullptr;
    LNSearchImageButton *m_doneButton = nullptr;
    LNSearchView *m_searchBar = nullptr;
    bool m_hidden = false;
};
