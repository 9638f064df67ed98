#pragma once
// One option item of the main window's menus: where it stands, how it holds
// its value, where the value is kept between runs, and what a change applies.
// The menu build makes the items from the table (fCorvane::OptionItems), the
// load reads them back and one connection per item runs its click.

#include <array>
#include <optional>
#include <span>

#include "panel/PanelHost.h"

class QAction;
class QMenu;
class QString;
class fCorvane;

struct OptionItem {
    enum class Hold {
        Check, // its check mark
        Choice, // a submenu: the chosen child's index in its Tag, that child checked
        Text, // text in its Tag; a click asks for a new one
    };
    enum class Store {
        Name, // under the item's name in the program's settings
        Own, // its click and a load step of its own keep it elsewhere
        None, // nowhere: every main window starts with the default
    };

    // The item's name, which is also the value it is stored under.
    const char* name = nullptr;
    QMenu* fCorvane::*menu = nullptr;
    // The item it stands before; nullptr: at the end of the menu.
    const char* before = nullptr;
    const char* caption = nullptr;
    Hold hold = Hold::Check;
    Store store = Store::Name;
    // Check: 1 on, 0 off; Choice: the chosen index.
    int defaultValue = 0;
    // Text: the default, and what a stored text must pass to be taken.
    const char* defaultText = nullptr;
    bool (*validText)(const QString& text) = nullptr;
    // The option a panel reads through this item, if any.
    std::optional<PanelOption> panelOption {};
    // The window's members that name the item (none for an item only the
    // table names): the item, or a choice group's submenu and children.
    QAction* fCorvane::*action = nullptr;
    QMenu* fCorvane::*submenu = nullptr;
    std::span<QAction*> (*children)(fCorvane& window) = nullptr;
    // Choice: the first child's index and the children's captions.
    int firstChild = 0;
    std::array<const char*, 5> childCaptions {};

    // What a click applies: Check, after the toolkit set the new mark and
    // before it is stored (a click the handler refuses puts the mark back,
    // and nothing is stored); Choice, after the choice rule; Text, the click
    // itself.
    void (*toggled)(fCorvane& window, bool on) = nullptr;
    void (*chosen)(fCorvane& window, int index) = nullptr;
    void (*clicked)(fCorvane& window) = nullptr;
    // What the load applies once it has read the value (the mark as 1 or 0,
    // or the chosen index).
    void (*loaded)(fCorvane& window, int value) = nullptr;
};
