// Folder sizes: each finished listing (with the pie chart on or Directory
// Size Read set) reads the size of every listed folder into its size cell
// and the shared caches, and leaves the totals the pie chart draws from.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <cmath>

#include "panel/FolderSizeReader.h"
#include "panel/FolderSizes.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

constexpr int kSizeColumn = 1;

// The running total takes each size rounded, halves to even.
qint64 addRounded(qint64 total, double kb)
{
    const double sum = double(total) + kb;
    return std::isfinite(sum) ? qint64(std::nearbyint(sum)) : total;
}

} // namespace

void fPanel::FillFolderSizes()
{
    QPointer<fPanel> self(this);
    lPieTotalKB = 0;
    if (m_host && m_host->FolderScanDepth() <= 1)
        ResetFolderSizeCaches();

    PTxShList* list = PTxShList1;
    const QString listed = list->Folder()->PathName();
    if (pieMode() || (m_host && m_host->DirectorySizeRead())) {
        for (int pos = 0; pos < list->Items().Count(); ++pos) {
            const PTxShListItem item = list->Items().Item(pos);
            if (!item)
                continue;
            const QString p = item.PathName();
            const QString s = list->GetItemText(pos, kSizeColumn);
            if (s.isEmpty() && !p.isEmpty()) {
                const QString name = item.DisplayName();
                QLabel* title = lblHdr[0];
                title->setProperty("Tag", title->text());
                title->setText(QStringLiteral("(Reading Folder Size)") + p);
                title->repaint();
                const std::optional<qint64> bytes = FolderSizeBytes(p, listed);
                title->setText(title->property("Tag").toString());
                title->repaint();
                // A folder that cannot be read, or a mount point of another file
                // system, keeps its empty cell and adds nothing.
                if (bytes) {
                    const double kb = double(*bytes) / 1024.0;
                    FolderSizeStore(p, kb);
                    lPieTotalKB = addRounded(lPieTotalKB, kb);
                    list->SetItemText(pos, kSizeColumn, FolderSizeCellText(kb));
                }
                QCoreApplication::processEvents();
                // The panel may be gone, or its list read again.
                if (!self || m_unloaded)
                    return;
                if (!item || item.Position() != pos || item.DisplayName() != name)
                    break;
            } else if (!s.isEmpty()) {
                const double v = SizeCellNumber(s);
                if (!p.isEmpty())
                    FileSizeStore(p, qint64(std::nearbyint(v)));
                lPieTotalKB = addRounded(lPieTotalKB, v);
            }
        }
        const QString folder = list->Folder()->PathName();
        if (IsMountRoot(folder)) {
            udtDiskSpace = VolumeSpaceKB(folder);
            lSlackKB = std::max<qint64>(0, udtDiskSpace.UsedKB - lPieTotalKB);
            lPieTotalKB = udtDiskSpace.TotalKB;
        }
    } else {
        // Both were switched off while the listing let events run: no folder is read.
        for (int pos = 0; pos < list->Items().Count(); ++pos) {
            const PTxShListItem item = list->Items().Item(pos);
            const QString p = item ? item.PathName() : QString();
            if (p.isEmpty())
                continue;
            const double v = SizeCellNumber(list->GetItemText(pos, kSizeColumn));
            if (v != 0) {
                FileSizeStore(p, qint64(std::nearbyint(v)));
                lPieTotalKB = addRounded(lPieTotalKB, v);
            }
        }
        lSlackKB = 0;
    }
    if (pieMode() && tmrPie)
        tmrPie->setInterval(1);
}
