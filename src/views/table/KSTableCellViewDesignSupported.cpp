#include "KSTableCellViewDesignSupported.h"

KSTableCellViewDesignSupported::KSTableCellViewDesignSupported(QWidget *parent)
    : KSNSTableCellView(parent)
{
    registerDesignItem();
}

void KSTableCellViewDesignSupported::applyDesignStyle(KSDesignStyle)
{
}
