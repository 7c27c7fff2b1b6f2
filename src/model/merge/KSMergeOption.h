// The rule of a three-way merge for a value (or an order) that both sides changed.
#pragma once

enum KSMergeOption : int {
    KSMergeOptionKeepLocal = 0,     // keep the local value
    KSMergeOptionTakeVersion = 1,   // take the other version's value
    KSMergeOptionRestoreBase = 2,   // go back to the common ancestor's value
};
