// The pie chart as numbers: slices, labels and where they stand, colours,
// the special slices and the hit table; and that every drawing ends.
#include <QtTest>

#include <cmath>

#include "panel/PieAppearance.h"
#include "panel/PieChart.h"
#include "panel/PieChartPainter.h"
#include "panel/PieLabelLayout.h"

// Checks the pie chart at three levels: the slices computed by PieChart, the places
// LayOutPieLabels gives to labels, and pixels of the image from RenderPieChart. Most slice tests
// go through BuildPieChart, which takes a listing and asks a Fixture for sizes; others call
// InitPieCanvas and then DrawPieSlice for each slice, which continues where the previous one
// ended. Chart positions are in twips, 15 to a pixel, while label layout and image checks use
// pixels. The look of the chart is held in globals, so the test that alters them puts them back at
// its end.
Q_DECLARE_METATYPE(PieLabelWanted)

namespace {

constexpr double kTwoPi = 2 * 3.14159265358979;

// Stands in for the panel's size caches and drive queries. The functions from sources() hold a
// pointer to this object, so it must outlive them; fields may still be changed after the call,
// since they are read at each query.
struct Fixture {
    QHash<QString, qint64> folders; // KB of folders the size fill read
    QHash<QString, qint64> files; // KB of the files' size cells
    QHash<QString, PieDiskSpace> drives;
    QSet<QString> roots;
    QSet<QString> restricted;

    PieSources sources() const
    {
        PieSources s;
        // -2 means that no folder size is known for this path. The items made by file() get this
        // answer, and their size then comes from fileKB.
        s.folderKB = [this](const QString& p) { return folders.value(p, -2); };
        s.fileKB = [this](const QString& p) { return files.value(p, 0); };
        // A path without an entry yields a default PieDiskSpace, as for a drive without a medium.
        s.diskSpace = [this](const QString& p) { return drives.value(p); };
        s.isDriveRoot = [this](const QString& p) { return roots.contains(p); };
        s.isRestricted = [this](const QString& p) { return restricted.contains(p); };
        return s;
    }
};

PieListItem file(const QString& name, const QString& type = QStringLiteral("Text"))
{
    // The path begins with /d/ to match the keys used in the fixtures. The cell text is "1 KB" for
    // each item, whatever its real size, so a chart that took its numbers from the text would
    // fail.
    return { QStringLiteral("/d/") + name, name, { name, QStringLiteral("1 KB"), type } };
}

PieListing folderListing(const QList<PieListItem>& items)
{
    PieListing l;
    // Chart building looks for its size column by caption, so the order here has to match the
    // order of the item's cell texts.
    l.captions = QStringList { "Name", "Size", "Type", "Modified" };
    l.items = items;
    l.folderPath = QStringLiteral("/d");
    return l;
}

PieChart canvas()
{
    PieChart c;
    // 6000 by 4500 twips at 15 per pixel make a canvas of 400 by 300 pixels.
    c.setCanvas(6000, 4500, 15);
    return c;
}

double share(const PieSlice& s)
{
    // Slice angles are in radians, so their difference divided by a full turn is the slice's part
    // of the circle.
    return (double(s.end) - double(s.start)) / kTwoPi;
}

} // namespace

class tst_PieChart : public QObject {
    Q_OBJECT
private slots:
    void slicesShareTheCircle();
    void smallSlice();
    void sizeTexts_data();
    void sizeTexts();
    void labelPlacement();
    void coloursAndSpecialSlices();
    void computerMode();
    void sameColourRunIsPaintedOnce();
    void hits_data();
    void hits();
    void appearanceFromStoredTexts_data();
    void appearanceFromStoredTexts();
    void drawingEndsWhateverTheGlobals();
    void labelsApartAndInside_data();
    void labelsApartAndInside();
    void longLabelStaysOnItsSide_data();
    void longLabelStaysOnItsSide();
};

