/*
 * Turns a picture number into an icon by way of one constant table whose rows give the theme icon
 * names to try and a fallback drawing. NumberedImage walks the names in order and, when the theme
 * has none of them, goes on to DrawnNumberedImage, which paints the row's drawing with QPainter at
 * the size that goes with the number. The drawings share one 16-unit grid and one small set of
 * colours, so the same strokes serve both list sizes. The drag cursor is painted separately,
 * directly in pixels. Nothing is cached: each call looks up and paints again. QPixmap needs a
 * running QGuiApplication, so call the functions that return pictures only after it exists.
 */
#include "platform/icon/NumberedImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>

namespace {

// What to draw when the theme has none of a number's icons.
enum class Drawing {
    Blank,
    Document,
    Folder,
    OpenFolder,
    Drive,
    Disc,
    Computer,
    Desktop,
    List,
    Details,
    Grid,
    SmallIcons,
    Pie,
    PanesSideBySide,
    PanesStacked,
    SidePane,
    TreePane,
    Check,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Maximise,
    Restore,
    NewWindow,
    CloseWindow,
    Globe,
    Magnifier,
    Text,
    Palette,
    Gear,
    Help,
    Scissors,
    Copy,
    Paste,
    Refresh,
    Star,
    Filter,
};

// One table entry. Several rows may share a drawing or a theme name, but the number should occur
// once, because the lookup stops at the first match.
struct Row {
    int resource;
    const char* names; // theme icon names, blank-separated, best first
    Drawing drawing;
};

// The pictures the menus, tab strips and toolbars refer to by number.
constexpr std::array kRows {
    Row { 101, "", Drawing::Blank }, // the white placeholder
    Row { 102, "user-desktop", Drawing::Desktop },
    Row { 103, "edit-clear edit-delete", Drawing::CloseWindow },
    Row { 104, "document-properties", Drawing::Document },
    Row { 105, "view-list", Drawing::List },
    Row { 106, "view-list-details", Drawing::Details },
    Row { 107, "edit-find system-search", Drawing::Magnifier },
    Row { 108, "office-chart-pie", Drawing::Pie },
    Row { 109, "document-print-preview text-x-preview", Drawing::PanesStacked },
    Row { 110, "view-split-left-right", Drawing::PanesSideBySide },
    Row { 111, "document-open", Drawing::OpenFolder },
    Row { 112, "view-split-top-bottom", Drawing::PanesStacked },
    Row { 113, "view-split-left-right", Drawing::PanesSideBySide },
    Row { 114, "view-fullscreen", Drawing::Maximise },
    Row { 115, "view-fullscreen window-maximize", Drawing::Maximise },
    Row { 116, "view-restore window-restore", Drawing::Restore },
    Row { 117, "window-new tab-new", Drawing::NewWindow },
    Row { 118, "window-close tab-close", Drawing::CloseWindow },
    Row { 119, "user-bookmarks", Drawing::SidePane },
    Row { 120, "go-previous", Drawing::ArrowLeft },
    Row { 121, "", Drawing::Check }, // the check mark of checked menu items
    Row { 122, "go-next", Drawing::ArrowRight },
    Row { 123, "application-exit system-log-out", Drawing::CloseWindow },
    Row { 124, "go-home user-home", Drawing::Folder },
    Row { 125, "folder-new", Drawing::Folder },
    Row { 126, "document-new", Drawing::Document },
    Row { 127, "media-floppy media-removable", Drawing::Disc },
    Row { 128, "media-optical drive-removable-media", Drawing::Disc },
    Row { 129, "edit-delete", Drawing::CloseWindow },
    Row { 130, "edit-select-all", Drawing::Grid },
    Row { 131, "emblem-documents x-office-document", Drawing::Document },
    Row { 132, "object-flip-horizontal", Drawing::Refresh },
    Row { 133, "edit-cut", Drawing::Scissors },
    Row { 134, "edit-copy", Drawing::Copy },
    Row { 135, "edit-paste", Drawing::Paste },
    Row { 136, "insert-text accessories-text-editor", Drawing::Text },
    Row { 137, "edit-undo", Drawing::ArrowLeft },
    Row { 138, "view-filter edit-find-replace", Drawing::Filter },
    Row { 139, "image-x-generic", Drawing::Grid },
    Row { 140, "web-browser applications-internet network-server", Drawing::Globe },
    Row { 141, "preferences-desktop-theme applications-graphics", Drawing::Palette },
    Row { 142, "computer", Drawing::Computer },
    Row { 143, "zoom-fit-best", Drawing::Maximise },
    Row { 144, "system-run", Drawing::Gear },
    Row { 145, "dialog-information", Drawing::Help },
    Row { 146, "preferences-system-windows", Drawing::NewWindow },
    Row { 147, "preferences-system", Drawing::Gear },
    Row { 148, "view-grid", Drawing::Grid },
    Row { 149, "view-list-compact", Drawing::SmallIcons },
    Row { 150, "view-refresh", Drawing::Refresh },
    Row { 151, "text-x-generic", Drawing::Text },
    Row { 152, "go-bottom go-down", Drawing::ArrowDown },
    Row { 153, "bookmark-new user-bookmarks", Drawing::Star },
    Row { 154, "application-x-generic", Drawing::Document }, // a blank document
    Row { 155, "folder", Drawing::Folder },
    Row { 156, "inode-directory folder", Drawing::Folder },
    Row { 157, "folder-open", Drawing::OpenFolder }, // an open folder
    Row { 158, "folder-remote network-workgroup", Drawing::Globe },
    Row { 159, "drive-harddisk", Drawing::Drive },
    Row { 160, "media-optical", Drawing::Disc },
    Row { 161, "drive-removable-media media-removable", Drawing::Drive },
    Row { 162, "network-server", Drawing::Computer },
    Row { 163, "computer", Drawing::Computer },
    Row { 164, "system-file-manager", Drawing::TreePane },
    Row { 165, "folder-open", Drawing::OpenFolder },
    Row { 166, "help-contents help-browser help-about", Drawing::Help },

    Row { 201, "go-up", Drawing::ArrowUp },
    Row { 202, "edit-find system-search", Drawing::Magnifier },
    Row { 203, "view-grid", Drawing::Grid },
    Row { 204, "document-properties", Drawing::Document },
    Row { 205, "view-list", Drawing::List },
    Row { 206, "view-list-details", Drawing::Details },
    Row { 207, "office-chart-pie", Drawing::Pie },
    Row { 208, "document-print-preview", Drawing::PanesStacked },
    Row { 209, "view-split-top-bottom", Drawing::PanesStacked },
    Row { 210, "view-split-left-right", Drawing::PanesSideBySide },
    Row { 211, "go-home", Drawing::Folder },
    Row { 212, "view-refresh", Drawing::Refresh },
    Row { 213, "view-left-pane", Drawing::TreePane },
    Row { 214, "view-fullscreen", Drawing::Maximise },
    Row { 215, "view-restore", Drawing::Restore },
    Row { 216, "network-server", Drawing::Globe },
    Row { 217, "window-new tab-new", Drawing::NewWindow },
    Row { 218, "window-close tab-close", Drawing::CloseWindow },
    Row { 219, "view-right-pane user-bookmarks", Drawing::SidePane },
    Row { 220, "go-previous", Drawing::ArrowLeft },
    Row { 221, "go-next", Drawing::ArrowRight },
};

// Linear search; the table is short and needs no sorting. The pointer refers to the constant table
// and stays valid for the whole run. Null means the number has no row, and callers test for that
// before reading the row.
const Row* rowOf(int resource)
{
    for (const Row& r : kRows) {
        if (r.resource == resource)
            return &r;
    }
    return nullptr;
}

// The colours shared by the drawings; changing one changes each picture that uses it. Lighter
// shades are derived where needed with lighter(), where 130 means 30 percent brighter.
const QColor kInk(0x40, 0x40, 0x48);
const QColor kPaper(Qt::white);
const QColor kFolder(0xE8, 0xB8, 0x4A);
const QColor kFolderEdge(0x9A, 0x70, 0x10);
const QColor kBlue(0x3A, 0x6E, 0xC8);
const QColor kGreen(0x30, 0xA0, 0x40);
const QColor kRed(0xC8, 0x30, 0x30);

// A framed white window with a blue title strip 2.5 units high, painted over the top edge of the
// frame. It leaves its own pen and brush set on the painter, so a caller that wants another pen
// must set it after this call.
void drawPane(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 2.5), kBlue);
}

