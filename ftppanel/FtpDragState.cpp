#include "ftppanel/FtpDragState.h"

#include <QDrag>

#include "panel/fPanel.h"

int gDragSourcePanel = 0;
int gDragTargetPanel = 0;

namespace {
RemoteDragRunner& runner()
{
    static RemoteDragRunner r;
    return r;
}
} // namespace

int PanelNumber(const fPanel& panel)
{
    // The integer part of the tag, as a number read from text gives it.
    const QString tag = panel.Tag().trimmed();
    bool ok = false;
    const double value = tag.toDouble(&ok);
    return ok && value >= 0 && value < 1e9 ? int(value) : 0;
}

void SetRemoteDragRunner(RemoteDragRunner r)
{
    runner() = std::move(r);
}

Qt::DropAction RunRemoteDrag(QDrag& drag, Qt::DropActions allowed)
{
    if (runner())
        return runner()(drag, allowed);
    return drag.exec(allowed, Qt::CopyAction);
}
