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
    // The editor's ground behind rows that are not selected.
    static QColor groundColor(KSDesignStyle style);

    void applyDesignStyle(KSDesignStyle style) override;
};
