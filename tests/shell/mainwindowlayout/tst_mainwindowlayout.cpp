// The main window's twips arithmetic, caption marks and option values,
// checked against the design's own numbers.

#include <QTest>

#include "commands/mMenuItem.h"
#include "commands/mOptions.h"
#include "shell/fCorvaneLayout.h"

// Lets a TwipsRect travel through the test tables: addColumn and QFETCH look a column's type up in
// Qt's metatype system. It has to stand outside any namespace and ahead of the first use as a
// column.
Q_DECLARE_METATYPE(TwipsRect)

namespace QTest {
// QCOMPARE calls this to print both rectangles when they differ; without it a mismatch would
// report no values. As a specialisation it must be declared before the first QCOMPARE on a
// TwipsRect.
template <> char* toString(const TwipsRect& r)
{
    // The test library frees the text with delete[], so it must be a qstrdup copy and not a
    // pointer into the temporary QByteArray.
    return qstrdup(QStringLiteral("(%1, %2, %3 x %4)")
                       .arg(r.left)
                       .arg(r.top)
                       .arg(r.width)
                       .arg(r.height)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Each slot ending in _data fills a table, and the slot of the same name then runs once per row.
// The class holds no fields, so rows and tests can run alone or in any order.
class tst_MainWindowLayout : public QObject {
    Q_OBJECT

private slots:
    // The length is first rounded to a whole number, ties going to the even one, and then halved
    // without the remainder. So 1001.5 becomes 1002 and gives 501, where plain truncation would
    // give 500.
    void halfRoundsToEvenFirst_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("half");
        QTest::newRow("even") << 10000.0 << 5000;
        QTest::newRow("odd drops the remainder") << 10001.0 << 5000;
        QTest::newRow("x.5 down to even") << 1000.5 << 500;
        QTest::newRow("x.5 up to even") << 1001.5 << 501;
        QTest::newRow("zero") << 0.0 << 0;
    }
    void halfRoundsToEvenFirst()
    {
        QFETCH(double, length);
        QFETCH(int, half);
        QCOMPARE(HalfOf(length), half);
    }

    // An inch has 1440 twips, so 96 dpi gives 15 to the pixel. The trip through pixels loses the
    // remainder: -20000 becomes -1333 pixels and comes back as -19995. That is still beyond
    // -10000, the last left position that counts as shown, so a window parked off screen stays
    // recognisable as hidden.
    void twipsAndPixels()
    {
        QCOMPARE(TwipsPerPixel(96), 15.0);
        QCOMPARE(TwipsPerPixel(0), 15.0); // no screen: the design's 96 dpi
        QCOMPARE(TwipsToPixels(-20000, 15), -1333);
        QCOMPARE(TwipsToPixels(360, 15), 24);
        QCOMPARE(PixelsToTwips(24, 15), 360);
        QVERIFY(!IsShownAtLeft(PixelsToTwips(TwipsToPixels(-20000, 15), 15)));
        QVERIFY(IsShownAtLeft(-10000));
        QVERIFY(!IsShownAtLeft(-10001));
    }

    // Only the strips' top depends on where the bar stands: 60 at the top, 30 at the bottom.
    // Markers and combo are the same in both rows.
    void tabBar_data()
    {
        QTest::addColumn<bool>("bottom");
        QTest::addColumn<TwipsRect>("ts0");
        QTest::addColumn<TwipsRect>("ts1");
        QTest::newRow("top") << false << TwipsRect { 3090, 60, 5000, 360 }
                             << TwipsRect { 8090, 60, 5000, 360 };
        QTest::newRow("bottom") << true << TwipsRect { 3090, 30, 5000, 360 }
                                << TwipsRect { 8090, 30, 5000, 360 };
    }
    void tabBar()
    {
        QFETCH(bool, bottom);
        QFETCH(TwipsRect, ts0);
        QFETCH(TwipsRect, ts1);
        // The strips start after the tree and the splitter, 3000 + 90 = 3090. Each takes half of
        // 10001, which is 5000, so the second starts at 8090.
        const TabBarLayout t = ComputeTabBar(3000, 3000, 90, 10001, bottom);
        QCOMPARE(t.ts[0], ts0);
        QCOMPARE(t.ts[1], ts1);
        // The markers always stand at top 0 with height 30, over their strip.
        QCOMPARE(t.lblts[0], (TwipsRect { 3090, 0, 5000, 30 }));
        QCOMPARE(t.lblts[1], (TwipsRect { 8090, 0, 5000, 30 }));
        QCOMPARE(t.combo.left, 30);
        QCOMPARE(t.combo.top, 30);
        QCOMPARE(t.combo.width, 2970);
    }

    // The state is decided before the mode: any non-zero state gives both panels the whole area,
    // whatever the mode. In state 0 only mode 1 stacks them.
    void panelTargets_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("mode");
        QTest::addColumn<TwipsRect>("left");
        QTest::addColumn<TwipsRect>("right");
        QTest::newRow("side by side")
            << 0 << 2 << TwipsRect { 0, 0, 5000, 6001 } << TwipsRect { 5000, 0, 5000, 6001 };
        QTest::newRow("any other mode is side by side")
            << 0 << 3 << TwipsRect { 0, 0, 5000, 6001 } << TwipsRect { 5000, 0, 5000, 6001 };
        QTest::newRow("one above the other")
            << 0 << 1 << TwipsRect { 0, 0, 10001, 3000 } << TwipsRect { 0, 3000, 10001, 3000 };
        QTest::newRow("maximised")
            << 2 << 1 << TwipsRect { 0, 0, 10001, 6001 } << TwipsRect { 0, 0, 10001, 6001 };
        QTest::newRow("any non-zero state is maximised")
            << 1 << 2 << TwipsRect { 0, 0, 10001, 6001 } << TwipsRect { 0, 0, 10001, 6001 };
    }
    void panelTargets()
    {
        QFETCH(int, state);
        QFETCH(int, mode);
        QFETCH(TwipsRect, left);
        QFETCH(TwipsRect, right);
        // Odd sizes make the dropped remainder visible: two halves of 10001 cover 10000 twips, and
        // two of 6001 cover 6000.
        const PanelTargets p = ComputePanelTargets(state, mode, 10001, 6001);
        QCOMPARE(p.left, left);
        QCOMPARE(p.right, right);
    }

    void docking()
    {
        DockInput in;
        in.innerWidth = 12000;
        in.innerHeight = 9000;
        in.toolbar0Height = 600;
        in.toolbar1Height = 450;
        in.tabBarHeight = 435;
        in.treeWidth = 3000;
        in.splitterWidth = 90;
        in.sideBarVisible = true;
        in.sideBarWidth = 1530;
        // The toolbars take 600 + 450 = 1050 and the tab bar 435 more, so the panes start at 1485
        // and are 9000 - 1485 = 7515 high. The client fills what lies between the splitter's end
        // at 3090 and the side bar at 12000 - 1530 = 10470.
        DockLayout d = ComputeDocking(in);
        QCOMPARE(d.tabBar, (TwipsRect { 0, 1050, 12000, 435 }));
        QCOMPARE(d.treePane, (TwipsRect { 0, 1485, 3000, 7515 }));
        QCOMPARE(d.splitter, (TwipsRect { 3000, 1485, 90, 7515 }));
        QCOMPARE(d.sideBar, (TwipsRect { 10470, 1485, 1530, 7515 }));
        QCOMPARE(d.client, (TwipsRect { 3090, 1485, 7380, 7515 }));

        // The other inputs carry over from the first half. The hidden side bar takes no room
        // although its width is still 1530, while the splitter keeps its 90 even beside a tree of
        // width 0.
        in.tabBarBottom = true;
        in.sideBarVisible = false;
        in.treeWidth = 0;
        d = ComputeDocking(in);
        QCOMPARE(d.tabBar, (TwipsRect { 0, 8565, 12000, 435 }));
        QCOMPARE(d.client, (TwipsRect { 90, 1050, 11910, 7515 }));
    }

    // The left edge is 345 + 4 * 360 = 1785, and the width gives up another 360: 12000 - 1785 -
    // 360 = 9855. With 1000 the same sum is -1145, returned as 1145.
    void pathBox()
    {
        // Every button after the first counts as wide as the second.
        QCOMPARE(PathBoxRect(345, 360, 5, 12000, 315), (TwipsRect { 1785, 15, 9855, 315 }));
        // A window narrower than the buttons: the width is the absolute value.
        QCOMPARE(PathBoxRect(345, 360, 5, 1000, 315).width, 1145);
    }

    // Entry 0 spans the full 1530 at the bottom and ignores the 999 passed to it. Later entries
    // are centred, (1530 - 480) / 2 = 525, and climb 532 each from 5715. Nothing clamps the top,
    // so entry 40 lies far above zero.
    void sideBar()
    {
        QCOMPARE(
            ShortcutEntryRect(0, 1530, 6000, 999, 285, 285), (TwipsRect { 0, 5715, 1530, 285 }));
        QCOMPARE(
            ShortcutEntryRect(1, 1530, 6000, 480, 480, 285), (TwipsRect { 525, 5183, 480, 480 }));
        // Entry 40 stands highest.
        QCOMPARE(ShortcutEntryRect(40, 1530, 6000, 480, 480, 285).top, 5715 - 40 * 532);
        QCOMPARE(DropLabelRect(1530, 3000, 5715), (TwipsRect { 0, 3000, 1530, 2715 }));
        QVERIFY(DropLabelRect(1530, 3000, 2000).height < 0); // left as it was by the caller
    }

    // A pane of 100 or less counts as collapsed and opens to the stored width, unless that is
    // itself 100 or less; then 3000 is used.
    void splitterDoubleClick_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("result");
        QTest::newRow("collapses a 2500 pane") << 2500 << 4000 << 0;
        QTest::newRow("restores the stored width") << 0 << 4000 << 4000;
        QTest::newRow("100 is collapsed too") << 100 << 5000 << 5000;
        QTest::newRow("a stored 50 restores 3000") << 0 << 50 << 3000;
        QTest::newRow("a stored 100 restores 3000") << 0 << 100 << 3000;
    }
    void splitterDoubleClick()
    {
        QFETCH(int, width);
        QFETCH(int, stored);
        QFETCH(int, result);
        QCOMPARE(SplitterDoubleClickWidth(width, stored), result);
    }

