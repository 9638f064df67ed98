#include "commands/mOptions.h"

#include <QAction>

#include "commands/mMenuItem.h"
#include "platform/registry/SettingsStore.h"

void StoreCheckOption(const QAction* item)
{
    if (!item || item->objectName().isEmpty())
        return;
    WriteSettingNumber(item->objectName(), item->isChecked() ? 1 : 0);
}

void ToggleCheckOption(QAction* item)
{
    if (!item)
        return;
    item->setChecked(!item->isChecked());
    StoreCheckOption(item);
}

bool ReadCheckOption(const QString& name, bool defaultValue)
{
    return ReadSettingNumber(name, defaultValue ? 1 : 0) != 0;
}

int MruAddDelayForIndex(int index)
{
    switch (index) {
    case 1:
        return 500;
    case 2:
        return 10000;
    case 3:
        return 20000;
    case 4:
        return 30000;
    case 5:
        return 60000;
    default:
        return -1;
    }
}

int SelectMruAddDelay(QAction* tagItem, QAction* const* items, int index)
{
    bool ok = false;
    const int old = MenuTag(tagItem).toInt(&ok);
    if (!ok || old != index) {
        WriteSettingNumber(
            tagItem ? tagItem->objectName() : QStringLiteral("mnuFileMRUAddDelay"), index);
        if (ok && old >= 1 && old <= 5 && items[old])
            items[old]->setChecked(false);
        SetMenuTag(tagItem, QString::number(index));
    }
    if (index >= 1 && index <= 5 && items[index])
        items[index]->setChecked(true);
    return MruAddDelayForIndex(index);
}
