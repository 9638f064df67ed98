#include "ftppanel/FtpDragState.h"

#include <QDrag>

#include "panel/fPanel.h"
#include "platform/helpers/LeadingNumber.h"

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
    const double value = LeadingNumber(panel.Tag());
    return value >= 0 && value < 1e9 ? int(value) : 0;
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
