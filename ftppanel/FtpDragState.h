#pragma once
// The drag of remote rows, program-wide. A panel's number is its Tag read as
// a number (its slot among the open panels).

#include <QtCore/qnamespace.h>
#include <functional>

class QDrag;
class fPanel;

// The FTP panel whose remote list the drag under way started from; 0 when
// no such drag runs.
extern int gDragSourcePanel;
// The FTP panel whose remote list or tree the pointer is over or the drop
// happened on; 0 otherwise.
extern int gDragTargetPanel;

int PanelNumber(const fPanel& panel);

// Runs a drag to its end: QDrag::exec, unless a test put in its own runner
// (an empty one restores exec).
using RemoteDragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)>;
void SetRemoteDragRunner(RemoteDragRunner runner);
Qt::DropAction RunRemoteDrag(QDrag& drag, Qt::DropActions allowed);
