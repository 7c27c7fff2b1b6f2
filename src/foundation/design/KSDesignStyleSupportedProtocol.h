// A view, control or controller that restyles itself for the light and dark design styles.
//
// Registration: a class that overrides applyDesignStyle ends its constructor with
// registerDesignItem(), so that the manager's immediate restyle reaches that class (a base
// constructor cannot call a derived override in C++). A subclass of a styled control that adds
// its own restyling registers again at the end of its own constructor: the manager keeps one
// entry per item, and its deferred restyle reaches the most-derived class in any case.
// Unregistering happens here, in the destructor, so no item can stay listed once gone (also
// when its design delegate was changed or cleared after it registered).
#pragma once

#include "foundation/design/KSDesignStyle.h"

#include <memory>

class KSDesignStyleSupportedItemDelegate;

class KSDesignStyleSupportedProtocol
{
public:
    virtual ~KSDesignStyleSupportedProtocol();

    virtual void applyDesignStyle(KSDesignStyle style) = 0;

    KSDesignStyleSupportedItemDelegate *designDelegate() const { return m_designDelegate; }
    void setDesignDelegate(KSDesignStyleSupportedItemDelegate *delegate) { m_designDelegate = delegate; }

    // Expires when the item is destroyed; deferred restyles check it before they run.
    std::weak_ptr<void> designLifeToken() const { return m_lifeToken; }

protected:
    KSDesignStyleSupportedProtocol() = default;
    KSDesignStyleSupportedProtocol(const KSDesignStyleSupportedProtocol &) = delete;
    KSDesignStyleSupportedProtocol &operator=(const KSDesignStyleSupportedProtocol &) = delete;

    // Sets the shared manager as the design delegate and registers with it.
    void registerDesignItem();

private:
    KSDesignStyleSupportedItemDelegate *m_designDelegate = nullptr;  // Not owned: the manager.
    KSDesignStyleSupportedItemDelegate *m_registeredWith = nullptr;  // Not owned: the list it is in.
    std::shared_ptr<int> m_lifeToken = std::make_shared<int>(0);
};
