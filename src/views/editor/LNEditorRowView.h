// The background of one row of the editor's outline (identifier "editorRowView"): the selection
// is filled in the design style's colour for an active or an inactive outline.
#pragma once

#include "views/table/KSRowViewDesignSupported.h"

class LNEditorRowView : public KSRowViewDesignSupported
{
    Q_OBJECT
public:
    explicit LNEditorRowView(QWidget *parent = nullptr);

    static QString identifier();
    // The selection fill of the style while the outline is active or not.
    static QColor selectionColor(KSDesignStyle style, bool active);

    void applyDesignStyle(KSDesignStyle style) override;
};
