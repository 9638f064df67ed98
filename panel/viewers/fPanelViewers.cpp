// The viewer area of a panel. For now it shows which file was chosen; the
// viewers themselves come later.
#include <QLabel>
#include <QTextEdit>

#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

QLabel* placeholder(QWidget* picViewer)
{
    auto* label = picViewer->findChild<QLabel*>(QStringLiteral("lblViewerPlaceholder"),
                                                Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(picViewer);
        label->setObjectName(QStringLiteral("lblViewerPlaceholder"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    return label;
}

} // namespace

void fPanel::ViewFile(const QString& sFile)
{
    if (!picViewer)
        return;
    QLabel* label = placeholder(picViewer);
    label->setGeometry(picViewer->rect());
    label->setText(sFile);
    label->show();
    if (PanelHost* m = host()) {
        if (!sFile.isEmpty())
            m->SetCaption(sFile);
        if (CIntervalTimer* ms = m->MemoryTimer())
            ms->setInterval(2000);
    }
}

void fPanel::ViewerClearAll()
{
    sViewedFile.clear();
    if (rtbViewer) {
        rtbViewer->clear();
        rtbViewer->document()->setModified(false);
    }
    if (picViewer)
        placeholder(picViewer)->clear();
}

void fPanel::ViewerFrameKill()
{
}