    // The mouse holds the splitter by its middle, so half of its 90 comes off: 3000 + 1045 - 45 =
    // 4000. Negative results stop at 0. The limit is 12000 - 90 = 11910; one twip more returns -1,
    // which stands for no change.
    void splitterDrag_data()
    {
        QTest::addColumn<int>("tree");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("result");
        QTest::newRow("follows the mouse") << 3000 << 1045.0 << 4000;
        QTest::newRow("to the left") << 3000 << -955.0 << 2000;
        QTest::newRow("past the window's left edge") << 3000 << -9000.0 << 0;
        QTest::newRow("exactly the window less the splitter") << 3000 << 8955.0 << 11910;
        QTest::newRow("wider than the window does nothing") << 3000 << 8956.0 << -1;
    }
    void splitterDrag()
    {
        QFETCH(int, tree);
        QFETCH(double, x);
        QFETCH(int, result);
        QCOMPARE(SplitterDragWidth(tree, x, 90, 12000), result);
    }

    // Each value falls back on its own: a left of -15000 becomes 1000 while the other three are
    // kept. The default width is the last argument less 3000.
    void windowPlace_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("saved") << QStringList { "1500", "600", "9000", "7000" } << 1500 << 600
                               << 9000 << 7000;
        QTest::newRow("single-precision text")
            << QStringList { "1500.5", "0", "9000", "7000" } << 1500 << 0 << 9000 << 7000;
        QTest::newRow("left below -10000")
            << QStringList { "-15000", "600", "9000", "7000" } << 1000 << 600 << 9000 << 7000;
        QTest::newRow("texts that are not numbers give the defaults")
            << QStringList { "abc", "x", "", "-" } << 1000 << 0 << 15000 - 3000 << 6000;
    }
    void windowPlace()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        // The list is read as left, top, width, height, so every row needs exactly these four
        // texts in this order.
        const WindowPlace p
            = RestoredWindowPlace(stored[0], stored[1], stored[2], stored[3], 15000);
        QCOMPARE(p.left, left);
        QCOMPARE(p.top, top);
        QCOMPARE(p.width, width);
        QCOMPARE(p.height, height);
    }

    // A caption is read from the left: at most one column mark, then either an image number or a
    // single blank, then the text.
    void captionMarks_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("image");
        QTest::newRow("column and image") << "|36Fonts"
                                          << "Fonts" << 36;
        QTest::newRow("column, no image") << "|Menu Add Delay"
                                          << "Menu Add Delay" << 0;
        QTest::newRow("right-justified") << ">9Help"
                                         << "Help" << 9;
        // The blank shields the digits; without it 10 would be taken as the image number.
        QTest::newRow("blank for no image") << " 10 sec"
                                            << "10 sec" << 0;
        QTest::newRow("blank after the number stays") << "4 .. for type(s)"
                                                      << " .. for type(s)" << 4;
        QTest::newRow("accelerator and key text") << "4Propert&ies\tAlt-Enter"
                                                  << "Propert&ies\tAlt-Enter" << 4;
        QTest::newRow("leading 0 is text") << "0Zero"
                                           << "0Zero" << 0;
        QTest::newRow("at most three digits") << "1234x"
                                              << "4x" << 123;
        QTest::newRow("only one mark") << "|>x"
                                       << ">x" << 0;
        QTest::newRow("number only") << "46"
                                     << "" << 46;
        QTest::newRow("plain") << "Show Grid Lines"
                               << "Show Grid Lines" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }
    void captionMarks()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(int, image);
        // No row expects -1, so a call that leaves the image unwritten fails the second check.
        int got = -1;
        QCOMPARE(StripCaptionMarks(caption, &got), text);
        QCOMPARE(got, image);
    }

    // Indexes count from 1, and anything outside 1 to 5 gives -1 instead of a delay. Even the
    // instant choice waits 500 ms.
    void mruAddDelay_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("ms");
        QTest::newRow("instant") << 1 << 500;
        QTest::newRow("10 sec") << 2 << 10000;
        QTest::newRow("20 secs") << 3 << 20000;
        QTest::newRow("30 secs") << 4 << 30000;
        QTest::newRow("60 secs") << 5 << 60000;
        QTest::newRow("no item 0") << 0 << -1;
        QTest::newRow("no item 6") << 6 << -1;
    }
    void mruAddDelay()
    {
        QFETCH(int, index);
        QFETCH(int, ms);
        QCOMPARE(MruAddDelayForIndex(index), ms);
    }
};

// Runs without an application object, which is enough for plain arithmetic and strings. A test
// that needs widgets or an event loop would need another main macro.
QTEST_APPLESS_MAIN(tst_MainWindowLayout)
#include "tst_mainwindowlayout.moc"
