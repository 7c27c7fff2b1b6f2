// The manager pane's search field in the colours and images of the design style. It has no
// arrows and no action delegate: Escape empties it and leaves it in place.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "views/search/LNSearchView.h"

class LNManagerSearchViewDesignSupported : public LNSearchView, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit LNManagerSearchViewDesignSupported(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;
};
