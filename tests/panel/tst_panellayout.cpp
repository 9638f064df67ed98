// Layout of a panel in twips: the design's own numbers.
#include <QtTest>

#include "panel/PanelLayout.h"

// Feeds panel sizes and a kept state to the layout functions and compares the rectangles they
// return with fixed numbers. ComputePanelLayout reads and updates a PanelLayoutState, so tests
// that call it repeatedly check how a bar position survives, resets or collapses from one call to
// the next. The header and drag-limit functions take plain numbers and need no state. The
// declaration here lets TwipsRect travel through the data tables, and the toString functions below
// make a failed comparison print its numbers.
Q_DECLARE_METATYPE(TwipsRect)

namespace {
char* toString(const TwipsRect& r)
{
    return QTest::toString(
        QStringLiteral("(%1, %2, %3, %4)").arg(r.left).arg(r.top).arg(r.width).arg(r.height));
}
} // namespace

namespace QTest {
// QCOMPARE looks for this specialisation in the QTest namespace; without it a mismatch would be
// reported without the two rectangles. The returned text is allocated on the heap and released by
// the test framework.
template <> char* toString(const TwipsRect& r)
{
    return ::toString(r);
}
}

class tst_PanelLayout : public QObject {
    Q_OBJECT
private slots:
    void firstLayout_data();
    void firstLayout();
    void keptBarPosition_data();
    void keptBarPosition();
    void ftpSplitCollapses();
    void header();
    void dragLimits_data();
    void dragLimits();
    void sizesNeverNegative();
};

void tst_PanelLayout::firstLayout_data()
{
    QTest::addColumn<bool>("viewer");
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<TwipsRect>("list");
    QTest::addColumn<TwipsRect>("viewerRect");
    QTest::addColumn<TwipsRect>("bar");

    // The header takes 210 of the height 4000 and leaves 3790. Two thirds of that, cut to 2526, go
    // to the viewer, so the bar starts at 210 + 2526 = 2736. The list follows at 2736 + 72 = 2808
    // and gets the remaining 1192.
    QTest::newRow("viewer above") << true << false << TwipsRect { 0, 2808, 6000, 1192 }
                                  << TwipsRect { 0, 210, 6000, 2526 }
                                  << TwipsRect { 0, 2736, 6000, 72 };
    // Side by side, the list gets a third of the width, 2000, and the viewer starts after the bar
    // at 2072 with 6000 - 2072 = 3928.
    QTest::newRow("viewer tiled") << true << true << TwipsRect { 0, 210, 2000, 3790 }
                                  << TwipsRect { 2072, 210, 3928, 3790 }
                                  << TwipsRect { 2000, 210, 72, 3790 };
    QTest::newRow("no viewer") << false << false << TwipsRect { 0, 210, 6000, 3790 } << TwipsRect {}
                               << TwipsRect {};
}

void tst_PanelLayout::firstLayout()
{
    QFETCH(bool, viewer);
    QFETCH(bool, tiled);
    QFETCH(TwipsRect, list);
    QFETCH(TwipsRect, viewerRect);
    QFETCH(TwipsRect, bar);
    PanelLayoutState s;
    const auto r = ComputePanelLayout({ 6000, 4000, false, viewer, tiled }, s);
    QCOMPARE(r.list, list);
    QCOMPARE(r.viewer, viewerRect);
    QCOMPARE(r.viewerBar, bar);
    // The grip starts where the bar does but is 72 larger both ways: a flat bar of 6000 by 72 has
    // a grip of 6072 by 144.
    if (viewer)
        QCOMPARE(r.viewerGrip,
            (TwipsRect { r.viewerBar.left, r.viewerBar.top, r.viewerBar.width + 72,
                r.viewerBar.height + 72 }));
}

void tst_PanelLayout::keptBarPosition_data()
{
    QTest::addColumn<bool>("firstTiled");
    QTest::addColumn<int>("dragged"); // bar position set by a drag
    QTest::addColumn<bool>("nextTiled");
    QTest::addColumn<int>("nextH");
    QTest::addColumn<int>("expected"); // bar top (flat) or left (upright)

    QTest::newRow("flat kept") << false << 1000 << false << 4000 << 1000;
    // A bar at 3000 has no place in a panel 3000 high, so the first-layout rule applies again: 210
    // + two thirds of 2790 = 2070.
    QTest::newRow("flat reset when panel shrinks") << false << 3000 << false << 3000 << 2070;
    QTest::newRow("flat to upright resets") << false << 1000 << true << 4000 << 2000;
    QTest::newRow("upright kept") << true << 4500 << true << 4000 << 4500;
    QTest::newRow("upright to flat resets") << true << 4500 << false << 4000 << 2736;
}

void tst_PanelLayout::keptBarPosition()
{
    QFETCH(bool, firstTiled);
    QFETCH(int, dragged);
    QFETCH(bool, nextTiled);
    QFETCH(int, nextH);
    QFETCH(int, expected);
    PanelLayoutState s;
    // The first call leaves the bar's orientation in the state, which is how the second call can
    // tell that it has changed. Its result is not needed. Writing the field afterwards stands in
    // for a drag.
    ComputePanelLayout({ 6000, 4000, false, true, firstTiled }, s);
    if (firstTiled)
        s.nViewerBarLeft = dragged;
    else
        s.nViewerBarTop = dragged;
    const auto r = ComputePanelLayout({ 6000, nextH, false, true, nextTiled }, s);
    QCOMPARE(nextTiled ? r.viewerBar.left : r.viewerBar.top, expected);
}

