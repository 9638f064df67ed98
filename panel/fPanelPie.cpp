// The pie chart of a local panel on its canvas picViewer: building it from
// the list and the size caches, showing it, and the clicks on its slices. On
// FTP panels the pie timer carries a deferred change of remote folder.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <optional>

#include "panel/FolderSizeReader.h"
#include "panel/FolderSizes.h"
#include "panel/FtpPanelHooks.h"
#include "panel/PanelHost.h"
#include "panel/PieAppearance.h"
#include "panel/PieChartPainter.h"
#include "panel/fPanel.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/Twips.h"
#include "platform/timer/CIntervalTimer.h"

namespace {

// Paints the chart on the canvas and passes its mouse buttons to the panel.
class PieCanvasWatch : public QObject {
public:
    // The canvas is the QObject parent, so Qt deletes the watch together with it and nobody has to
    // keep the pointer that watchPieCanvas creates.
    PieCanvasWatch(fPanel* panel, QWidget* canvas)
        : QObject(canvas)
        , m_panel(panel)
        , m_canvas(canvas)
    {
        canvas->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // m_panel is a QPointer and turns null once the panel is destroyed; events that still
        // reach the canvas then pass through untouched.
        if (watched != m_canvas || !m_panel)
            return false;
        switch (e->type()) {
        case QEvent::Paint:
            if (m_panel->pieMode() && !m_panel->pieImage.isNull()) {
                QPainter p(m_canvas);
                p.drawImage(0, 0, m_panel->pieImage);
            }
            // False lets the canvas go on to handle its own paint event after the chart has been
            // drawn.
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            if (!m_panel->pieMode())
                return false;
            auto* me = static_cast<QMouseEvent*>(e);
            // The chart's geometry is in twips, as InitPieCanvas sets it, so the pixel position is
            // scaled before the hit test. At 15 twips to the pixel, x = 20 becomes 300.
            const double t = TwipsPerPixel(m_canvas);
            const float x = float(me->position().x() * t);
            const float y = float(me->position().y() * t);
            const int button = ShellFormat::MouseButton(me->button());
            const int shift = ShellFormat::ShiftState(me->modifiers());
            if (e->type() == QEvent::MouseButtonPress)
                m_panel->picViewer_MouseDown(button, shift, x, y);
            else
                m_panel->picViewer_MouseUp(button, shift, x, y);
            // In pie mode the buttons belong to the chart, and the canvas's own handling does not
            // see them.
            return true;
        }
        default:
            return false;
        }
    }

private:
    QPointer<fPanel> m_panel;
    QWidget* m_canvas;
};

