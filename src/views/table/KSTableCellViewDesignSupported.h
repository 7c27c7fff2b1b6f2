// A row cell that takes part in design-style changes: it registers with the design-style
// manager when made (which styles it at once) and leaves it when destroyed. Subclasses restyle
// in applyDesignStyle; the base's does nothing.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "views/table/KSCellView.h"

class KSTableCellViewDesignSupported : public KSCellView, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSTableCellViewDesignSupported(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    KSTableCellViewDesignSupported(QWidget *parent, LNTextView *titleView);
};
