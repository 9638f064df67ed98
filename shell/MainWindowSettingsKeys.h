#pragma once
// Values the main window keeps in the settings, named once for its load, its
// close and the commands that change them.

#include <QString>

// Under the program's settings key.
// The folder tree switched off: "True" or "False".
inline const QString kTreeDisabledValueName = QStringLiteral("DisableTree");
// The tree pane's width in twips, as the text of a single-precision number.
inline const QString kTreeWidthValueName = QStringLiteral("MDISpl");
// The client area's place in twips, as texts.
inline const QString kMainLeftValueName = QStringLiteral("MainLeft");
inline const QString kMainTopValueName = QStringLiteral("MainTop");
inline const QString kMainWidthValueName = QStringLiteral("MainWidth");
inline const QString kMainHeightValueName = QStringLiteral("MainHeight");
// Numbers: 0 normal, 1 minimised, 2 maximised; gArrangeMode; gPanelState;
// how many panels the close left open.
inline const QString kWindowStateValueName = QStringLiteral("WindowState");
inline const QString kArrangeValueName = QStringLiteral("lArrange");
inline const QString kPanelStateValueName = QStringLiteral("PanelState");
inline const QString kPanelCountValueName = QStringLiteral("PanelCount");

// Of the panel saved as number n, as texts: whether it is an FTP panel
// ("True" or "False"), its side (0 or 1) and its tab's place on that side.
inline QString PanelKindValueName(int n)
{
    return QStringLiteral("RFFTP%1").arg(n);
}
inline QString PanelSideValueName(int n)
{
    return QStringLiteral("RFPos%1").arg(n);
}
inline QString PanelTabValueName(int n)
{
    return QStringLiteral("RFTab%1").arg(n);
}

// The recent folders (1 to 9) and the path box's list (0 first), as texts.
inline QString RecentFolderValueName(int i)
{
    return QStringLiteral("mnuFileMRU%1").arg(i);
}
inline QString PathListValueName(int i)
{
    return QStringLiteral("ADDRMRU%1").arg(i);
}

// Under kExplorerAdvancedKey: the desktop's attribute column, a number.
inline const QString kShowAttribColValueName = QStringLiteral("ShowAttribCol");
