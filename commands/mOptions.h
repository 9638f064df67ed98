#pragma once
// Option items of the main window's menus: clicks that change the item and
// store it under the item's name in the program's settings key.

#include <QString>

class QAction;

// Inverts the check mark and stores it as a number (1 checked, 0 not).
void ToggleCheckOption(QAction* item);
// The check mark from the store (any non-zero number is true); default when missing.
bool ReadCheckOption(const QString& name, bool defaultValue);

// Delay of the recent-folders update for the delay menu's item index
// (1 to 5); -1 for any other index.
int MruAddDelayForIndex(int index);
// Click of delay item `index`: items[1..5] are the indexed items, tagItem the
// parent whose Tag holds the chosen index. Stores the index only when it
// changed; returns the new delay, or -1 when the index is not an item.
int SelectMruAddDelay(QAction* tagItem, QAction* const* items, int index);

// Stores the "Tab Bar on Bottom" style check mark and similar plain options.
void StoreCheckOption(const QAction* item);
