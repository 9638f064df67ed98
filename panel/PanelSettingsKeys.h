#pragma once
// Values a panel keeps under the program's settings, named once for the
// panels and for the main window that saves and restores them.

#include <QString>

// The FTP form's bar between its two columns, in twips as text.
inline const QString kFtpBarValueName = QStringLiteral("splFM");

// The folder kept for the panel restored as number n (1 to 9): a path, or
// "Desktop".
inline QString RememberedFolderValueName(int n)
{
    return QStringLiteral("mnuConfigureRememberFolders%1").arg(n);
}
