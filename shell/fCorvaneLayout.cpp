/*
 * Works out where the parts of the main window go, as plain arithmetic on the values passed in.
 * Nothing here reads a widget or keeps state between calls, so results depend on the arguments
 * alone. Layouts and stored settings share the same rounding. A stored window rectangle is placed
 * by choosing a screen first and then fitting the rectangle into it.
 */
#include "shell/fCorvaneLayout.h"

#include <QtGlobal>
#include <cmath>

// Rounds ties to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. NaN and infinities give 0,
// and values beyond int are clamped, because converting them would be undefined.
int RoundHalfEven(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v); // default rounding mode: to nearest, ties to even
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483648.0)
        return -2147483647 - 1;
    return int(r);
}

// Rounds before the integer division, which drops the remainder: 1001 gives 500, so two halves can
// fall one unit short of the whole.
int HalfOf(double length)
{
    return RoundHalfEven(length) / 2;
}

DockLayout ComputeDocking(const DockInput& in)
{
    DockLayout d;
    int top = 0;
    int bottom = in.innerHeight;
    d.toolbar0 = { 0, top, in.innerWidth, in.toolbar0Height };
    top += in.toolbar0Height;
    d.toolbar1 = { 0, top, in.innerWidth, in.toolbar1Height };
    top += in.toolbar1Height;
    if (in.tabBarBottom) {
        bottom -= in.tabBarHeight;
        d.tabBar = { 0, bottom, in.innerWidth, in.tabBarHeight };
    } else {
        d.tabBar = { 0, top, in.innerWidth, in.tabBarHeight };
        top += in.tabBarHeight;
    }
    const int height = bottom - top > 0 ? bottom - top : 0;
    int left = 0;
    // The clamped tree width, not the one passed in, moves the splitter and client, so a negative
    // width acts as a closed tree.
    d.treePane = { left, top, in.treeWidth > 0 ? in.treeWidth : 0, height };
    left += d.treePane.width;
    d.splitter = { left, top, in.splitterWidth, height };
    left += in.splitterWidth;
    int right = in.innerWidth;
    if (in.sideBarVisible) {
        right -= in.sideBarWidth;
        d.sideBar = { right, top, in.sideBarWidth, height };
    } else {
        d.sideBar = { right, top, 0, height };
    }
    d.client = { left, top, right - left > 0 ? right - left : 0, height };
    return d;
}

TwipsRect PathBoxRect(
    int firstButtonWidth, int secondButtonWidth, int buttonCount, int outerWidth, int height)
{
    const int n = buttonCount;
    // With button widths 400 and 300, three buttons and an outer width of 5000, the box starts at
    // 1000 and is 3700 wide, which leaves 300 free at its right.
    const int left = firstButtonWidth + (n - 1) * secondButtonWidth;
    const int width = std::abs(outerWidth - firstButtonWidth - n * secondButtonWidth);
    return { left, 15, width, height };
}

TabBarLayout ComputeTabBar(
    int treeWidth, int splitterLeft, int splitterWidth, int clientWidth, bool tabBarBottom)
{
    TabBarLayout t;
    t.combo = { 30, 30, treeWidth - 30, 0 };
    const int x0 = splitterLeft + splitterWidth;
    const int top = tabBarBottom ? 30 : 60;
    const int half = HalfOf(clientWidth);
    t.ts[0] = { x0, top, half, 360 };
    t.ts[1] = { x0 + half, top, half, 360 };
    for (int i = 0; i < 2; ++i)
        t.lblts[i] = { t.ts[i].left, 0, t.ts[i].width, 30 };
    return t;
}

PanelTargets ComputePanelTargets(int state, int arrangeMode, int clientWidth, int clientHeight)
{
    PanelTargets p;
    // Any nonzero state gives both panels the whole client area, one over the other; only
    // otherwise does the arrange mode count.
    if (state != 0) {
        p.left = { 0, 0, clientWidth, clientHeight };
        p.right = p.left;
    } else if (arrangeMode != 1) {
        const int half = HalfOf(clientWidth);
        p.left = { 0, 0, half, clientHeight };
        p.right = { half, 0, half, clientHeight };
    } else {
        const int half = HalfOf(clientHeight);
        p.left = { 0, 0, clientWidth, half };
        p.right = { 0, half, clientWidth, half };
    }
    return p;
}