void tst_PieChart::slicesShareTheCircle()
{
    Fixture f;
    f.files = { { "/d/a", 60 }, { "/d/b", 30 }, { "/d/c", 10 }, { "/d/gone", 0 } };
    // An item in neither cache gets no slice.
    const PieListing l = folderListing({ file("a"), file("b"), file("c"), file("gone") });
    PieChart c = canvas();
    // For a folder the caller hands in the total. It equals 60 + 30 + 10, so the three slices fill
    // the circle.
    qint64 total = 100;
    PieDiskSpace disk;
    QVERIFY(c.BuildPieChart(l, f.sources(), PieOptions {}, total, 0, disk));
    QCOMPARE(c.slices.size(), 3);
    QCOMPARE(c.slices[0].start, PieChart::kStartAngle);
    QVERIFY(std::abs(share(c.slices[0]) - 0.6) < 1e-4);
    QVERIFY(std::abs(share(c.slices[1]) - 0.3) < 1e-4);
    QVERIFY(std::abs(share(c.slices[2]) - 0.1) < 1e-3);
    // Counter-clockwise from 3 o'clock, one after the other; no Small slice.
    QCOMPARE(c.slices[1].start, c.slices[0].end);
    QCOMPARE(c.colPieKeys, QStringList({ "/d/a", "/d/b", "/d/c" }));
    QCOMPARE(c.slices[0].label, QString("a [60%]"));
}

void tst_PieChart::smallSlice()
{
    Fixture f;
    f.files = { { "/d/big", 95 }, { "/d/small", 5 } };
    PieOptions o;
    o.labelFormat = "1";
    // The threshold is a fraction of the total, not a percentage: the 5 of 100 KB make 0.05, which
    // is under 0.1, so that item gets no slice of its own.
    o.smallPercent = "0.1";
    PieChart c = canvas();
    qint64 total = 100;
    PieDiskSpace disk;
    c.BuildPieChart(folderListing({ file("big"), file("small") }), f.sources(), o, total, 0, disk);
    QCOMPARE(c.slices.size(), 2);
    QCOMPARE(c.slices[1].key, QString("Small"));
    // The label names the threshold, 0.1 written as 10.0%, and then the size that was gathered,
    // 5KB.
    QCOMPARE(c.slices[1].label, QString("<10.0% [5KB]"));
    QCOMPARE(c.slices[1].colour, 8);
    QCOMPARE(c.colPieKeys.last(), QString("Small"));

    // A threshold stored with a decimal comma reads the same.
    o.smallPercent = "0,1";
    // Building again on the same chart replaces the slices, so the count below is 2 and not 4.
    c.BuildPieChart(folderListing({ file("big"), file("small") }), f.sources(), o, total, 0, disk);
    QCOMPARE(c.slices.size(), 2);
}

void tst_PieChart::sizeTexts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("KB/MB below 512") << "2" << qint64(511) << qint64(4000) << "511KB";
    // The unit changes at half a megabyte, not at a full one: 512 / 1024 = 0.5MB, while 511 is
    // still given in KB.
    QTest::newRow("KB/MB from 512") << "2" << qint64(512) << qint64(4000) << "0.5MB";
    QTest::newRow("percent") << "0" << qint64(25) << qint64(100) << "25%";
    QTest::newRow("unknown tag is percent") << "9" << qint64(1) << qint64(3) << "33%";
    QTest::newRow("KB grouped") << "1" << qint64(2345) << qint64(9000) << "2,345KB";
    // 5,000,000 / 1024 = 4882.8125, shown with one decimal. The total of 1 plays no part in this
    // format.
    QTest::newRow("MB grouped") << "3" << qint64(5'000'000) << qint64(1) << "4,882.8MB";
    QTest::newRow("beyond 32 bits")
        << "1" << qint64(5'000'000'000) << qint64(1) << "5,000,000,000KB";
    // A total of 0 must give 0% and not lead to a division by zero.
    QTest::newRow("percent of nothing") << "0" << qint64(5) << qint64(0) << "0%";
}

