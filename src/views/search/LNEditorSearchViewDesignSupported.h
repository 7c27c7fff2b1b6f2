// The editor's search bar in the colours and images of the design style.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "views/search/LNEditorSearchView.h"

class LNEditorSearchViewDesignSupported : public LNEditorSearchView, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit LNEditorSearchViewDesignSupported(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;
};
