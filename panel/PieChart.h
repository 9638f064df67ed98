#pragma once
// The pie chart of a panel as numbers: the circle on the canvas, one slice
// per item big enough to get one, the special slices of a drive root and the
// small slice, their labels and where they stand, and the table that tells
// which slice a click hits. Lengths are the canvas's twips; angles radians,
// counter-clockwise from 3 o'clock. PieChartPainter draws it.

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>

// Facts of a drive in KB.
struct PieDiskSpace {
    qint64 TotalFreeKB = 0;
    qint64 UsedKB = 0;
    qint64 TotalKB = 0;
};

// One item of the list: its path (empty for virtual items), its name as
// shown and the texts of its cells (column 0 first).
struct PieListItem {
    QString path;
    QString name;
    QStringList cells;
};

// The list as the chart reads it.
struct PieListing {
    QStringList captions; // column captions
    QList<PieListItem> items; // in list order
    QString folderPath; // the listed folder; empty for My Computer and virtual folders
};

// Where sizes and drive facts come from.
struct PieSources {
    // KB of a folder read by the size fill, -2 for a path it did not read.
    std::function<qint64(const QString&)> folderKB;
    // KB that the size cell shows for a file, 0 for a path not held.
    std::function<qint64(const QString&)> fileKB;
    std::function<PieDiskSpace(const QString&)> diskSpace;
    // The path is the root of a mounted volume.
    std::function<bool(const QString&)> isDriveRoot;
    // The folder is read-only, hidden or system.
    std::function<bool(const QString&)> isRestricted;
};

// The pie options as the main window's menu items hold them.
struct PieOptions {
    QString labelFormat = QStringLiteral("0"); // "1" KB, "2" KB/MB, "3" MB, else percent
    QString smallPercent = QStringLiteral("0.01"); // fraction of the total
};

struct PieSlice {
    QString key; // item path, "Small", or empty (slack, free space)
    QString label;
    int colour = 0; // 1 .. 11
    float start = 0;
    float end = 0;
    // The gradient is painted from start to paintEnd; a run of slices of one
    // colour is painted once, by its first slice.
    bool painted = false;
    float paintEnd = 0;
    QPointF rim; // where the leader line leaves the circle
    QPointF leaderEnd;
    QPointF labelAt; // top left of the label text
};

// What a click on the canvas hit.
struct PieHit {
    bool outside = false; // outside the circle
    QString key; // the slice's key; empty when no recorded slice was hit
};

class PieChart {
public:
    static constexpr float kPi = 3.1415927f;
    static constexpr float kStartAngle = 0.0005f;

    // The canvas's size in twips; pixelTwips is one pixel in twips.
    void setCanvas(double widthTwips, double heightTwips, double pixelTwips);
    // An empty chart: the circle, the folder's path, no slices.
    void InitPieCanvas(const QString& folderPath);
    // Starts from InitPieCanvas and builds every slice of the listing.
    // Returns false when the list has neither the "Total Size" nor the "Size"
    // column (only the disc stands). The totals are the panel's, left by its
    // size fill: the total that sizes are measured against (computed here in
    // computer mode), the slack of a drive root and the facts of its drive
    // (of the last drive read, in computer mode).
    bool BuildPieChart(const PieListing& listing, const PieSources& sources,
        const PieOptions& options, qint64& lPieTotalKB, qint64 lSlackKB,
        PieDiskSpace& udtDiskSpace);
    // One slice after the previous one, labelled with sPieLabel.
    void DrawPieSlice(qint64 totalKB, const QString& key, qint64 sizeKB, int colour);

    PieHit Hit(double x, double y) const;

    float sngPieCenterX = 0;
    float sngPieCenterY = 0;
    float sngPieRadius = 0;
    float sngPieAngle = kStartAngle;
    QString sPieLabel;
    int lLastSliceColour = 0;
    // Hit-test table: keys and end angles of the recorded slices, in drawing order.
    QStringList colPieKeys;
    QList<float> colPieAngles;

    double widthTwips = 0;
    double heightTwips = 0;
    double pixelTwips = 15;
    QString folderText; // printed at the top left
    QList<PieSlice> slices;
};

// "1,234KB", "0.5MB" or "25%" by the label format.
QString PieSizeText(const QString& labelFormat, qint64 sizeKB, qint64 totalKB);
// The small slice's label: "<1.0% [2,345KB]".
QString PieSmallLabel(double threshold, const QString& sizeText);
// A fraction or threshold text ("0.01", "0,01"), 0 when it is no number.
double PieThreshold(const QString& text);
