#pragma once
// Per-user protection of stored secrets (site passwords): secretbox with a key
// file (mode 0600) beside the registry file. Protected text is "dp1:" and
// base64 of nonce and cipher text; text without that prefix is taken as it is.

#include <QString>

namespace platform {

// Empty, and *ok false, when no key can be had: a secret is never stored in the clear.
QString ProtectText(const QString& plain, bool* ok = nullptr);
// Text without the prefix comes back unchanged with *ok true. Protected text
// that does not open (another user's key, damaged) comes back unchanged with
// *ok false.
QString UnprotectText(const QString& stored, bool* ok = nullptr);
bool IsProtectedText(const QString& stored);

// The key file used: beside the registry file.
QString DataProtectKeyPath();

} // namespace platform
