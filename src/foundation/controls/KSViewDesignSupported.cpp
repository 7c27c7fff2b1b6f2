/*
 * Registers each widget as a design item on construction; a style change does nothing here.
 */
#include "foundation/controls/KSViewDesignSupported.h"

KSViewDesignSupported::KSViewDesignSupported(QWidget *parent)
    : QWidget(parent)
{
    registerDesignItem();
}

void KSViewDesignSupported::applyDesignStyle(KSDesignStyle)
{
}
