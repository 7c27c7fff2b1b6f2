// The installation's device identifier: an upper-case UUID made at the first call and kept under
// "ksutdi" in the standard user defaults, so that it stays the same across launches. The tracker
// and the account server send it as "did". Safe to call from any thread.
#pragma once

#include <QString>

QString deviceIdentifier();
