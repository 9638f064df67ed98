// Layout of a panel and its two splitters.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "panel/PanelHost.h"
#include "panel/PanelLayout.h"
#include "panel/PanelSettingsKeys.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/Twips.h"

void fPanel::Form_Resize()
{
    PanelHost* m = m_host;
    const PanelHostState state = m ? m->State() : PanelHostState();
    if (state.resizeLocked || m_unloaded)
        return;
    if (state.minimized)
        return;
    const int W = WidthTwips(this);
    const int H = HeightTwips(this);
    if (m)
        m->SetPanelResizeLock(true);
    const bool tiled = m && m->Option(PanelOption::TileViewerVertically).toBool();

    const PanelLayoutResult r = ComputePanelLayout({ W, H, bIsFtp, viewerShown(), tiled }, layout);

    if (r.ftpPlaced) {
        MoveTwips(imgSpl, r.ftpGrip);
        MoveTwips(picSpl, r.ftpBar);
    }
    if (r.viewerPlaced) {
        MoveTwips(picViewer, r.viewer);
        MoveTwips(imgViewerSpl, r.viewerGrip);
        MoveTwips(picSpl, r.viewerBar);
    }
    if (bIsFtp) {
        MoveLeftTwips(PTxShList1, kOffScreenLeft);
        PTxShList1->setFocusPolicy(Qt::NoFocus);
        lvArray[0]->setFocusPolicy(Qt::StrongFocus);
        MoveTwips(fraFTP[1], r.ftpLeftFrame);
        fraFTP_Resize(1);
        MoveTwips(fraFTP[0], r.list);
        fraFTP_Resize(0);
        ResizeRemoteColumns();
    } else {
        MoveLeftTwips(fraFTP[1], kOffScreenLeft);
        MoveLeftTwips(fraFTP[0], kOffScreenLeft);
        lvArray[0]->setFocusPolicy(Qt::NoFocus);
        MoveTwips(PTxShList1, r.list);
        PTxShList1->setFocusPolicy(Qt::StrongFocus);
    }

    const auto hdr = ComputeHeaderLayout(W, WidthTwips(lblHdr[1]), WidthTwips(lblHdr[2]),
        WidthTwips(lblHdr[3]), WidthTwips(lblHdr[4]));
    for (int i : { 5, 0, 1, 3, 2, 4 })
        MoveTwips(lblHdr[i], hdr[i]);
    // The title runs on under the labels at the right and past the panel's
    // edge, so it always starts at the left, whatever side the panel is on.
    lblHdr[0]->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    for (int i : { 1, 3, 2, 4 })
        lblHdr[i]->raise();
    if (m)
        m->SetPanelResizeLock(false);
}

namespace {

// What a column's cells need: the widest text the model names for it, or
// the view's own measure of its rows; never less than its caption.
int FittedWidth(QTreeView* list, int column)
{
    int cells = 0;
    const QVariant widest = list->model()->headerData(column, Qt::Horizontal, kWidestTextRole);
    if (widest.isValid()) {
        // As an item's text is laid out: a margin each side.
        const int margin
            = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        cells = list->fontMetrics().horizontalAdvance(widest.toString()) + 2 * margin + 4;
    } else {
        cells = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column);
    }
    return std::max(cells, list->header()->sectionSizeHint(column));
}

} // namespace

void fPanel::ResizeRemoteColumns()
{
    QTreeView* list = lvArray[0];
    const int last = list->header()->count();
    if (last <= 0 || !list->model())
        return;
    const int room = list->viewport()->width();
    if (last < 4) {
        // The site settings: the label column (shown first) fits its labels,
        // the value takes the rest.
        if (last < 2) {
            list->setColumnWidth(0, room);
            return;
        }
        const int labels = std::min(FittedWidth(list, 1), room * 2 / 3);
        list->setColumnWidth(1, labels);
        list->setColumnWidth(0, std::max(room - labels, list->header()->sectionSizeHint(0)));
        return;
    }
    // A listing (Name, Size, Date, Attributes and any after them) shows its
    // dates and sizes whole.
    const int datePixels
        = list->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 12;
    // Inside the frame and beside the scroll bar.
    const auto cols
        = ComputeRemoteColumns(PixelsToTwips(this, room), PixelsToTwips(this, datePixels));
    QHeaderView* header = list->header();
    const auto width
        = [header](int wanted) { return std::max(wanted, header->minimumSectionSize()); };
    const int sizePixels = width(FittedWidth(list, 1));
    // The last column is the one whose index is the column count.
    const int lastPixels = width(TwipsToPixels(this, cols[2]));
    int others = sizePixels + width(datePixels) + lastPixels;
    for (int c = 3; c < last - 1; ++c)
        others += list->columnWidth(c);
    // The name takes what the others leave (a stretched last column would
    // read back as wider than it was set).
    list->setColumnWidth(0, width(room - others));
    list->setColumnWidth(1, sizePixels);
    list->setColumnWidth(2, datePixels);
    list->setColumnWidth(last - 1, lastPixels);
}

