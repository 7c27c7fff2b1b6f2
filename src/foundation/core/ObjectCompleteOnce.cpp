/*
 * Chooses between two callbacks by a flag or a call counter in the user defaults, and the forms
 * with one callback pass an empty lambda as the other, since a null one would be refused.
 */
#include "ObjectCompleteOnce.h"

#include "foundation/system/KSLog.h"
#include "platform/KSUserDefaults.h"

void ObjectCompleteOnce::completeBlockOnce(const Block &block, const QString &key)
{
    completeOnceElse(block, [] {}, key);
}

void ObjectCompleteOnce::completeOnceElse(const Block &block, const Block &elseBlock, const QString &key)
{
    if (!block || !elseBlock || key.isEmpty()) {
        KSLog::log(QStringLiteral("WARNING::completeBlockOnce needs two blocks and a key"));
        return;
    }
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(key)) {
        elseBlock();
        return;
    }
    // The flag is stored before the block runs, so a call with the same key from inside the block
    // takes the else branch.
    defaults.setBool(true, key);
    defaults.synchronize();
    block();
}

void ObjectCompleteOnce::completeEveryNthElse(const Block &block, const Block &elseBlock,
                                              qint64 n, const QString &key)
{
    if (!block || !elseBlock || n < 1 || key.isEmpty()) {
        KSLog::log(QStringLiteral("WARNING::completeBlock needs two blocks, a key and N of at least 1"));
        return;
    }
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    const qint64 calls = defaults.integerForKey(key);
    // The zero check keeps the first call out, as 0 % n is 0. With n = 1 the first call runs
    // elseBlock and each later one block.
    if (calls != 0 && calls % n == 0)
        block();
    else
        elseBlock();
    defaults.setInteger(calls + 1, key);
}

void ObjectCompleteOnce::completeEveryNth(const Block &block, qint64 n, const QString &key)
{
    completeEveryNthElse(block, [] {}, n, key);
}
