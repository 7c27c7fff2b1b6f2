// Holds the current design style and every styled item on screen; a style change restyles each
// item in order of registration and posts "KSDesignStyleDidChange". Main thread only.
#pragma once

#include "foundation/design/KSDesignStyle.h"
#include "foundation/design/KSDesignStyleSupportedItemDelegate.h"

#include <QList>

class KSDesignStyleManager : public KSDesignStyleSupportedItemDelegate
{
public:
    static KSDesignStyleManager &instance();

    KSDesignStyle designStyle() const { return m_designStyle; }
    // Restyles every registered item even when the style is unchanged.
    void setDesignStyle(KSDesignStyle style);

    // Styles the item at once and once more on a later turn of the event loop (after whatever
    // created it has finished setting it up), and lists it unless it is listed already.
    void designSupportedItemDidCreate(KSDesignStyleSupportedProtocol *item) override;
    void designSupportedItemDidDestroy(KSDesignStyleSupportedProtocol *item) override;

    QList<KSDesignStyleSupportedProtocol *> customItemsArray() const { return m_customItemsArray; }

private:
    KSDesignStyleManager() = default;

    KSDesignStyle m_designStyle = KSDesignStyleLight;
    // Not owned: items remove themselves in their destructors.
    QList<KSDesignStyleSupportedProtocol *> m_customItemsArray;
};
