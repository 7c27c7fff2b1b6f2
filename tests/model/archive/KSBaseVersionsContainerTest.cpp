/*
 * Follows the life of a base version: addVersion copies a document into the library folder,
 * updateVersionFor marks that copy valid, and versionFor hands out its path only while both the
 * mark and the copy exist. The mark is kept in KSSynchronizedItems under the service
 * "UPDATE_BASE_VERSION", apart from the copy itself, so the tests look at both places. Container
 * and registry are singletons and carry their state from one test to the next.
 */
#include "model/archive/KSAtomicFile.h"
#include "model/archive/KSBaseVersionsContainer.h"

#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

class KSBaseVersionsContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSSynchronizedItems::instance();  // installs the registry
        // The documents folder is new for each test but the file name is not. Since a copy is
        // named after the file alone, these tests all work on the same copy path.
        document = documents.filePath(QStringLiteral("6F1B2C3D-0000-4000-8000-000000000001"));
        TestFiles::write(document, "v1");
    }

    KSBaseVersionsContainer &container = KSBaseVersionsContainer::instance();
    QTemporaryDir documents;
    QString document;
};

}  // namespace

TEST_F(KSBaseVersionsContainerTest, TheCopyLiesInBaseFolderOfTheLibraryNamedAfterTheFile)
{
    const QString folder = KSPaths::libraryPath() + QStringLiteral("/base_");
    QDir(folder).removeRecursively();  // another test of this program may have made it
    // Asserted before the first pathForBaseVersion call, because asking for a path is what creates
    // the folder.
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_EQ(container.pathForBaseVersion(document), folder + "/6F1B2C3D-0000-4000-8000-000000000001");
    EXPECT_TRUE(QDir(folder).exists());
    // A null document path gives a null result, not the bare folder path.
    EXPECT_TRUE(container.pathForBaseVersion(QString()).isNull());
}

TEST_F(KSBaseVersionsContainerTest, ACopyCountsOnlyOnceMarkedValidAndWhileItExists)
{
    container.addVersion(document);
    TestFiles::write(document, "v2");
    container.addVersion(document);  // the second copy replaces the first
    const QString copy = container.pathForBaseVersion(document);
    EXPECT_EQ(TestFiles::contents(copy), "v2");
    // The copy is already on disk here, but without the mark it is not offered as a base version.
    EXPECT_TRUE(container.versionFor(document).isNull());

    container.updateVersionFor(document);
    EXPECT_EQ(container.versionFor(document), copy);
    EXPECT_TRUE(KSSynchronizedItems::instance().hasItemForService(document, "UPDATE_BASE_VERSION"));

    // The mark is left in place on purpose: a missing copy alone must be enough to make versionFor
    // return null.
    QFile::remove(copy);
    EXPECT_TRUE(container.versionFor(document).isNull());
}

TEST_F(KSBaseVersionsContainerTest, RemovingClearsTheMarkAndDeletesTheCopy)
{
    container.addVersion(document);
    container.updateVersionFor(document);
    container.removeVersionFor(document);
    EXPECT_FALSE(QFile::exists(container.pathForBaseVersion(document)));
    EXPECT_FALSE(KSSynchronizedItems::instance().hasItemForService(document, "UPDATE_BASE_VERSION"));
    EXPECT_TRUE(container.versionFor(document).isNull());

    container.removeVersionFor(documents.filePath(QStringLiteral("never-copied")));  // nothing to do
    container.addVersion(documents.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(QFile::exists(container.pathForBaseVersion(QStringLiteral("missing"))));
}

TEST_F(KSBaseVersionsContainerTest, ACopyThatCannotBeMadeDoesNotLeaveTheOldOne)
{
    container.addVersion(document);
    container.updateVersionFor(document);
    // The rename fails after a marked copy already exists. KSAtomicFile by itself would keep that
    // old copy, so the container has to delete it, or an outdated base would still pass as valid.
    KSAtomicFile::setFailingStepForTesting(KSAtomicFile::Step::Rename);
    container.addVersion(document);
    KSAtomicFile::setFailingStepForTesting(std::nullopt);
    EXPECT_FALSE(QFile::exists(container.pathForBaseVersion(document)));
    EXPECT_TRUE(container.versionFor(document).isNull());
}
