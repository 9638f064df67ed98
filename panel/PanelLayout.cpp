/*
 * Divides the panel below its header between list and viewer, and holds bars and columns within
 * limits. ComputePanelLayout first settles the FTP bar, whose right edge L0 is where the rest
 * begins, then splits that rest at the viewer bar and derives the grips from both bars. It reads
 * the bar places and sizes left by the previous call, so the same input can give another result
 * after a different layout.
 */
#include "panel/PanelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

TwipsRect rect(int left, int top, int width, int height)
{
    // A panel smaller than its bars gives negative differences; they become empty areas here,
    // while left and top pass unchanged.
    return { left, top, std::max(0, width), std::max(0, height) };
}

} // namespace

PanelLayoutResult ComputePanelLayout(const PanelLayoutInput& in, PanelLayoutState& s)
{
    const int W = in.W;
    const int H = in.H;
    const int T = kHeaderHeight;
    const int B = kBarThickness;
    PanelLayoutResult r;

    if (in.ftp) {
        // The previous layout's left edge is tested, not the wanted one: a panel no wider than
        // that collapses the bar to 0.
        if (s.nFtpSplitLeft < W) {
            s.nFtpSplitLeft = int(std::lround(s.nFtpBarPos));
            s.nFtpSplitBar = B;
        } else {
            s.nFtpSplitLeft = 0;
            s.nFtpSplitBar = 0;
        }
    } else {
        s.nFtpSplitLeft = 0;
        s.nFtpSplitBar = 0;
    }
    const int L0 = s.nFtpSplitLeft + s.nFtpSplitBar;
    r.L0 = L0;

    if (in.viewerShown && !in.tiled) {
        s.nViewerBarLeft = L0;
        // A height of B shows that the last layout was stacked too, so the bar may keep its top.
        // Otherwise it is placed anew: H = 3210 gives 3000 * 2 / 3 + 210 = 2210.
        if (!(s.nViewerBarHeight == B && s.nViewerBarTop < H - T))
            s.nViewerBarTop = (H - T) * 2 / 3 + T;
        s.nViewerBarWidth = W - L0;
        s.nViewerBarHeight = B;
        r.viewer = rect(L0, T, s.nViewerBarWidth, s.nViewerBarTop - T);
        r.list = rect(L0, s.nViewerBarTop + B, std::abs(s.nViewerBarWidth),
            std::abs(H - (s.nViewerBarTop + B)));
    } else if (in.viewerShown) {
        // Here a width of B marks the upright bar. It starts again at one third when it was not
        // upright or lies outside L0 to W: L0 = 0 and W = 3000 give 1000.
        if (!(s.nViewerBarWidth == B && L0 < s.nViewerBarLeft && s.nViewerBarLeft < W))
            s.nViewerBarLeft = (W - L0) / 3 + L0;
        s.nViewerBarTop = T;
        s.nViewerBarWidth = B;
        s.nViewerBarHeight = H - T;
        r.viewer = rect(s.nViewerBarLeft + B, T, W - (s.nViewerBarLeft + B), H - T);
        r.list = rect(L0, T, std::abs(s.nViewerBarLeft - L0), std::abs(H - T));
    } else {
        r.list = rect(L0, T, W - L0, std::abs(H - T));
    }

    if (in.ftp) {
        r.ftpPlaced = true;
        r.ftpGrip = rect(s.nFtpSplitLeft, T, s.nFtpSplitBar + B, H - T);
        r.ftpBar = rect(s.nFtpSplitLeft, T, s.nFtpSplitBar, H - T);
        // The rounded place becomes the wanted one, so a collapsed bar also sets that to 0.
        s.nFtpBarPos = float(s.nFtpSplitLeft);
        r.ftpLeftFrame = rect(0, T, int(std::lround(s.nFtpBarPos)), H - T);
    }
    if (in.viewerShown) {
        r.viewerPlaced = true;
        r.viewerGrip = rect(
            s.nViewerBarLeft, s.nViewerBarTop, s.nViewerBarWidth + B, s.nViewerBarHeight + B);
        r.viewerBar
            = rect(s.nViewerBarLeft, s.nViewerBarTop, s.nViewerBarWidth, s.nViewerBarHeight);
    }
    return r;
}

std::array<TwipsRect, 6> ComputeHeaderLayout(int W, int w1, int w2, int w3, int w4)
{
    std::array<TwipsRect, 6> h;
    h[5] = rect(30, 0, 30, kHeaderHeight);
    h[0] = rect(60, 0, W + 2000, kHeaderHeight);
    // The labels hang from the right edge, each placed from the one before, so 3 must come before
    // 2. W = 10000 with widths 1000, 2000, 30 and 30 gives lefts 6940, 7940, 7970 and 9970.
    h[1] = rect(W - w1 - w2 - w3 - w4, 0, w1, kHeaderHeight);
    h[3] = rect(h[1].left + w1, 0, 30, kHeaderHeight);
    h[2] = rect(h[3].left + h[3].width, -30, w2, kHeaderHeight + 30);
    h[4] = rect(h[2].left + w2, 0, 30, kHeaderHeight);
    return h;
}

int ClampFtpBarLeft(int wanted, int W)
{
    // For W = 1000 the bar stays within 72 and 856. Below W = 216 the limits cross, a case
    // std::clamp does not allow.
    if (wanted > W - 2 * kBarThickness)
        return W - 2 * kBarThickness;
    if (wanted < kBarThickness)
        return kBarThickness;
    return wanted;
}

int ClampViewerBarLeft(int wanted, int L0, int W)
{
    if (wanted > W - 2 * kBarThickness)
        return W - 2 * kBarThickness;
    if (wanted < L0 + kBarThickness)
        return L0 + kBarThickness;
    return wanted;
}

int ClampViewerBarTop(int wanted, int H)
{
    const int h = kBarThickness;
    if (wanted > H - 2 * h)
        return H - 2 * h;
    if (wanted < kHeaderHeight + h)
        return kHeaderHeight + h;
    return wanted;
}

std::array<int, 3> ComputeRemoteColumns(int listWidth, int dateWidth)
{
    // The shares 6, 1 and 3 make ten parts, and the division rounds down, so they cannot exceed
    // the width: 1200 with a date of 200 gives 600, 100 and 300.
    const int c
        = dateWidth > 0 ? std::max(0, listWidth - dateWidth) / 10 : std::max(0, listWidth) / 12;
    return { 6 * c, c, 3 * c };
}