// Shows the busy pointer while a chart is built.
struct BusyPointer {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
    // gives it on every way out of the scope.
    BusyPointer() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void fPanel::watchPieCanvas()
{
    new PieCanvasWatch(this, picViewer);
}

void fPanel::tmrPie_Timer()
{
    // The interval is cleared before the work, not after it, so that an interval of 1 set during
    // the work survives and brings another run.
    if (tmrPie)
        tmrPie->setInterval(0);
    if (m_unloaded)
        return;
    if (bIsFtp) {
        if (FtpPanelHooks* hooks = ftpHooks())
            hooks->pieTimer(*this);
        return;
    }
    ViewerClearAll();
    BuildPieChart();
}

// Builds at once instead of waiting for the timer. Going through tmrPie_Timer also clears the
// interval, so a build already requested is not done twice.
void fPanel::RedrawPie()
{
    if (m_unloaded || bIsFtp || !pieMode() || !viewerShown())
        return;
    tmrPie_Timer();
}

void fPanel::InitPieCanvas()
{
    const double t = TwipsPerPixel(picViewer);
    pieChart.setCanvas(picViewer->width() * t, picViewer->height() * t, t);
    pieChart.InitPieCanvas(PTxShList1->Folder()->PathName());
}

// Draws from what FillFolderSizes left behind: the size caches, lPieTotalKB, lSlackKB,
// udtDiskSpace and bPieAllocated. These must belong to the folder now listed, so a build is
// requested at the end of a fill.
void fPanel::BuildPieChart()
{
    InitPieCanvas();
    PieListing listing;
    listing.folderPath = PTxShList1->Folder()->PathName();
    PTxShColumns& columns = PTxShList1->Columns();
    for (int c = 0; c < columns.Count(); ++c)
        listing.captions << columns.Caption(c);

    // Held outside the block so that the busy pointer, once set, stays until the image is
    // rendered. With fewer than three columns no items are gathered and the pointer does not
    // change, but the chart is still built.
    std::optional<BusyPointer> busy;
    if (listing.captions.size() >= 3) {
        busy.emplace();
        const int count = PTxShList1->Items().Count();
        listing.items.reserve(count);
        for (int pos = 0; pos < count; ++pos) {
            const PTxShListItem item = PTxShList1->Items().Item(pos);
            if (!item)
                continue;
            PieListItem entry { item.PathName(), item.DisplayName(), {} };
            for (int c = 0; c < 3; ++c)
                entry.cells << PTxShList1->GetItemText(pos, c);
            listing.items.append(entry);
        }
    }

    PieSources sources;
    sources.folderKB = FolderSizeLookup;
    sources.fileKB = FileSizeLookup;
    // FillFolderSizes stores allocated sizes of files and folders in the same cache, so the folder
    // lookup answers for both. The file lookup gives 0 to keep apparent sizes out of a chart whose
    // total is in allocated ones.
    if (bPieAllocated) {
        sources.folderKB = AllocatedSizeLookup;
        sources.fileKB = [](const QString&) { return qint64(0); };
    }
    sources.diskSpace = VolumeSpaceKB;
    sources.isDriveRoot = IsMountRoot;
    sources.isRestricted = IsRestrictedFolder;
    PieOptions options;
    if (PanelHost* m = m_host) {
        options.labelFormat = m->PieLabelFormat();
        options.smallPercent = m->PieSmallPercent();
    }
    pieChart.BuildPieChart(listing, sources, options, lPieTotalKB, lSlackKB, udtDiskSpace);
    // The image is kept because the canvas filter draws it again on each paint event; update()
    // only schedules such an event.
    pieImage = RenderPieChart(pieChart, CurrentPieLook(), picViewer->size());
    picViewer->update();
}

void fPanel::picViewer_MouseDown(int button, int, float x, float y)
{
    if (m_unloaded || !pieMode())
        return;
    const PieHit hit = pieChart.Hit(x, y);
    PTxShFolder* folder = PTxShList1->Folder();
    // A left click beside the chart goes up one folder; from the desktop it opens the drives
    // instead. Other buttons do nothing here.
    if (hit.outside) {
        if (button != PTxShList::LeftButton)
            return;
        if (folder->PathName().right(7) == QLatin1String("Desktop") || folder->IsDesktop())
            folder->setCSIDL(PTxShFolder::kCsidlDrives);
        else
            GoUp();
        return;
    }
    const QString key = hit.key;
    if (key.isEmpty())
        return;
    PanelHost* m = m_host;

    // Clicks on this slice move the threshold by 0.001: from 0.010 a left click stores 0.009 and a
    // right click 0.011.
    if (key == QLatin1String("Small")) {
        const double t = PieThreshold(m ? m->PieSmallPercent() : QString());
        // At the lowest step any button puts the threshold back to 0.01, so it is never stepped
        // down to zero.
        if (t <= 0.001) {
            if (m)
                m->SetPieSmallPercent(QStringLiteral("0.01"));
            return;
        }
        double next = 0;
        if (button == PTxShList::RightButton)
            next = t + 0.001;
        else if (button == PTxShList::LeftButton)
            next = t - 0.001;
        else
            return;
        if (m)
            m->SetPieSmallPercent(QString::number(next, 'f', 3));
        // The rebuild is left to the timer, so the chart is not replaced while this click is still
        // being handled.
        if (tmrPie)
            tmrPie->setInterval(1);
        return;
    }

    // The slice's item: selected alone.
    PTxShListItem found;
    QList<PTxShListItem> others;
    auto search = PTxShList1->StartSearch();
    search->setKind(PTxShItemSearch::kKindAll);
    for (PTxShListItem it = search->Next(); it; it = search->Next()) {
        // The first item with the slice's path is taken. Other selected items are collected first
        // and deselected in one call after the search, so the selection does not change under the
        // running enumeration.
        if (!found && it.PathName() == key)
            found = it;
        else if (it.Selected())
            others << it;
    }
    // A slice whose item is gone from the list or from the disk: the chart
    // is out of date, so the list is read again and the chart follows.
    const PathKind kind = KindOfPath(key);
    if (!found || kind == PathKind::Missing) {
        PTxShList1->Refresh();
        return;
    }
    PTxShList1->SetItemsSelected(others, false);
    found.setSelected(true);

    QPointer<fPanel> self(this);
    const auto view = [&] {
        sViewedFile = key;
        ViewFile(key);
    };
    // A left click on a folder runs its default action whatever the setting. For other items "1"
    // views, "2" runs the default action, and any other value only selects.
    if (button == PTxShList::LeftButton) {
        const QString tag = m ? m->PieLeftClick() : QString();
        if (kind == PathKind::Folder)
            found.DefaultAction();
        else if (tag == QLatin1String("1"))
            view();
        else if (tag == QLatin1String("2"))
            found.DefaultAction();
    } else if (button == PTxShList::RightButton) {
        const QString tag = m ? m->PieRightClick() : QString();
        if (tag == QLatin1String("1")) {
            found.DoCommand(QStringLiteral("properties"));
        } else if (tag == QLatin1String("2")) {
            // Asks first, then moves the item to the trash.
            found.DoCommand(QStringLiteral("delete"));
            // The panel may be gone or unloaded by the time the command returns, so self is tested
            // before any member is read.
            if (!self || m_unloaded)
                return;
            PTxShList1->Refresh();
            if (tmrPie)
                tmrPie->setInterval(1);
        } else {
            // Any other setting, the empty one without a host included, views the item.
            view();
        }
    }
}

// Counterpart of the press: what ViewFile put in the viewer is cleared on release, so the view
// lasts while the button is held.
void fPanel::picViewer_MouseUp(int, int, float, float)
{
    if (!m_unloaded && pieMode())
        ViewerClearAll();
}
