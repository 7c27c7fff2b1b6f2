// What a search field reports to the pane that owns it.
#pragma once

#include <QString>

class LNEditorSearchView;
class LNSearchView;

class LNSearchViewDelegate
{
public:
    virtual ~LNSearchViewDelegate() = default;

    // The text, half a second after the last change.
    virtual void searchViewSearchStringChanged(LNSearchView *searchView, const QString &text) = 0;
    // The user changed the text, which is reported once the typing pauses; the default does
    // nothing.
    virtual void searchViewSearchStringEdited(LNSearchView *searchView);

    // The next and the previous search result (Return or Down, Up, the arrows). A delegate that
    // moves answers true; the default answers false, meaning "not implemented": the key is still
    // taken, but the focus stays where it is.
    virtual bool searchViewShouldMoveForward(LNSearchView *searchView);
    virtual bool searchViewShouldMoveBack(LNSearchView *searchView);
};

class LNSearchViewActionDelegate
{
public:
    virtual ~LNSearchViewActionDelegate() = default;
    // Escape asks to hide the field.
    virtual void searchViewNeedHide(LNSearchView *searchView) = 0;
};

class LNEditorSearchViewDelegate : public LNSearchViewDelegate
{
public:
    // The editor's search bar has gone; it deletes itself once its last report is out.
    virtual void editorSearchViewDidHide(LNEditorSearchView *searchView) = 0;
};
