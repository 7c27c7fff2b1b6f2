// What a styled item tells the design-style manager about its life.
#pragma once

class KSDesignStyleSupportedProtocol;

class KSDesignStyleSupportedItemDelegate
{
public:
    virtual ~KSDesignStyleSupportedItemDelegate() = default;

    // Registers the item and styles it in the current style.
    virtual void designSupportedItemDidCreate(KSDesignStyleSupportedProtocol *item) = 0;
    virtual void designSupportedItemDidDestroy(KSDesignStyleSupportedProtocol *item) = 0;
};
