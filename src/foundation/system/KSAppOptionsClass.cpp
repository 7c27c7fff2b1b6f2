/*
 * Holds a fixed table that lets the option classes be found by name at run time, with their
 * queries as function pointers. Each row points to its superclass's row, and classNamed returns
 * the address of a row, which stays valid for the whole run.
 */
#include "KSAppOptionsClass.h"

#include "KSDevAppSettings.h"

#include <array>

namespace {

// Must stay above the rows: objects of one file are initialised from top to bottom, and two rows
// copy this string.
const QString kAboutViewNeedShowTitle = QStringLiteral("aboutView_NeedShowTitle");

const KSAppOptionsClass kDevAppSettings{QStringLiteral("KSDevAppSettings"), nullptr, {kAboutViewNeedShowTitle},
                                        &KSDevAppSettings::aboutView_NeedShowTitle};
// Declares no query of its own, so the list is empty, while the pointer resolves to the inherited
// KSDevAppSettings function and answers true.
const KSAppOptionsClass kOSXDevAppSettings{QStringLiteral("KSOSXDevAppSettings"), &kDevAppSettings, {},
                                           &KSOSXDevAppSettings::aboutView_NeedShowTitle};
const KSAppOptionsClass kiOSDevAppSettings{QStringLiteral("KSiOSDevAppSettings"), &kDevAppSettings, {},
                                           &KSiOSDevAppSettings::aboutView_NeedShowTitle};
// Lists the query because this class declares it anew; its answer is false where its superclass
// says true.
const KSAppOptionsClass kLN2OSXDevAppSettings{QStringLiteral("LN2OSXDevAppSettings"), &kOSXDevAppSettings,
                                              {kAboutViewNeedShowTitle},
                                              &LN2OSXDevAppSettings::aboutView_NeedShowTitle};

}  // namespace

// The comparison is exact, including case.
const KSAppOptionsClass *KSAppOptionsClass::classNamed(const QString &className)
{
    // A new row must be entered here too, and the size raised with it: a size larger than the list
    // would leave a null pointer for the loop to dereference.
    static const std::array<const KSAppOptionsClass *, 4> classes{&kDevAppSettings, &kOSXDevAppSettings,
                                                                  &kiOSDevAppSettings, &kLN2OSXDevAppSettings};
    for (const KSAppOptionsClass *klass : classes) {
        if (klass->className == className)
            return klass;
    }
    return nullptr;
}
