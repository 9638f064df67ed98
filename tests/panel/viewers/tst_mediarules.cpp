// The picture and movie viewers' arithmetic: the time display, fitting a
// picture into the viewer area, and centring a video.
#include <QtTest>

#include "panel/viewers/MovieLayout.h"
#include "panel/viewers/PictureFit.h"

// Checks functions that take plain numbers, sizes and rectangles and return a text or a placement.
// Three of the tests get their rows from a _data partner, while movieLayout states its cases
// inline. The expected values pin down what a rough formula leaves open: where fractions are
// rounded or cut, which side limits the fit, and where something larger than the area goes.
class tst_MediaRules : public QObject {
    Q_OBJECT
private slots:
    void formatMediaTime_data();
    void formatMediaTime();
    void fitPicture_data();
    void fitPicture();
    void movieLayout();
    void fitMovieFrame_data();
    void fitMovieFrame();
};

void tst_MediaRules::formatMediaTime_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("61000") << 61000.0 << "01:01.00";
    QTest::newRow("999") << 999.0 << "00:00.99";
    QTest::newRow("205120") << 205120.0 << "03:25.12";
    QTest::newRow("minutes not capped") << 6000000.0 << "100:00.00";
    QTest::newRow("zero") << 0.0 << "00:00.00";
    // Milliseconds are rounded to whole ones, then cut to hundredths: 59999 stays at 59.99, while
    // 1009.6 below becomes 1010 and so 01.01.
    QTest::newRow("59999: no 60 seconds") << 59999.0 << "00:59.99";
    QTest::newRow("fraction rounds to even") << 1000.5 << "00:01.00";
    QTest::newRow("fraction rounds up") << 1009.6 << "00:01.01";
    QTest::newRow("past the end shows zero") << -1500.0 << "00:00.00";
}

void tst_MediaRules::formatMediaTime()
{
    QFETCH(double, ms);
    QFETCH(QString, text);
    QCOMPARE(FormatMediaTime(ms), text);
}

void tst_MediaRules::fitPicture_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("stretch");

    // The area: 9000 x 6000 outside, 8970 x 5970 inside.
    QTest::newRow("small: natural size, centred")
        << QSizeF(3000, 1500) << true << 2985.0 << 2235.0 << 3000.0 << 1500.0 << false;
    // Places count from the inside, (8970 - 9000) / 2 = -15, but the outside decides whether a
    // picture is too big; measured against the inside, this one would be shrunk.
    QTest::newRow("as big as the area: not stretched")
        << QSizeF(9000, 6000) << true << -15.0 << -15.0 << 9000.0 << 6000.0 << false;
    // The width gives the smaller scale: 6000 * 8970 / 36000 = 1495 high, and (5970 - 1495) / 2 =
    // 2237.5 from the top.
    QTest::newRow("panorama: fitted to the width")
        << QSizeF(36000, 6000) << true << 0.0 << 2237.5 << 8970.0 << 1495.0 << true;
    QTest::newRow("portrait: fitted to the height")
        << QSizeF(3000, 12000) << true << 3738.75 << 0.0 << 1492.5 << 5970.0 << true;
    QTest::newRow("only wider than the area")
        << QSizeF(18000, 3000) << true << 0.0 << 2237.5 << 8970.0 << 1495.0 << true;
    QTest::newRow("option off: natural size, centred on its middle")
        << QSizeF(36000, 6000) << false << -13515.0 << -15.0 << 36000.0 << 6000.0 << false;
}

void tst_MediaRules::fitPicture()
{
    QFETCH(QSizeF, picture);
    QFETCH(bool, autoSize);
    const PicturePlacement p
        = FitPicture(picture, QSizeF(9000, 6000), QSizeF(8970, 5970), autoSize);
    // QTEST finds the expected value by column name, so these strings must match those in
    // fitPicture_data.
    QTEST(p.left, "left");
    QTEST(p.top, "top");
    QTEST(p.width, "width");
    QTEST(p.height, "height");
    QTEST(p.stretch, "stretch");
}

void tst_MediaRules::movieLayout()
{
    const QRect area(0, 0, 9000, 6000);
    const MovieRects r = LayMovieOut(area, QSize(1215, 285), 1140);
    // A margin of 100 stays free all round, above a bottom strip 285 high: 9000 - 200 = 8800 and
    // 6000 - 285 - 200 = 5515.
    QCOMPARE(r.frame, QRect(100, 100, 8800, 5515));
    QCOMPARE(r.lcd, QRect(0, 5715, 1215, 285));
    QCOMPARE(r.control, QRect(1215, 5715, 1140, 285));

    // Odd differences halve towards zero.
    QCOMPARE(CentreMovieFrame(area, 285, 4800, 3614), QRect(2100, 1050, 4800, 3614));
    // Larger than the area: it hangs out on both sides.
    QCOMPARE(CentreMovieFrame(area, 285, 9601, 6000), QRect(-300, -142, 9601, 6000));
}

void tst_MediaRules::fitMovieFrame_data()
{
    QTest::addColumn<QSize>("video");
    QTest::addColumn<QRect>("frame");
    // The frame a 9000 x 6000 area gives: 8800 x 5415 twips at 100, 100.
    QTest::newRow("4:3 keeps its shape, centred across")
        << QSize(4800, 3600) << QRect(890, 100, 7220, 5415);
    // The width limits here: 8800 * 3000 / 9600 = 2750 high. Half of the remaining 2665, cut to
    // 1332, is added to the frame's top of 100.
    QTest::newRow("a wide one, centred down") << QSize(9600, 3000) << QRect(100, 1432, 8800, 2750);
    // A default QSize is -1 by -1, which has no shape to keep.
    QTest::newRow("size not known yet: the whole frame") << QSize() << QRect(100, 100, 8800, 5415);
}

void tst_MediaRules::fitMovieFrame()
{
    QFETCH(QSize, video);
    QTEST(FitMovieFrame(QRect(100, 100, 8800, 5415), video), "frame");
}

// No application object is made, so the tested functions have to work without widgets.
QTEST_APPLESS_MAIN(tst_MediaRules)
#include "tst_mediarules.moc"