TwipsRect ShortcutEntryRect(int index, int sideBarWidth, int clientHeight, int entryWidth,
    int entryHeight, int entry0Height)
{
    const int top0 = clientHeight - entry0Height;
    if (index == 0)
        return { 0, top0, sideBarWidth, entry0Height };
    // Entries stack upwards from entry 0 with gaps of 52: if top0 is 5600 and entryHeight 300,
    // entry 1 starts at 5248 and entry 2 at 4896.
    return { HalfOf(sideBarWidth - entryWidth), top0 - index * (entryHeight + 52), entryWidth,
        entryHeight };
}

TwipsRect DropLabelRect(int sideBarWidth, int cmd0Bottom, int entry0Top)
{
    return { 0, cmd0Bottom, sideBarWidth, entry0Top - cmd0Bottom };
}

int SplitterDoubleClickWidth(int treeWidth, int storedWidth)
{
    if (treeWidth > 100)
        return 0;
    return storedWidth > 100 ? storedWidth : 3000;
}

int SplitterDragWidth(int treeWidth, double xTwips, int splitterWidth, int outerWidth)
{
    // Taking off half the splitter measures the drag from its middle: tree 3000, x 200 and
    // splitter 60 give 3170. A result of -1 means too wide, while 0 is a closed tree.
    const int d = RoundHalfEven(xTwips - HalfOf(splitterWidth));
    const int w = treeWidth + d;
    if (w > outerWidth - splitterWidth)
        return -1;
    return w > 0 ? w : 0;
}

double StoredNumber(const QString& text, bool* ok)
{
    bool good = false;
    const double v = text.trimmed().toDouble(&good);
    const bool finite = good && std::isfinite(v);
    if (ok)
        *ok = finite;
    return finite ? v : 0.0;
}

WindowPlace RestoredWindowPlace(const QString& mainLeft, const QString& mainTop,
    const QString& mainWidth, const QString& mainHeight, int screenWidth)
{
    WindowPlace p;
    bool ok = false;
    const double l = StoredNumber(mainLeft, &ok);
    p.left = ok ? RoundHalfEven(l) : 1000;
    if (p.left < -10000)
        p.left = 1000;
    const double t = StoredNumber(mainTop, &ok);
    p.top = ok ? RoundHalfEven(t) : 0;
    const double w = StoredNumber(mainWidth, &ok);
    p.width = ok && w > 0 ? RoundHalfEven(w) : screenWidth - 3000;
    const double h = StoredNumber(mainHeight, &ok);
    p.height = ok && h > 0 ? RoundHalfEven(h) : 6000;
    return p;
}

QRect OnScreenClientRect(const QRect& client, const QRect& available, const QMargins& frame)
{
    if (!available.isValid())
        return client;
    const QRect inner = available.marginsRemoved(frame);
    QRect r = client;
    r.setWidth(qMax(1, qMin(r.width(), inner.width())));
    r.setHeight(qMax(1, qMin(r.height(), inner.height())));
    // The size is cut down first so that the bounds fit it. QRect's right edge is left + width -
    // 1, hence the + 1: an inner area from 0 to 999 lets a width of 400 start at 600 at most.
    r.moveLeft(qBound(inner.left(), r.left(), inner.right() - r.width() + 1));
    r.moveTop(qBound(inner.top(), r.top(), inner.bottom() - r.height() + 1));
    return r;
}

QRect StoredClientRectOnScreens(
    const QRect& client, const QList<QRect>& areas, const QMargins& frame)
{
    if (areas.isEmpty())
        return client;
    // Starting below zero makes the first screen win even without any overlap, and on a tie the
    // earlier screen stays.
    qint64 best = -1;
    QRect target = areas.first();
    for (const QRect& area : areas) {
        if (area.contains(client))
            return client;
        const QRect common = area.intersected(client);
        const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (overlap > best) {
            best = overlap;
            target = area;
        }
    }
    return OnScreenClientRect(client, target, frame);
}