void tst_PieChart::sizeTexts()
{
    QFETCH(QString, format);
    QFETCH(qint64, size);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(PieSizeText(format, size, total), text);
}

void tst_PieChart::labelPlacement()
{
    PieChart c = canvas();
    c.InitPieCanvas("/d");
    // The label is set before the slices are drawn because DrawPieSlice takes it into account for
    // the position; both slices share this text.
    c.sPieLabel = "ABCDEFGHIJ";
    c.DrawPieSlice(100, "/d/a", 25, 5); // centre of the slice right of and above the centre
    c.DrawPieSlice(100, "/d/b", 25, 5); // left of and above it
    const PieSlice right = c.slices[0];
    const PieSlice left = c.slices[1];
    QVERIFY(right.leaderEnd.x() > c.sngPieCenterX && right.leaderEnd.y() < c.sngPieCenterY);
    QVERIFY(left.leaderEnd.x() < c.sngPieCenterX && left.leaderEnd.y() < c.sngPieCenterY);
    QCOMPARE(right.labelAt - right.leaderEnd, QPointF(20, -70));
    // Left of the circle the text has to end near the leader, so its start moves back by 710 for
    // these ten characters. On the right it starts 20 past the leader. The lift of 70 is the same
    // on both sides.
    QCOMPARE(left.labelAt - left.leaderEnd, QPointF(-710, -70));
    // The leader leaves the rim and goes out by a tenth of the radius across, a fifth up.
    const double mid = (double(left.start) + double(left.end)) / 2;
    // The left slice runs from a quarter to half a turn, so its middle is at 135 degrees. The
    // cosine is about -0.71 there, and the leader ends about 0.07 radii left of the rim and 0.14
    // radii above it. Canvas y grows downwards, hence the plus sign in the second check.
    QVERIFY(
        std::abs(left.leaderEnd.x() - left.rim.x() - 0.1 * c.sngPieRadius * std::cos(mid)) < 0.5);
    QVERIFY(
        std::abs(left.leaderEnd.y() - left.rim.y() + 0.2 * c.sngPieRadius * std::sin(mid)) < 0.5);
}

void tst_PieChart::coloursAndSpecialSlices()
{
    Fixture f;
    f.folders = { { "/d/dir", 300 }, { "/d/.hidden", 200 } };
    f.files = { { "/d/file", 100 } };
    f.restricted = { "/d/.hidden" };
    // Marking the listed folder itself as a drive root is what adds the slack and free space
    // slices.
    f.roots = { "/d" };
    PieListing l = folderListing({ { "/d/dir", "dir", { "dir", "300KB", "File Folder" } },
        { "/d/.hidden", ".hidden", { ".hidden", "200KB", "File Folder" } }, file("file") });
    PieChart c = canvas();
    // A drive root: the fill left the drive's size as the total, and its slack.
    qint64 total = 1000;
    // The values are free, used and total. The items take 300 + 200 + 100 and slack 150, which
    // makes the 750 used; with 250 free the circle is full at 1000.
    PieDiskSpace disk { 250, 750, 1000 };
    PieOptions o;
    o.labelFormat = "1";
    c.BuildPieChart(l, f.sources(), o, total, 150, disk);
    QStringList seen;
    for (const PieSlice& s : c.slices)
        seen << QString("%1 %2").arg(s.colour).arg(s.label);
    // The colour number follows the kind of slice: 3 for a folder, 4 for a restricted one, 5 for a
    // file, 6 for slack and 7 for free space.
    QCOMPARE(seen,
        QStringList({ "3 dir [300KB]", "4 .hidden [200KB]", "5 file [100KB]", "6 Slack [150KB]",
            "7 Free Space [250KB]" }));
    // Slack and free space are not in the hit table; the circle is full, so no Small slice.
    QCOMPARE(c.colPieKeys, QStringList({ "/d/dir", "/d/.hidden", "/d/file" }));
}