void tst_PanelLayout::ftpSplitCollapses()
{
    // splFM 3000 in a panel 2500 wide: used once, then collapsed, then a bar
    // at the far left.
    PanelLayoutState s;
    s.nFtpBarPos = 3000;
    // The three calls have the same input, so the differences between their results come from the
    // state alone and the order of the checks matters. L0 is where the space right of the split
    // begins: 3000 + 72 = 3072 in this first call.
    auto r = ComputePanelLayout({ 2500, 4000, true, false, false }, s);
    QCOMPARE(r.ftpBar, (TwipsRect { 3000, 210, 72, 3790 }));
    QCOMPARE(r.ftpLeftFrame.width, 3000);
    QCOMPARE(r.L0, 3072);

    r = ComputePanelLayout({ 2500, 4000, true, false, false }, s);
    QCOMPARE(r.ftpBar, (TwipsRect { 0, 210, 0, 3790 }));
    QCOMPARE(r.ftpLeftFrame.width, 0);
    QCOMPARE(r.L0, 0);

    r = ComputePanelLayout({ 2500, 4000, true, false, false }, s);
    // The bar is back with its width of 72 at the left edge, and the list gets 2500 - 72 = 2428.
    QCOMPARE(r.ftpBar, (TwipsRect { 0, 210, 72, 3790 }));
    QCOMPARE(r.ftpGrip.width, 144);
    QCOMPARE(r.list, (TwipsRect { 72, 210, 2428, 3790 }));

    // A local panel never has an FTP split.
    PanelLayoutState local;
    local.nFtpBarPos = 3000;
    QCOMPARE(ComputePanelLayout({ 6000, 4000, false, false, false }, local).L0, 0);
}

void tst_PanelLayout::header()
{
    // The right-hand parts are placed from the right edge inwards: 6000 - 30 = 5970, - 195 = 5775,
    // - 30 = 5745, - 855 = 4890. Part 2 starts 30 above the others and is 30 taller, so its bottom
    // is at 210 too.
    const auto h = ComputeHeaderLayout(6000, 855, 195, 30, 30);
    QCOMPARE(h[5], (TwipsRect { 30, 0, 30, 210 }));
    QCOMPARE(h[0], (TwipsRect { 60, 0, 8000, 210 }));
    QCOMPARE(h[1], (TwipsRect { 4890, 0, 855, 210 }));
    QCOMPARE(h[3], (TwipsRect { 5745, 0, 30, 210 }));
    QCOMPARE(h[2], (TwipsRect { 5775, -30, 195, 240 }));
    QCOMPARE(h[4], (TwipsRect { 5970, 0, 30, 210 }));
}

void tst_PanelLayout::dragLimits_data()
{
    QTest::addColumn<int>("kind"); // 0 FTP bar, 1 upright viewer bar, 2 flat viewer bar
    QTest::addColumn<int>("wanted");
    QTest::addColumn<int>("expected");

    // The upper limit leaves 144 free at the far edge: 6000 - 144 = 5856 for upright bars, 4000 -
    // 144 = 3856 for the flat one. The lower limit is 72 past the start of the space: 72 for the
    // FTP bar, 1500 + 72 = 1572 beside a split, 210 + 72 = 282 below the header.
    QTest::newRow("ftp beyond right") << 0 << 5990 << 5856;
    QTest::newRow("ftp below 72") << 0 << 10 << 72;
    QTest::newRow("ftp inside") << 0 << 3000 << 3000;
    QTest::newRow("upright beyond right") << 1 << 5900 << 5856;
    QTest::newRow("upright left of list") << 1 << 1000 << 1572; // L0 1500
    QTest::newRow("flat above 282") << 2 << 100 << 282;
    QTest::newRow("flat below H-144") << 2 << 3950 << 3856;
    QTest::newRow("flat inside") << 2 << 2000 << 2000;
}

void tst_PanelLayout::dragLimits()
{
    QFETCH(int, kind);
    QFETCH(int, wanted);
    QFETCH(int, expected);
    const int got = kind == 0 ? ClampFtpBarLeft(wanted, 6000)
        : kind == 1           ? ClampViewerBarLeft(wanted, 1500, 6000)
                              : ClampViewerBarTop(wanted, 4000);
    QCOMPARE(got, expected);
}

void tst_PanelLayout::sizesNeverNegative()
{
    // An upright bar kept just left of the right edge of a panel that then
    // got narrower than the bar: nothing may come out negative.
    PanelLayoutState s;
    ComputePanelLayout({ 6000, 4000, false, true, true }, s);
    // The bar would end at 5990 + 72 = 6062, which is 62 past the width of 6000, so the viewer's
    // width has to stop at 0. The height of 100 in the next call is also less than the 210 of the
    // header.
    s.nViewerBarLeft = 5990;
    auto r = ComputePanelLayout({ 6000, 100, false, true, true }, s);
    for (const TwipsRect& t : { r.list, r.viewer, r.viewerBar, r.viewerGrip }) {
        QVERIFY(t.width >= 0);
        QVERIFY(t.height >= 0);
    }
    QCOMPARE(r.viewer.width, 0);
    PanelLayoutState flat;
    // A fresh state makes the layout choose the bar's place itself, in a height of 150 that the
    // header alone exceeds.
    r = ComputePanelLayout({ 100, 150, false, true, false }, flat);
    QVERIFY(r.viewer.height >= 0 && r.list.height >= 0 && r.list.width >= 0);
}

QTEST_APPLESS_MAIN(tst_PanelLayout)
#include "tst_panellayout.moc"
