/*
 * Both constructors end in the one that takes a title view, so this class registers in a single
 * place.
 */
#include "KSTableCellViewDesignSupported.h"

KSTableCellViewDesignSupported::KSTableCellViewDesignSupported(QWidget *parent)
    : KSTableCellViewDesignSupported(parent, nullptr)
{
}

KSTableCellViewDesignSupported::KSTableCellViewDesignSupported(QWidget *parent, LNTextView *titleView)
    : KSCellView(parent, titleView)
{
    registerDesignItem();
}

void KSTableCellViewDesignSupported::applyDesignStyle(KSDesignStyle)
{
}