void tst_PieChart::computerMode()
{
    Fixture f;
    f.drives = { { "/", { 100, 300, 400 } }, { "/mnt/usb", { 50, 550, 600 } } };
    f.roots = { "/", "/mnt/usb" };
    PieListing l;
    // The "Total Size" caption, together with an empty folderPath, makes this a list of drives.
    l.captions = QStringList { "Name", "Type", "Total Size", "Free Space" };
    l.items = { { "/", "System", { "System", "Local Disk", "400 KB" } },
        { "/mnt/usb", "usb", { "usb", "Removable Disk", "1.50 KB" } },
        // No medium: no slice.
        { "/mnt/cd", "cd", { "cd", "CD Drive", "" } } };
    PieChart c = canvas();
    qint64 total = 0;
    PieDiskSpace disk;
    QVERIFY(c.BuildPieChart(l, f.sources(), PieOptions {}, total, 0, disk));
    // The total went in as 0 and comes back as 400 + 600, so for drives it is worked out during
    // the build. The second drive's 60% is 600 of 1000, taken from the disk space and not from its
    // cell text of 1.50 KB.
    QCOMPARE(total, qint64(1000));
    QCOMPARE(c.slices.size(), 2);
    QCOMPARE(c.slices[0].colour, 2);
    QCOMPARE(c.slices[1].label, QString("usb [60%]"));
    // No folder path: no drive-root slices and no Small slice.
    QCOMPARE(c.colPieKeys, QStringList({ "/", "/mnt/usb" }));

    // A list without "Total Size" or "Size" gives the disc alone.
    l.captions = QStringList { "Name", "Type", "Modified" };
    // Slices from the build before must not survive a build that finds no sizes.
    QVERIFY(!c.BuildPieChart(l, f.sources(), PieOptions {}, total, 0, disk));
    QVERIFY(c.slices.isEmpty());
}

void tst_PieChart::sameColourRunIsPaintedOnce()
{
    PieChart c = canvas();
    c.InitPieCanvas("/d");
    c.DrawPieSlice(100, "/d/x", 20, 3);
    c.DrawPieSlice(100, "/d/y", 30, 3);
    c.DrawPieSlice(100, "/d/z", 50, 5);
    QCOMPARE(c.slices[0].painted, true);
    QCOMPARE(c.slices[1].painted, false);
    QCOMPARE(c.slices[2].painted, true);
    // The first slice's gradient runs through the second, up to the third.
    QCOMPARE(c.slices[0].paintEnd, c.slices[2].start);
    QCOMPARE(c.lLastSliceColour, 5);
}

void tst_PieChart::hits_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<QString>("key");
    // Slices: a 0..0.25 of the turn, slack 0.25..0.5 (not recorded), Small after.
    QTest::newRow("first quadrant") << 0.2 << 0.5 << false << "/d/a";
    // An angle of 2.0 lies between 1.57 and 3.14, inside the slack. That slice has no entry in the
    // hit table, so the search goes on to the next entry, Small.
    QTest::newRow("slack gives the next recorded") << 2.0 << 0.5 << false << "Small";
    QTest::newRow("third quadrant") << 4.0 << 0.9 << false << "Small";
    QTest::newRow("fourth quadrant") << 6.0 << 0.3 << false << "Small";
    // Angles are in radians and distances in radii, so 1.01 is a hundredth beyond the rim. There
    // the key has to be empty although the angle would match a slice.
    QTest::newRow("just past the rim") << 1.0 << 1.01 << true << "";
    QTest::newRow("far out") << 3.0 << 2.0 << true << "";
}

