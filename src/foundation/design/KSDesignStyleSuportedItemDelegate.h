// What a styled item tells the design-style manager about its life.
#pragma once

class KSDesignStyleSuportedProtocol;

class KSDesignStyleSuportedItemDelegate
{
public:
    virtual ~KSDesignStyleSuportedItemDelegate() = default;

    // Registers the item and styles it in the current style.
    virtual void designSupportedItemDidCreate(KSDesignStyleSuportedProtocol *item) = 0;
    virtual void designSupportedItemDidDestroy(KSDesignStyleSuportedProtocol *item) = 0;
};
