// The password digest of the account server, as a free function on QString.
#pragma once

#include <QString>

namespace StringMD5 {

// The MD5 digest of the text's UTF-8 bytes up to the first zero byte, as 32 lower-case
// hexadecimal digits. The server keeps digests made this way, so the cut at a zero byte stays.
QString MD5Digest(const QString &text);

}  // namespace StringMD5