void tst_PieChart::hits()
{
    QFETCH(double, angle);
    QFETCH(double, distance);
    QFETCH(bool, outside);
    QFETCH(QString, key);
    PieChart c = canvas();
    c.InitPieCanvas("/d");
    c.DrawPieSlice(100, "/d/a", 25, 5);
    // The empty key keeps this slice out of the hit table, but it still takes its quarter of the
    // circle, so Small begins at half a turn.
    c.DrawPieSlice(100, QString(), 25, 6);
    c.DrawPieSlice(100, "Small", 50, 8);
    const double r = c.sngPieRadius * distance;
    // The sine is subtracted because canvas y grows downwards while the slices run
    // counter-clockwise.
    const PieHit hit
        = c.Hit(c.sngPieCenterX + r * std::cos(angle), c.sngPieCenterY - r * std::sin(angle));
    QCOMPARE(hit.outside, outside);
    QCOMPARE(hit.key, key);
}

void tst_PieChart::appearanceFromStoredTexts_data()
{
    QTest::addColumn<QString>("gradients");
    QTest::addColumn<QString>("decline");
    QTest::addColumn<QString>("lineStyle");
    QTest::addColumn<int>("wantGradients");
    QTest::addColumn<float>("wantDecline");
    QTest::addColumn<int>("wantLineStyle");
    QTest::newRow("defaults") << "40"
                              << "0.12"
                              << "0" << 40 << 0.12f << 0;
    QTest::newRow("decimal comma") << "40"
                                   << "0,5"
                                   << "2" << 40 << 0.5f << 2;
    // Numbers out of range are pulled to the nearest limit for rings and decline: 0 rings become 1
    // and -3 becomes 0. A line style out of range, here 9, turns into 0 instead of the highest
    // style.
    QTest::newRow("no rings at all") << "0"
                                     << "-3"
                                     << "9" << 1 << 0.0f << 0;
    QTest::newRow("too many rings") << "1e9"
                                    << "1e30"
                                    << "-1" << kPieMaxGradients << 256.0f << 0;
    QTest::newRow("not numbers") << "many"
                                 << ""
                                 << "dash" << 40 << 0.12f << 0;
    // "inf" and "nan" can be parsed as numbers, but they give the defaults 40 and 0.12, not a
    // limit as 1e9 and 1e30 do in the row above.
    QTest::newRow("not finite") << "inf"
                                << "nan"
                                << "5" << 40 << 0.12f << 5;
}

void tst_PieChart::appearanceFromStoredTexts()
{
    QFETCH(QString, gradients);
    QFETCH(QString, decline);
    QFETCH(QString, lineStyle);
    QFETCH(int, wantGradients);
    QFETCH(float, wantDecline);
    QFETCH(int, wantLineStyle);
    QCOMPARE(PieGradientsFromText(gradients), wantGradients);
    QCOMPARE(PieDeclineFromText(decline), wantDecline);
    QCOMPARE(PieLineStyleFromText(lineStyle), wantLineStyle);
}

void tst_PieChart::drawingEndsWhateverTheGlobals()
{
    // Globals set by hand, out of every range: the drawing still ends, in colours.
    gPieGradients = 2'000'000'000;
    gPieDecline = -1e30f;
    gPieLineStyle = 77;
    gPieColours[3] = -5;
    // The limits are applied while the globals are copied into the look, and the globals keep
    // their bad values. A colour out of range is replaced by its default and not by the nearest
    // valid number.
    const PieLook look = CurrentPieLook();
    QCOMPARE(look.gradients, kPieMaxGradients);
    QCOMPARE(look.decline, 0.0f);
    QCOMPARE(look.lineStyle, 0);
    QCOMPARE(look.colours[3], quint32(kPieDefaultColours[3]));

    PieChart c;
    c.setCanvas(300 * 15, 200 * 15, 15);
    c.InitPieCanvas("/d");
    c.sPieLabel = "dir [50%]";
    // Half of the circle, from 3 o'clock counter-clockwise, is the upper half, where the pixel
    // below is taken.
    c.DrawPieSlice(100, "/d/dir", 50, 3);
    const QImage image = RenderPieChart(c, look, QSize(300, 200));
    QCOMPARE(image.size(), QSize(300, 200));
    // Inside the folder's slice: its own colour RGB(0, 0, 128), lighter inwards.
    const double r = c.sngPieRadius / 15 / 2;
    // r is half the radius in pixels. Going 0.7 of it right and up lands at 45 degrees, close to
    // half way between centre and rim, clear of the slice's edges.
    const QColor inside = image.pixel(QPoint(150 + int(r * 0.7), 100 - int(r * 0.7)));
    QCOMPARE(inside.red(), inside.green());
    QVERIFY(inside.blue() > 128 && inside.blue() > inside.red() + 100);
    // Outside the circle: the background, RGB(0, 17, 0).
    QCOMPARE(QColor(image.pixel(290, 190)), QColor(0, 17, 0));
    // Later tests read these globals through CurrentPieLook, so they need the defaults back.
    gPieGradients = kPieDefaultGradients;
    gPieDecline = kPieDefaultDecline;
    gPieLineStyle = kPieDefaultLineStyle;
    gPieColours = kPieDefaultColours;
}