// The polygon points up around the origin. Qt's y axis runs down, so positive angles turn
// clockwise: 0 is up, 90 right, 180 down, 270 left. With 90 the tip (0, -7) turns to (7, 0) and
// lands at (15, 8) on the grid.
void drawArrow(QPainter& p, qreal angle)
{
    p.save();
    // The translation comes before the rotation so that the arrow turns about the middle of the
    // grid; the other way round it would swing about the top-left corner.
    p.translate(8, 8);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF({ QPointF(0, -7), QPointF(6.5, 0), QPointF(2.5, 0), QPointF(2.5, 6.5),
        QPointF(-2.5, 6.5), QPointF(-2.5, 0), QPointF(-6.5, 0) }));
    p.restore();
}

// Draws on a 16-unit grid whatever the pixel size.
void draw(QPainter& p, Drawing d)
{
    // The starting pen and brush that the cases below build on; many of them set only a brush and
    // rely on this thin ink pen. Cases leave their own settings behind, so a painter should be
    // used for one picture only.
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    // There is no default branch: a Drawing value added without a case here paints nothing and
    // leaves the picture transparent.
    switch (d) {
    case Drawing::Blank:
        p.fillRect(QRectF(0, 0, 16, 16), kPaper);
        break;
    case Drawing::Document:
    case Drawing::Text:
        p.setBrush(kPaper);
        p.drawPolygon(QPolygonF(
            { QPointF(3, 1), QPointF(10, 1), QPointF(13, 4), QPointF(13, 15), QPointF(3, 15) }));
        if (d == Drawing::Text) {
            // Four text lines, at y = 5, 7.5, 10 and 12.5; the next step, 15, would be past the
            // limit.
            for (qreal y = 5; y < 14; y += 2.5)
                p.drawLine(QPointF(5, y), QPointF(11, y));
        }
        break;
    case Drawing::Folder:
    case Drawing::OpenFolder:
        p.setPen(QPen(kFolderEdge, 1));
        p.setBrush(kFolder);
        // The tab goes first, so that the body, which starts half a unit above the tab's lower
        // edge, covers the seam.
        p.drawRect(QRectF(1, 3, 6, 2));
        p.drawRect(QRectF(1, 4.5, 14, 9.5));
        // The open folder is the closed one with a lighter, slanted front flap painted over it.
        if (d == Drawing::OpenFolder) {
            p.setBrush(kFolder.lighter(115));
            p.drawPolygon(QPolygonF(
                { QPointF(3, 7.5), QPointF(15.5, 7.5), QPointF(13, 14), QPointF(1, 14) }));
        }
        break;
    case Drawing::Drive:
        p.setBrush(QColor(0xB0, 0xB0, 0xB8));
        p.drawRoundedRect(QRectF(1, 5, 14, 7), 1.5, 1.5);
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(11, 7.5, 2, 2));
        break;
    case Drawing::Disc:
        p.setBrush(QColor(0xD8, 0xD8, 0xE8));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(kPaper);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case Drawing::Computer:
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 1.5, 13, 9));
        p.fillRect(QRectF(3, 3, 10, 6), kBlue);
        p.drawLine(QPointF(8, 10.5), QPointF(8, 13));
        p.drawLine(QPointF(4, 14), QPointF(12, 14));
        break;
    case Drawing::Desktop:
        p.setBrush(kBlue.lighter(130));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.fillRect(QRectF(2, 12, 12, 1.5), kInk);
        p.fillRect(QRectF(3, 4, 3, 3), kFolder);
        break;
    case Drawing::List:
        for (qreal y = 2; y < 15; y += 4) {
            p.fillRect(QRectF(1, y, 3, 3), kBlue);
            p.drawLine(QPointF(5.5, y + 1.5), QPointF(15, y + 1.5));
        }
        break;
    case Drawing::Details:
        p.setBrush(kPaper);
        p.drawRect(QRectF(0.5, 1.5, 15, 13));
        p.fillRect(QRectF(1, 2, 14, 2.5), kBlue);
        // Three row lines, at y = 7, 10 and 13, below the header strip that ends at 4.5, where the
        // column line starts too.
        for (qreal y = 7; y < 14; y += 3)
            p.drawLine(QPointF(2, y), QPointF(14, y));
        p.drawLine(QPointF(7, 4.5), QPointF(7, 14));
        break;
    case Drawing::Grid:
        // x and y each take the values 1 and 8.5, which gives two by two squares with a gap of 1.5
        // units.
        for (qreal x = 1; x < 15; x += 7.5)
            for (qreal y = 1; y < 15; y += 7.5)
                p.fillRect(QRectF(x, y, 6, 6), kBlue);
        break;
    case Drawing::SmallIcons:
        // x and y each take the values 1, 6 and 11, which gives three by three squares.
        for (qreal x = 1; x < 15; x += 5)
            for (qreal y = 1; y < 15; y += 5)
                p.fillRect(QRectF(x, y, 3.5, 3.5), kBlue);
        break;
    case Drawing::Pie:
        p.setBrush(kBlue);
        // Qt counts pie and arc angles in sixteenths of a degree, counter-clockwise from three
        // o'clock. The blue slice runs from 90 to 340 degrees and the red one from 340 to 450,
        // which is 90 again, so together they close the circle. If one span changes, the other
        // must change with it.
        p.drawPie(QRectF(1, 1, 14, 14), 90 * 16, 250 * 16);
        p.setBrush(kRed);
        p.drawPie(QRectF(1, 1, 14, 14), 340 * 16, 110 * 16);
        break;
    case Drawing::PanesSideBySide:
        drawPane(p, QRectF(0.5, 1.5, 7, 13));
        drawPane(p, QRectF(8.5, 1.5, 7, 13));
        break;
    case Drawing::PanesStacked:
        drawPane(p, QRectF(0.5, 0.5, 15, 7));
        drawPane(p, QRectF(0.5, 8.5, 15, 7));
        break;
    case Drawing::SidePane:
        drawPane(p, QRectF(0.5, 1.5, 15, 13));
        // Starts at y = 4, the pane's top of 1.5 plus the 2.5 of its title strip, so the strip
        // stays visible above it.
        p.fillRect(QRectF(10.5, 4, 4.5, 10.5), QColor(0xC8, 0xD8, 0xF0));
        break;
    case Drawing::TreePane:
        drawPane(p, QRectF(0.5, 1.5, 15, 13));
        // The trunk and its three branches, at y = 6, 9 and 12, use the pen that drawPane left
        // set.
        p.drawLine(QPointF(3, 5), QPointF(3, 12));
        for (qreal y = 6; y < 13; y += 3)
            p.drawLine(QPointF(3, y), QPointF(6, y));
        break;
    case Drawing::Check:
        p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({ QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4) }));
        break;
    case Drawing::ArrowUp:
        drawArrow(p, 0);
        break;
    case Drawing::ArrowRight:
        drawArrow(p, 90);
        break;
    case Drawing::ArrowDown:
        drawArrow(p, 180);
        break;
    case Drawing::ArrowLeft:
        drawArrow(p, 270);
        break;
    case Drawing::Maximise:
        drawPane(p, QRectF(1.5, 1.5, 13, 13));
        break;
    case Drawing::Restore:
        drawPane(p, QRectF(5.5, 1.5, 9, 8));
        // Painted second, so this window covers part of the one behind it.
        drawPane(p, QRectF(1.5, 6.5, 9, 8));
        break;
    case Drawing::NewWindow:
        drawPane(p, QRectF(0.5, 2.5, 12, 11));
        // Set only now because drawPane replaces the pen; the plus sign needs the thick green one.
        p.setPen(QPen(kGreen, 2));
        p.drawLine(QPointF(13, 0.5), QPointF(13, 6.5));
        p.drawLine(QPointF(10, 3.5), QPointF(16, 3.5));
        break;
    case Drawing::CloseWindow:
        p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Drawing::Globe:
        p.setBrush(kBlue.lighter(140));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.drawEllipse(QRectF(5, 1, 6, 14));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
        break;
    case Drawing::Magnifier:
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(kBlue.lighter(170));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        // A thicker pen for the handle; its round cap reaches back to the rim of the lens and
        // closes the gap between them.
        p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
        break;
    case Drawing::Palette:
        p.setBrush(kFolder.lighter(130));
        p.drawEllipse(QRectF(1, 2, 14, 12));
        p.fillRect(QRectF(4, 5, 2.5, 2.5), kRed);
        p.fillRect(QRectF(8, 4, 2.5, 2.5), kGreen);
        p.fillRect(QRectF(10.5, 8, 2.5, 2.5), kBlue);
        break;
    case Drawing::Gear:
        p.setPen(QPen(kInk, 2.5));
        // Four lines through the centre, 45 degrees apart, make eight teeth. The save and restore
        // in each pass keep the rotations from adding up.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(45 * i);
            p.drawLine(QPointF(0, -7), QPointF(0, 7));
            p.restore();
        }
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        // Drawn after the teeth to cover the place where the lines cross.
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    // The braces give the font a scope of its own; without them the later case labels would jump
    // past its initialisation, which C++ does not allow.
    case Drawing::Help: {
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        QFont f = p.font();
        // Pixel size, not point size: the text then scales with the painter like the other shapes
        // and does not depend on the screen's resolution setting.
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kPaper);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Drawing::Scissors:
        p.drawEllipse(QRectF(1.5, 10, 4, 4));
        p.drawEllipse(QRectF(10.5, 10, 4, 4));
        p.drawLine(QPointF(5, 10.5), QPointF(11, 1.5));
        p.drawLine(QPointF(11, 10.5), QPointF(5, 1.5));
        break;
    case Drawing::Copy:
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case Drawing::Paste:
        p.setBrush(kFolder);
        p.drawRect(QRectF(2.5, 2.5, 10, 12.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(6.5, 6.5, 8, 9));
        break;
    case Drawing::Refresh: {
        p.setPen(QPen(kGreen, 2));
        // An arc from 30 to 310 degrees, open on the right; the arrowhead below covers its upper
        // end.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({ QPointF(10, 1), QPointF(15, 4.5), QPointF(10, 7.5) }));
        break;
    }
    case Drawing::Star: {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between the outer radius 7.5 and the inner
        // radius 3.2, giving five tips. Corner 0 lies at -90 degrees, so the first tip is at (8,
        // 1), straight up.
        for (int i = 0; i < 10; ++i) {
            const qreal r = i % 2 == 0 ? 7.5 : 3.2;
            const qreal a = (-90 + 36 * i) * 3.14159265 / 180;
            star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
        }
        p.setBrush(kFolder);
        p.drawPolygon(star);
        break;
    }
    case Drawing::Filter:
        p.setBrush(kBlue.lighter(150));
        p.drawPolygon(QPolygonF({ QPointF(1, 2), QPointF(15, 2), QPointF(9.5, 8.5),
            QPointF(9.5, 14), QPointF(6.5, 12.5), QPointF(6.5, 8.5) }));
        break;
    }
}

