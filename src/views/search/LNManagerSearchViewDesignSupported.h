// The manager pane's search field in the colours and images of the design style. It has no
// arrows and no action delegate: Escape empties it and leaves it in place.
#pragma once

#include "foundation/design/KSDesignStyleSuportedProtocol.h"
#include "views/search/LNSearchView.h"

class LNManagerSearchViewDesignSupported : public LNSearchView, public KSDesignStyleSuportedProtocol
{
    Q_OBJECT
public:
    explicit LNManagerSearchViewDesignSupported(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;
};
