// The viewer area of a panel. For now it shows which file was chosen; the
// viewers themselves come later.
#include <QLabel>
#include <QTextEdit>

#include "panel/fPanel.h"
#include "platform/timer/CIntervalTimer.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"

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
    if (fCorvane* m = gMainForm) {
        if (!sFile.isEmpty())
            m->setWindowTitle(sFile);
        if (m->tmrMS)
            m->tmrMS->setInterval(2000);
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