void tst_PieChart::labelsApartAndInside_data()
{
    QTest::addColumn<QList<PieLabelWanted>>("labels");
    QTest::addColumn<QList<QRectF>>("placed");
    // On a canvas of 300 x 200 pixels, lines of 12, below a folder line
    // that ends at 15. A label left of the circle wants its top right corner.
    const auto right = [](double x, double y, double w, double share = 0.1) {
        return PieLabelWanted { QPointF(x, y), false, w, share };
    };
    const auto left = [](double x, double y, double w, double share = 0.1) {
        return PieLabelWanted { QPointF(x, y), true, w, share };
    };
    QTest::newRow("apart, each where it wants")
        << QList { right(200, 50, 60), right(200, 80, 60), left(100, 50, 60) }
        << QList { QRectF(200, 50, 60, 12), QRectF(200, 80, 60, 12), QRectF(40, 50, 60, 12) };
    // The second label wants 55, but the first fills 50 to 62, so it moves down to 62. Its x
    // stays, since labels give way vertically.
    QTest::newRow("over each other: the lower one moves down") << QList { right(200, 50, 60),
        right(210, 55, 40) } << QList { QRectF(200, 50, 60, 12), QRectF(210, 62, 40, 12) };
    QTest::newRow("three on one line at the right edge")
        << QList { right(280, 100, 60), right(282, 100, 30), right(284, 101, 50) }
        << QList { QRectF(280, 100, 20, 12), QRectF(282, 112, 18, 12), QRectF(284, 124, 16, 12) };
    // The lower label can start at 200 - 12 = 188 at most. That would cover the upper one at 183,
    // so the upper one is pushed up to 176.
    QTest::newRow("past the bottom: moved up, the one above with it")
        << QList { right(200, 183, 60), right(200, 195, 60) }
        << QList { QRectF(200, 176, 60, 12), QRectF(200, 188, 60, 12) };
    QTest::newRow("above the top: below the folder line") << QList { right(200, -4, 60),
        left(120, 3, 60) } << QList { QRectF(200, 15, 60, 12), QRectF(60, 15, 60, 12) };
    QTest::newRow("a long name right of the circle is cut at the edge")
        << QList { right(180, 90, 1700) } << QList { QRectF(180, 90, 120, 12) };
    QTest::newRow("a long name left of the circle is cut at the edge")
        << QList { left(110, 90, 1700) } << QList { QRectF(0, 90, 110, 12) };
    // Nothing is left between x = 300 and the canvas edge, so the label is dropped, which an empty
    // rectangle expresses.
    QTest::newRow("no room at all right of the edge")
        << QList { right(300, 90, 40) } << QList { QRectF() };
    // Labels are stacked separately for each side, so two on the same line do not push each other.
    QTest::newRow("sides apart: the same line on both") << QList { left(140, 60, 80),
        right(160, 60, 80) } << QList { QRectF(60, 60, 80, 12), QRectF(160, 60, 80, 12) };
    // 15 lines below the folder line: the 15 largest slices keep theirs, in
    // their order, the last at the bottom.
    QList<PieLabelWanted> many;
    QList<QRectF> kept;
    // Between 15 and 200 there is room for 185 / 12, so 15 whole lines. Label 0 has the smallest
    // share although it comes first, and labels 16 to 19 have the next smallest, so these five go.
    // The rest are packed against the bottom, from 200 - 15 * 12 = 20 down to 188.
    for (int i = 0; i < 20; ++i)
        many << right(200, 20 + i, 50, i == 0 ? 0.001 : 0.1 - i * 0.001);
    for (int i = 0; i < 20; ++i)
        kept << (i == 0 || i > 15 ? QRectF() : QRectF(200, 20 + 12 * (i - 1), 50, 12));
    QTest::newRow("more labels than lines: the smallest slices' go") << many << kept;
}

