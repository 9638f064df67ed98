// The menu caption decoder: the marks written in front of the menus'
// captions become the item's icon and column placement, and the captions
// keep only their text.

#include <QAction>
#include <QMenu>

#include "commands/mMenuItem.h"
#include "shell/ImageList.h"
#include "shell/fCorvane.h"

namespace {

// The picture a checked item shows in place of its own.
constexpr int kCheckedImage = 21;

} // namespace

void fCorvane::ApplyMenuIcons(QMenu* menu)
{
    if (!menu)
        return;
    const QList<QAction*> items = menu->actions();
    QAction* previous = nullptr;
    for (QAction* a : items) {
        // Submenus first, depth first.
        if (a->menu())
            ApplyMenuIcons(a->menu());
        QAction* before = previous;
        previous = a;
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        const MenuCaption c = DecodeMenuCaption(a->text());
        if (!c.changed)
            continue;
        a->setText(c.text);
        if (c.columnBreak) {
            // A Qt menu has no columns of its own choosing: a separator marks
            // where the new column would begin.
            a->setProperty("MenuBarBreak", true);
            if (before && !before->isSeparator()) {
                QAction* line = new QAction(menu);
                line->setSeparator(true);
                line->setObjectName(a->objectName() + QStringLiteral("Break"));
                menu->insertAction(a, line);
            }
        }
        if (c.rightJustify)
            a->setProperty("RightJustify", true); // Qt menus do not right-justify an item
        if (c.image <= 0)
            continue;
        a->setProperty("ImageNumber", c.image);
        // A number past the list gives no picture; the walk goes on.
        ImageList* list = imlImageList[0];
        if (!list || c.image > list->Count())
            continue;
        const auto showImage = [list, a, image = c.image] {
            const int shown = a->isCheckable() && a->isChecked() ? kCheckedImage : image;
            a->setIcon(list->Icon(shown));
        };
        showImage();
        if (a->isCheckable()) {
            connect(a, &QAction::toggled, this, showImage);
            // After the click's handler: one that keeps the item checked sets
            // the mark back without a toggle.
            connect(a, &QAction::triggered, this, showImage);
        }
    }
}
