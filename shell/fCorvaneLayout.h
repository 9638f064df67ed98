#pragma once
// The main window's layout arithmetic, in twips. Pure functions: the window
// converts to pixels once, at the widget boundary.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

#include "platform/shell/Twips.h"

// A control that must not be seen stands at left -20000.
inline constexpr int kHiddenLeft = -20000;
// A control counts as shown while its left edge is not below -10000.
inline constexpr bool IsShownAtLeft(int leftTwips)
{
    return leftTwips >= -10000;
}

// "Half" of a length: rounded to a whole number (halves to even), then
// divided by 2 with the remainder dropped.
int HalfOf(double length);
// Whole number nearest to v, halves to even.
int RoundHalfEven(double v);

// The docked regions around the client area.
struct DockInput {
    int innerWidth = 0; // the window's inner area below the menu bar
    int innerHeight = 0;
    int toolbar0Height = 0;
    int toolbar1Height = 0;
    int tabBarHeight = 0;
    bool tabBarBottom = false;
    int treeWidth = 0; // fraPanel(2)
    int splitterWidth = 90; // picSplMDI
    bool sideBarVisible = false;
    int sideBarWidth = 1530; // fraPanel(0)
};
struct DockLayout {
    TwipsRect toolbar0;
    TwipsRect toolbar1;
    TwipsRect tabBar;
    TwipsRect treePane;
    TwipsRect splitter;
    TwipsRect sideBar; // width 0 when hidden
    TwipsRect client; // CW x CH
};
DockLayout ComputeDocking(const DockInput& in);

// The path box in the path toolbar: left, top 15 and width; buttonCount is
// the toolbar's number of buttons, every one after the first as wide as the
// second.
TwipsRect PathBoxRect(
    int firstButtonWidth, int secondButtonWidth, int buttonCount, int outerWidth, int height);

// Inside the tab bar.
struct TabBarLayout {
    TwipsRect combo; // PTxShCombo1; height left to the caller
    TwipsRect ts[2];
    TwipsRect lblts[2];
};
TabBarLayout ComputeTabBar(
    int treeWidth, int splitterLeft, int splitterWidth, int clientWidth, bool tabBarBottom);

// Where the panels go. state: gPanelState (non-zero: maximised);
// arrangeMode: gArrangeMode (1 one above the other, else side by side).
// Tiled: the target rectangles of the left strip's and the right strip's
// shown panels. Maximised: the active panel's rectangle in `left`.
struct PanelTargets {
    TwipsRect left;
    TwipsRect right;
};
PanelTargets ComputePanelTargets(int state, int arrangeMode, int clientWidth, int clientHeight);

// Side bar: the shortcut entries QHI(0..40) stack upward from the bottom.
TwipsRect ShortcutEntryRect(int index, int sideBarWidth, int clientHeight, int entryWidth,
    int entryHeight, int entry0Height);
// lblDrop fills the gap between lblCmd(0) and QHI(0); height may be negative
// (the caller then leaves the label as it was).
TwipsRect DropLabelRect(int sideBarWidth, int cmd0Bottom, int entry0Top);

// Splitter picSplMDI. Double-click: the new tree pane width.
int SplitterDoubleClickWidth(int treeWidth, int storedWidth);
// Mouse move with the left button: the new tree pane width, or -1 when the
// tree pane would not fit in the window.
int SplitterDragWidth(int treeWidth, double xTwips, int splitterWidth, int outerWidth);

// The window's place on its first normal showing, from the stored texts;
// a text that is not a number gives that value's default.
struct WindowPlace {
    int left = 1000;
    int top = 0;
    int width = 0;
    int height = 6000;
};
WindowPlace RestoredWindowPlace(const QString& mainLeft, const QString& mainTop,
    const QString& mainWidth, const QString& mainHeight, int screenWidth);

// The client rectangle moved, and cut where it must, so that it and its
// frame stand inside the available area of the screen (pixels).
QRect OnScreenClientRect(const QRect& client, const QRect& available, const QMargins& frame);

// A stored client rectangle held to the screens' available areas: left as it
// is inside one of them, else put on the area it overlaps most (the first
// area when it overlaps none) as OnScreenClientRect puts it.
QRect StoredClientRectOnScreens(
    const QRect& client, const QList<QRect>& areas, const QMargins& frame);

// Number parsing of stored texts ("3000", "1234.5"); ok false when not a number.
double StoredNumber(const QString& text, bool* ok);