QPixmap drawn(Drawing d, int size)
{
    QPixmap pm(size, size);
    // A new pixmap's content is undefined, so it is cleared first, and before the painter opens on
    // it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // One grid unit becomes size / 16 pixels: 1 at 16, 1.5 at 24, 3 at 48. The divisor is 16.0
    // because an integer division would turn 24 / 16 into 1.
    p.scale(size / 16.0, size / 16.0);
    draw(p, d);
    return pm;
}

} // namespace

bool IsNumberedImage(int resource)
{
    return rowOf(resource) != nullptr;
}

// Goes by the number ranges in the header, not by the table: 130 gives 16, 205 gives 24, 180 gives
// 0. The table fills both ranges without gaps, so the two agree; a new row beyond a range needs
// the header's limits moved as well.
int NumberedImageSize(int resource)
{
    if (resource >= kSmallImageFirst && resource <= kSmallImageLast)
        return 16;
    if (resource >= kLargeImageFirst && resource <= kLargeImageLast)
        return 24;
    return 0;
}

QStringList NumberedImageIconNames(int resource)
{
    const Row* row = rowOf(resource);
    if (!row)
        return {};
    // Skipping empty parts makes a row without names give an empty list instead of one empty name.
    return QString::fromLatin1(row->names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QIcon DrawnNumberedImage(int resource)
{
    const Row* row = rowOf(resource);
    if (!row)
        return {};
    // A row outside both ranges would get size 0 here, and so an icon without a picture.
    const int size = NumberedImageSize(resource);
    // The icon holds two sizes, 16 and 32 or 24 and 48, from which QIcon picks the one that suits
    // the request. The larger is painted anew from the shapes, not enlarged, so its edges stay
    // sharp.
    QIcon icon(drawn(row->drawing, size));
    // A sharper copy for screens that scale.
    icon.addPixmap(drawn(row->drawing, size * 2));
    return icon;
}

QIcon NumberedImage(int resource)
{
    // The first name the theme knows wins, so the order in the table matters. An unknown number
    // gives no names, skips the loop and ends as the null icon from DrawnNumberedImage.
    for (const QString& name : NumberedImageIconNames(resource)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return DrawnNumberedImage(resource);
}

QPixmap DragCursorPixmap()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A hand pointing up and to the left, its finger tip at the hot spot (0, 0).
    QPainterPath hand;
    // These are plain pixels of the 32 x 32 picture, not the 16-unit grid. The tip sits one pixel
    // in from the corner to leave room for the outline.
    hand.moveTo(1, 1);
    hand.lineTo(9, 4);
    hand.lineTo(7, 7);
    hand.lineTo(19, 15);
    hand.lineTo(22, 13);
    hand.lineTo(28, 19);
    hand.lineTo(26, 27);
    hand.lineTo(18, 30);
    hand.lineTo(11, 25);
    hand.lineTo(12, 18);
    hand.lineTo(4, 9);
    hand.lineTo(1, 11);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    return pm;
}

QCursor DragCursor()
{
    // The hot spot is given explicitly because QCursor otherwise puts it at the middle of the
    // pixmap, away from the finger tip.
    return QCursor(DragCursorPixmap(), 0, 0);
}
