// The row view of the folder tree: the selection in the design style's colours, brighter while
// the tree is the window's active outline.
#pragma once

#include "views/table/KSRowViewDesignSupported.h"

class LNFileRowView : public KSRowViewDesignSupported
{
    Q_OBJECT
public:
    explicit LNFileRowView(QWidget *parent = nullptr);

    // The selection fill of a style while the tree is active or not.
    static QColor selectColorForStyle(KSDesignStyle style, bool active);

    void applyDesignStyle(KSDesignStyle style) override;
};
