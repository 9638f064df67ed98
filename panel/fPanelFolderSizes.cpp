// Folder sizes: each finished listing (with the pie chart on or Directory
// Size Read set) reads the size of every listed folder into its size cell
// and the shared caches, and leaves the totals the pie chart draws from.
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <cmath>

#include "panel/FolderSizeReader.h"
#include "panel/FolderSizes.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// The place of a folder's Size column, in every view: in My Computer it
// holds the type, a text that is never empty, so no volume is walked.
constexpr int kSizeColumn = PTxShListModel::FolderColumn(ListColumn::Size);
// Work between two looks at pending events: one frame.
constexpr int kYieldMs = 16;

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
    const quint64 fill = ++m_sizeFill;
    lPieTotalKB = 0;
    if (gFolderScanDepth <= 1)
        ResetFolderSizeCaches();

    PTxShList* list = PTxShList1;
    const QString listed = list->Folder()->PathName();
    const auto sizesWanted = [this] {
        return pieMode() || (m_host && m_host->Option(PanelOption::DirectorySizeRead).toBool());
    };
    // This fill's numbers are the listed folder's alone: once the panel is
    // gone, shows another folder, has started a newer fill, or wants no
    // sizes any more, they are nobody's and nothing more is written.
    const auto overtaken = [&] {
        return !self || m_unloaded || m_sizeFill != fill || list->Folder()->PathName() != listed
            || !sizesWanted();
    };
    // On a volume root the chart may measure the items by what they take on it.
    const bool root = IsMountRoot(listed);
    qint64 allocatedKB = 0;
    bPieAllocated = false;
    if (sizesWanted()) {
        for (int pos = 0; pos < list->Items().Count(); ++pos) {
            const PTxShListItem item = list->Items().Item(pos);
            if (!item)
                continue;
            const QString p = item.PathName();
            const QString s = list->GetItemText(pos, kSizeColumn);
            if (s.isEmpty() && !p.isEmpty()) {
                const QString name = item.DisplayName();
                // The list was read again, or rows moved: the walk stops.
                const auto moved
                    = [&] { return !item || item.Position() != pos || item.DisplayName() != name; };
                QLabel* title = lblHdr[0];
                const QString caption = title->text();
                const QString reading = QStringLiteral("(Reading Folder Size)") + p;
                title->setProperty("Tag", caption);
                title->setText(reading);
                title->repaint();
                // A fill that started meanwhile may have taken the title over.
                const auto restoreTitle = [&] {
                    if (self && title->text() == reading) {
                        title->setText(caption);
                        title->repaint();
                    }
                };
                // Events run during the walk of a large tree as well.
                FolderSizeWalk walk(p, listed);
                bool abandoned = false;
                while (!walk.Step(QDeadlineTimer(kYieldMs))) {
                    QCoreApplication::processEvents();
                    if (overtaken()) {
                        restoreTitle();
                        return;
                    }
                    if (moved()) {
                        abandoned = true;
                        break;
                    }
                }
                restoreTitle();
                if (abandoned)
                    break;
                // A folder that cannot be read, or a mount point of another file
                // system, keeps its empty cell and adds nothing.
                if (const std::optional<TreeBytes> bytes = walk.Result()) {
                    const double kb = double(bytes->apparent) / 1024.0;
                    FolderSizeStore(p, kb);
                    lPieTotalKB = addRounded(lPieTotalKB, kb);
                    list->SetItemText(pos, kSizeColumn, FolderSizeCellText(kb));
                    if (root) {
                        const double onVolume = double(bytes->allocated) / 1024.0;
                        AllocatedSizeStore(p, onVolume);
                        allocatedKB = addRounded(allocatedKB, onVolume);
                    }
                }
                QCoreApplication::processEvents();
                if (overtaken())
                    return;
                if (moved())
                    break;
            } else if (!s.isEmpty()) {
                const double v = SizeCellNumber(s);
                if (!p.isEmpty()) {
                    FileSizeStore(p, qint64(std::nearbyint(v)));
                    const std::optional<qint64> onVolume
                        = root ? AllocatedFileBytes(p) : std::nullopt;
                    if (onVolume) {
                        AllocatedSizeStore(p, double(*onVolume) / 1024.0);
                        allocatedKB = addRounded(allocatedKB, double(*onVolume) / 1024.0);
                    }
                }
                lPieTotalKB = addRounded(lPieTotalKB, v);
            }
        }
        if (root) {
            udtDiskSpace = VolumeSpaceKB(listed);
            const VolumeRootTotals totals
                = VolumeRootPieTotals(lPieTotalKB, allocatedKB, udtDiskSpace);
            lSlackKB = totals.slackKB;
            lPieTotalKB = totals.totalKB;
            bPieAllocated = totals.allocated;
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