void tst_PieChart::labelsApartAndInside()
{
    QFETCH(QList<PieLabelWanted>, labels);
    QFETCH(QList<QRectF>, placed);
    PieLabelRoom room;
    room.canvas = QSizeF(300, 200);
    room.lineHeight = 12;
    room.top = 15;
    const QList<QRectF> got = LayOutPieLabels(labels, room);
    QCOMPARE(got, placed);
    const QRectF canvas(QPointF(0, room.top), QSizeF(300, 200 - room.top));
    for (qsizetype i = 0; i < got.size(); ++i) {
        // A dropped label is an empty rectangle, which the canvas would not count as contained.
        if (got[i].isEmpty())
            continue;
        QVERIFY(canvas.contains(got[i]));
        for (qsizetype k = i + 1; k < got.size(); ++k)
            QVERIFY(!got[i].intersects(got[k]));
    }
}

void tst_PieChart::longLabelStaysOnItsSide_data()
{
    QTest::addColumn<int>("share"); // of the one item; the rest is an empty slice
    // With 100 the slice is the whole circle and its middle lies at half a turn, on the left. With
    // 24 the middle is at 0.12 of a turn, about 43 degrees, on the right.
    QTest::newRow("left of the circle") << 100;
    QTest::newRow("right of the circle") << 24;
}

void tst_PieChart::longLabelStaysOnItsSide()
{
    // A 240-character name: its label ends at the canvas's edge on its own
    // side, never across the chart to the other.
    QFETCH(int, share);
    PieLook look = CurrentPieLook();
    look.colours[11] = 0x00FF00; // texts in pure green, nowhere else
    // These colours have no green part, so the slice cannot be taken for text in the scan below.
    look.colours[2] = look.colours[3] = look.colours[5] = 0x800000;
    PieChart c;
    c.setCanvas(300 * 15, 200 * 15, 15);
    c.InitPieCanvas(QString());
    c.sPieLabel = QString(240, u'n') + " [99%]";
    c.DrawPieSlice(100, "/d/long", share, 5);
    const PieSlice& s = c.slices[0];
    const QImage image = RenderPieChart(c, look, QSize(300, 200));
    // The leader's end is in twips and has to be divided by 15 to compare with pixel columns.
    const double end = s.leaderEnd.x() / 15;
    const bool leftSide = s.leaderEnd.x() < c.sngPieCenterX;
    int seen = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px(image.pixel(x, y));
            // A pixel counts as text when green exceeds both other parts by at least 100. Weak
            // edge pixels from smoothing fall below that and are passed over.
            if (px.green() - std::max(px.red(), px.blue()) < 100)
                continue;
            ++seen;
            // On the left the text may reach one pixel past the leader's end, which allows for
            // rounding; on the right it must not start before it.
            QVERIFY2(
                leftSide ? x <= end + 1 : x >= end, qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    }
    // Without this the test would also pass on an image where no label was drawn.
    QVERIFY(seen > 0);
}

// An application object is needed here because drawing label text uses Qt's fonts.
QTEST_MAIN(tst_PieChart)
#include "tst_piechart.moc"