// --------------------------------------------------------------- splitters

void fPanel::takeSnapshot()
{
    // What lies under the bar, inverted: the bar shows it as it moves.
    QWidget* area = parentWidget() ? parentWidget() : this;
    m_snapshot = area->grab().toImage();
    m_snapshot.invertPixels();
}

void fPanel::paintBar()
{
    auto* bar = static_cast<QLabel*>(picSpl);
    QWidget* area = parentWidget();
    const QPoint origin = area ? mapTo(area, bar->pos()) : bar->pos();
    const qreal ratio = m_snapshot.devicePixelRatio() > 0 ? m_snapshot.devicePixelRatio() : 1.0;
    const QRect src(QPointF(origin * ratio).toPoint(), QSizeF(bar->size() * ratio).toSize());
    QPixmap pm = QPixmap::fromImage(m_snapshot.copy(src));
    pm.setDevicePixelRatio(ratio);
    bar->setPixmap(pm);
}

void fPanel::splitterMouseDown(QWidget* grip)
{
    const int gl = LeftTwips(grip);
    const int gt = TopTwips(grip);
    if (grip == imgSpl) {
        MoveTwips(picSpl, { gl, gt, WidthTwips(grip) / 2, HeightTwips(grip) });
        layout.bSplitDrag = true;
    } else {
        const int w = WidthTwips(grip) - kBarThickness;
        const int h = HeightTwips(grip) - kBarThickness;
        MoveTwips(picSpl, { gl, gt, w, h });
        if (h > w)
            layout.bViewerDragX = true;
        else
            layout.bViewerDragY = true;
    }
    picSpl->raise();
    takeSnapshot();
    picSpl->show();
    paintBar();
}

void fPanel::splitterMouseMove(QWidget* grip, int xTwips, int yTwips)
{
    const int W = WidthTwips(this);
    const int H = HeightTwips(this);
    if (grip == imgSpl && layout.bSplitDrag) {
        MoveLeftTwips(picSpl, ClampFtpBarLeft(LeftTwips(grip) + xTwips, W));
        paintBar();
    } else if (grip == imgViewerSpl && layout.bViewerDragX) {
        const int L0 = layout.nFtpSplitLeft + layout.nFtpSplitBar;
        MoveLeftTwips(picSpl, ClampViewerBarLeft(LeftTwips(grip) + xTwips, L0, W));
        paintBar();
    } else if (grip == imgViewerSpl && layout.bViewerDragY) {
        const int top = ClampViewerBarTop(TopTwips(grip) + yTwips, H);
        picSpl->move(picSpl->x(), TwipsToPixels(this, top));
        paintBar();
    }
}

void fPanel::splitterMouseUp(QWidget* grip)
{
    if (grip == imgSpl) {
        if (!layout.bSplitDrag)
            return;
        layout.nFtpBarPos = float(std::abs(LeftTwips(picSpl)));
        fraFTP[1]->resize(TwipsToPixels(this, int(layout.nFtpBarPos)), fraFTP[1]->height());
        WriteSettingText(kFtpBarValueName, QString::number(double(layout.nFtpBarPos)));
        layout.bSplitDrag = false;
    } else {
        if (!layout.bViewerDragX && !layout.bViewerDragY)
            return;
        if (layout.bViewerDragX)
            layout.nViewerBarLeft = LeftTwips(picSpl);
        if (layout.bViewerDragY)
            layout.nViewerBarTop = TopTwips(picSpl);
        layout.bViewerDragX = false;
        layout.bViewerDragY = false;
    }
    picSpl->hide();
    m_snapshot = QImage();
    Form_Resize();
}
