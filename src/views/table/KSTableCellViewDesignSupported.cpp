#include "KSTableCellViewDesignSupported.h"

KSTableCellViewDesignSupported::KSTableCellViewDesignSupported(QWidget *parent)
    : KSTableCellViewDesignSupported(parent, nullptr)
{
}

KSTableCellViewDesignSupported::KSTableCellViewDesignSupported(QWidget *parent, LNTextView *titleView)
    : KSNSTableCellView(parent, titleView)
{
    registerDesignItem();
}

void KSTableCellViewDesignSupported::applyDesignStyle(KSDesignStyle)
{
}
