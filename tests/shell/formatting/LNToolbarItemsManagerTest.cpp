#include "shell/formatting/LNToolbarItemsManager.h"

#include <gtest/gtest.h>

// The numbers index the toolbar's command table, so each identifier must keep its own; an
// identifier is matched exactly.
TEST(LNToolbarItemsManagerTest, ToolbarIdentifiersGiveTheirFixedTypesAndOthersNone)
{
    const std::pair<QString, int> cases[] = {
        {"comment", 1}, {"search", 12}, {"left", 15}, {"right", 16}, {"expandColapseAll", 20}, {"delete", 26},
        {"fontStyle", 27}, {"", 0}, {"Up", 0}, {"expandCollapseAll", 0},
    };
    for (const auto &[identifier, type] : cases)
        EXPECT_EQ(LNToolbarItemsManager::itemTypeForIdentifier(identifier), type) << identifier.toStdString();
    EXPECT_EQ(LNToolbarItemsManager::toolBarItemsDictionary().size(), 27);
}
