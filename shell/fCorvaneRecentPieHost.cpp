// The main window as its panels' host for the recent folders and the pie
// chart: the menu items that hold them.
#include <QAction>
#include <QMenu>

#include "commands/mMenuItem.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"

// Gives the panels the folder scan depth, the recent folders and the pie settings. Apart from the
// depth, the values live in the tags of menu items, so the menus themselves are the store.
int fCorvane::FolderScanDepth() const
{
    return gFolderScanDepth;
}

QString fCorvane::RecentFolder(int i) const
{
    if (i < 1 || i > 9 || !mnuFileMRU[size_t(i)])
        return {};
    return MenuTag(mnuFileMRU[size_t(i)]);
}

void fCorvane::SetRecentFolder(int i, const QString& path, const QString& caption)
{
    if (i < 1 || i > 9)
        return;
    for (QAction* item : { mnuFileMRU[size_t(i)], mnuPRMMRU[size_t(i)] })
        SetPathItem(item, path, caption);
}

QString fCorvane::PieLabelFormat() const
{
    // A submenu holds its value on its menuAction; "0" stands in when there is no menu.
    return mnuPieLabelFormat ? MenuTag(mnuPieLabelFormat->menuAction()) : QStringLiteral("0");
}

QString fCorvane::PieSmallPercent() const
{
    return mnuPieSmallPercent ? MenuTag(mnuPieSmallPercent) : QStringLiteral("0.01");
}

void fCorvane::SetPieSmallPercent(const QString& tag)
{
    // Only the tag changes here; unlike mnuPieSmallPercent_Click, this neither stores the setting
    // nor redraws.
    if (mnuPieSmallPercent)
        SetMenuTag(mnuPieSmallPercent, tag);
}

QString fCorvane::PieLeftClick() const
{
    return mnuPieLeftClick ? MenuTag(mnuPieLeftClick->menuAction()) : QStringLiteral("1");
}

QString fCorvane::PieRightClick() const
{
    return mnuPieRightClick ? MenuTag(mnuPieRightClick->menuAction()) : QStringLiteral("1");
}
