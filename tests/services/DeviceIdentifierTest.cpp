#include "services/DeviceIdentifier.h"

#include "platform/KSUserDefaults.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(DeviceIdentifierTest, IsMadeOnceAsAnUpperCaseUUIDAndKeptInTheSettings)
{
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey("ksutdi");

    const QString identifier = deviceIdentifier();
    static const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.match(identifier).hasMatch()) << identifier.toStdString();
    EXPECT_EQ(deviceIdentifier(), identifier);
    // Stored at once, so the next launch reads the same one.
    EXPECT_EQ(KSUserDefaults(defaults.filePath()).stringForKey("ksutdi"), identifier);

    // A stored identifier is used as it stands.
    defaults.setObject("3F2504E0-4F89-41D3-9A0C-0305E82C3301", "ksutdi");
    EXPECT_EQ(deviceIdentifier(), "3F2504E0-4F89-41D3-9A0C-0305E82C3301");
}
