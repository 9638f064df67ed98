#pragma once
// The panel's layout in twips: header row, list area, viewer area and the two
// splitters. Pure functions; the panel converts to pixels at the widget edge.

#include <QtCore/qnamespace.h>
#include <array>

#include "platform/shell/Twips.h"

inline constexpr int kHeaderHeight = 210;
inline constexpr int kBarThickness = 72;
inline constexpr int kOffScreenLeft = -20000;

// Kept between layouts (all start at 0).
struct PanelLayoutState {
    float nFtpBarPos = 0; // wanted left edge of the FTP bar
    int nFtpSplitLeft = 0;
    int nFtpSplitBar = 0;
    int nViewerBarLeft = 0;
    int nViewerBarTop = 0;
    int nViewerBarWidth = 0;
    int nViewerBarHeight = 0;
    bool bSplitDrag = false;
    bool bViewerDragX = false;
    bool bViewerDragY = false;
};

struct PanelLayoutInput {
    int W = 0; // inner width, twips
    int H = 0; // inner height, twips
    bool ftp = false;
    bool viewerShown = false;
    bool tiled = false; // viewer at the right of the list (upright bar)
};

struct PanelLayoutResult {
    int L0 = 0; // left edge of the list area
    TwipsRect list;
    bool viewerPlaced = false;
    TwipsRect viewer;
    TwipsRect viewerGrip;
    TwipsRect viewerBar;
    bool ftpPlaced = false;
    TwipsRect ftpGrip;
    TwipsRect ftpBar;
    TwipsRect ftpLeftFrame; // fraFTP(1)
};

// Updates the kept state as a layout does. Widths and heights are never
// negative.
PanelLayoutResult ComputePanelLayout(const PanelLayoutInput& in, PanelLayoutState& state);

// lblHdr(0..5) from the panel width and the current widths of lblHdr(1..4).
std::array<TwipsRect, 6> ComputeHeaderLayout(int W, int w1, int w2, int w3, int w4);

// Where a dragged bar may stand.
int ClampFtpBarLeft(int wanted, int W);
int ClampViewerBarLeft(int wanted, int L0, int W);
int ClampViewerBarTop(int wanted, int H);

// Remote-list columns of the FTP form: 6c, c and 3c with c = width \ 12.
// With a listing's Date column (`dateWidth`, the width its text needs) the
// other three share what the date leaves, c = (width - dateWidth) \ 10, so
// that all four fit the list beside its scroll bar.
std::array<int, 3> ComputeRemoteColumns(int listWidth, int dateWidth = 0);
// The header role in which a remote list's model may give the widest text
// of a column (a text the longest of the column's), for the column's fit.
inline constexpr int kWidestTextRole = Qt::UserRole + 0x5749;
