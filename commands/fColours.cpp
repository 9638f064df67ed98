/*
 * Shows a drawing of the main window whose areas are clicked to choose colours, with controls for
 * the pie chart's gradients and line style below it. A mouse release is converted to twips,
 * ColoursHitTest turns it into an area number, and Form_MouseUp opens the colour dialog for that
 * area. Tree, list and viewer colours are held by the host and go through pickColour and
 * applyColours; the pie's values are the gPie globals. A choice is applied and saved at once.
 * Without a host, clicks on the drawing and redraws do nothing.
 */
#include "commands/fColours.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <cmath>

#include "commands/OptionNumbers.h"
#include "commands/mWinDiagColor.h"
#include "panel/PanelOptionDefaults.h"
#include "panel/PieAppearance.h"
#include "panel/fPanel.h"
#include "panel/viewers/TextLinesEdit.h"
#include "panel/viewers/TextViewer.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/SystemColours.h"
#include "platform/shell/Twips.h"

namespace {

// The viewer's box on screen, where a colour being chosen is previewed.
QObject* viewerBox(fPanel* panel)
{
    return panel && panel->textViewer ? static_cast<QObject*>(panel->textViewer->box()) : nullptr;
}

// index is the area number that Form_MouseUp switches on, not a place in the array; numbers from
// 11 up are the pie's legend entries.
struct HitArea {
    int index;
    TwipsRect rect;
};

// Rectangles are left, top, width and height in twips. Some neighbours overlap by 15 twips, and
// the first match wins: at x = 100, y = 610 both 11 (360 to 615) and 12 (600 to 855) match, and 11
// is returned. drawFace takes the first four entries by position, so their order must stay.
constexpr std::array<HitArea, 15> kHitAreas { {
    { 2, { 0, 1620, 975, 1905 } },
    { 3, { 3570, 30, 1095, 825 } },
    { 4, { 990, 1650, 3855, 1875 } },
    { 5, { 3570, 840, 1095, 615 } },
    { 11, { 90, 360, 1755, 255 } },
    { 12, { 90, 600, 1755, 255 } },
    { 13, { 90, 840, 1755, 255 } },
    { 14, { 90, 1080, 1755, 255 } },
    { 15, { 90, 1320, 1755, 255 } },
    { 16, { 1860, 90, 1425, 255 } },
    { 17, { 1860, 330, 1425, 255 } },
    { 18, { 1860, 570, 1425, 255 } },
    { 19, { 1860, 810, 1425, 255 } },
    { 20, { 1860, 1050, 1425, 255 } },
    { 21, { 1860, 1290, 1425, 255 } },
} };

// The row of a name in the list is the number stored as the line style, so inserting or moving a
// name changes what saved settings mean.
const char* const kLineStyles[] = { "Solid", "Dash", "Dot", "DashDott", "DashDotDot", "Invisible" };
const char* const kLegend[] = { "Background", "Drives", "Folders", "Special Folders", "Files",
    "Slack", "Free Space", "Small", "Lines", "Indicators", "Text" };

constexpr int kPictureWidth = 322;
constexpr int kPictureHeight = 235;

// The drawing of the main window's areas; each sample shows the colours it
// stands for, so that a choice is seen here as well as on the panels.
struct FaceColours {
    QColor treeFore, treeBack, listFore, listBack, viewerFore, viewerAltFore, viewerBack;
    std::array<QColor, 12> pie;
};

// w serves only for its twips scale; nothing is painted on it. Drawing the areas from kHitAreas
// keeps what is seen and what reacts to a click in the same place.
QPixmap drawFace(QWidget* w, const FaceColours& colours)
{
    QPixmap pm(kPictureWidth, kPictureHeight);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    const auto px = [w](const TwipsRect& r) {
        return QRect(TwipsToPixels(w, r.left), TwipsToPixels(w, r.top), TwipsToPixels(w, r.width),
            TwipsToPixels(w, r.height));
    };
    p.drawText(px({ 90, 90, 1755, 255 }), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pie"));
    for (const HitArea& a : kHitAreas) {
        const QRect r = px(a.rect);
        if (a.index >= 11) {
            p.setBrush(colours.pie[size_t(a.index - 10)]);
            p.drawRect(r.left(), r.top() + 3, r.height() - 6, r.height() - 6);
            p.setBrush(Qt::NoBrush);
            p.drawText(r.adjusted(r.height(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                QString::fromLatin1(kLegend[a.index - 11]));
        }
    }
    // With this pen drawRect paints one pixel beyond the right and bottom of its rectangle, hence
    // the -1.
    const auto sample = [&](const QRect& r, const QColor& back, const QColor& fore,
                            const QString& text, bool frame) {
        p.fillRect(r, back);
        if (frame) {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        p.setPen(fore);
        p.drawText(r, Qt::AlignCenter, text);
        p.setPen(Qt::black);
    };
    // The viewer's two texts share one background.
    const QRect viewer = px(kHitAreas[1].rect).united(px(kHitAreas[3].rect));
    p.fillRect(viewer, colours.viewerBack);
    p.drawRect(viewer.adjusted(0, 0, -1, -1));
    // Both samples are inset by one pixel on their outer sides, since their fill would otherwise
    // paint over the viewer's frame.
    sample(px(kHitAreas[1].rect).adjusted(1, 1, -1, 0), colours.viewerBack, colours.viewerFore,
        QStringLiteral("Text Viewer"), false);
    sample(px(kHitAreas[3].rect).adjusted(1, 0, -1, -1), colours.viewerBack, colours.viewerAltFore,
        QStringLiteral("Read Only Text"), false);
    sample(px(kHitAreas[0].rect), colours.treeBack, colours.treeFore, QStringLiteral("Tree"), true);
    sample(px(kHitAreas[2].rect), colours.listBack, colours.listFore, QStringLiteral("File Panel"),
        true);
    return pm;
}

struct ColourValue {
    const char* name;
    qint64 firstRun;
};

// Pairs each colour with its settings name and its starting number. ViewerBack leaves the switch
// for the return at the end, so every path has a result.
ColourValue colourValue(ColourSetting which)
{
    switch (which) {
    case ColourSetting::TreeFore:
        return { "mnuCCCSHTf", 0 };
    case ColourSetting::TreeBack:
        return { "mnuCCCSHTb", 0xFFFFFF };
    // The colours a panel follows start where the panel's defaults say.
    case ColourSetting::ListFore:
        return { "mnuCCCSHLf", PanelDefaultNumber(PanelOption::ListForeColor) };
    case ColourSetting::ListBack:
        return { "mnuCCCSHLb", PanelDefaultNumber(PanelOption::ListBackColor) };
    case ColourSetting::ViewerFore:
        return { "mnuCCCVf", PanelDefaultNumber(PanelOption::ViewerForeColor) };
    case ColourSetting::ViewerAltFore:
        return { "mnuCCCVRf", PanelDefaultNumber(PanelOption::ViewerAltForeColor) };
    case ColourSetting::ViewerBack:
        break;
    }
    return { "mnuCCCVb", PanelDefaultNumber(PanelOption::ViewerBackColor) };
}

} // namespace

QString ColourValueName(ColourSetting which)
{
    return QString::fromLatin1(colourValue(which).name);
}

qint64 ReadColourSetting(ColourSetting which)
{
    return ReadSettingNumber(ColourValueName(which), colourValue(which).firstRun);
}

// Takes twips relative to the picture and returns an area number, or -1 for none. The comparisons
// are strict, so a point on an edge misses that area: x = 0 does not hit the tree sample, whose
// left is 0.
int ColoursHitTest(int x, int y)
{
    for (const HitArea& a : kHitAreas) {
        const TwipsRect& r = a.rect;
        if (r.left < x && x < r.right() && r.top < y && y < r.bottom())
            return a.index;
    }
    return -1;
}

fColours::fColours(ColoursHost* host, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowCloseButtonHint)
    , m_host(host)
{
    setObjectName(QStringLiteral("fColours"));
    setWindowTitle(QStringLiteral("Colour and Appearance"));
    // Closing deletes the dialog, so it has to be created with new, and a plain pointer to it must
    // not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const int width = PixelsToTwips(this, kPictureWidth);
    const int pictureHeight = PixelsToTwips(this, kPictureHeight);
    setFixedSize(TwipsToPixels(this, width), TwipsToPixels(this, pictureHeight + 1560));

    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setGeometry(0, 0, kPictureWidth, kPictureHeight);

    // The design's small font, so that the frame's texts fit.
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);

    fra1 = new QGroupBox(
        QStringLiteral("LeftClick above to change a ForeColor, RightClick for BackColor."), this);
    fra1->setObjectName(QStringLiteral("fra1"));
    MoveTwips(fra1, 0, pictureHeight + 30, width, 1500);
    // Captions and boxes are numbered crosswise: lbl[1] stands over cboGr[0], the number of
    // gradients, and lbl[0] over cboGr[1], the decline.
    const char* captions[3] = { "Gradient decline", "Number of gradients", "Pie Chart Appearance" };
    for (int i = 0; i < 3; ++i)
        lbl[i] = new QLabel(QString::fromLatin1(captions[i]), fra1);
    // The design's places, moved right where a caption needs more room than
    // they give at this font, so that no caption is cut or overlaps.
    const auto roomFor = [this](const QLabel* l, int designWidth) {
        return qMax(designWidth, PixelsToTwips(this, l->sizeHint().width()) + 60);
    };
    const int gradientsWidth = roomFor(lbl[1], 1300);
    // With captions that need no more than 1300 the decline column starts at 120 + 1300 + 120 =
    // 1540 and the list at 1540 + 1300 + 120 = 2960; wider captions push both to the right.
    const int declineLeft = qMax(1500, 120 + qMax(gradientsWidth, 1200) + 120);
    const int declineWidth = roomFor(lbl[0], 1300);
    const int listLeft
        = qMin(qMax(2900, declineLeft + qMax(declineWidth, 1200) + 120), width - 1200);
    MoveTwips(lbl[1], 120, 570, gradientsWidth, 240);
    MoveTwips(lbl[0], declineLeft, 570, declineWidth, 240);
    MoveTwips(lbl[2], 120, 300, qMax(2700, roomFor(lbl[2], 0)), 240);
    for (int i = 0; i < 2; ++i) {
        cboGr[i] = new QComboBox(fra1);
        cboGr[i]->setObjectName(QStringLiteral("cboGr%1").arg(i));
        MoveTwips(cboGr[i], i == 0 ? 120 : declineLeft, 840, 1200, 315);
        connect(cboGr[i], &QComboBox::activated, this, [this, i] { cboGr_Click(i); });
    }
    ListLineStyle = new QListWidget(fra1);
    ListLineStyle->setObjectName(QStringLiteral("ListLineStyle"));
    MoveTwips(ListLineStyle, listLeft, 300, width - 130 - listLeft, 1110);
    // Needed beside the signal below: a click on the row that is already current changes no row.
    connect(ListLineStyle, &QListWidget::itemClicked, this, [this] { ListLineStyle_Click(); });
    // A style chosen with the keys counts as a click.
    connect(
        ListLineStyle, &QListWidget::currentRowChanged, this, [this] { ListLineStyle_Click(); });

    // Load; a stored value outside a list leaves it without a selection. The
    // pie's values are read from the settings first: the chart may not have
    // read them in this run, and a cancelled preview may have changed one.
    m_filling = true;
    LoadPieAppearance();
    redrawFace();
    for (int n = 1; n <= 200; ++n) {
        cboGr[0]->addItem(QString::number(n));
        cboGr[1]->addItem(QString::number(n));
    }
    ListLineStyle->clear();
    for (const char* style : kLineStyles)
        ListLineStyle->addItem(QString::fromLatin1(style));
    const auto select = [](QComboBox* box, long long entry) {
        box->setCurrentIndex(entry >= 0 && entry < box->count() ? int(entry) : -1);
    };
    select(cboGr[0], gPieGradients - 1);
    // The box counts in thousandths: a decline of 0.05 gives 50 and so entry 49, whose text is
    // "50". It is rounded because a float times 1000 need not be whole.
    select(cboGr[1], std::llround(double(gPieDecline) * 1000) - 1);
    ListLineStyle->setCurrentRow(
        gPieLineStyle >= 0 && gPieLineStyle < ListLineStyle->count() ? gPieLineStyle : -1);
    // setCurrentRow above emits currentRowChanged; m_filling keeps that from redrawing the chart
    // and writing the loaded value back, so it is cleared only after the last selection.
    m_filling = false;
}

// The picture is a finished pixmap that follows nothing by itself, so this has to be called after
// each colour change.
void fColours::redrawFace()
{
    if (!picture || !m_host)
        return;
    const QPalette palette = QApplication::palette();
    const auto colour
        = [&](ColourSetting which) { return OleColorToQColor(m_host->Colour(which), palette); };
    FaceColours colours { colour(ColourSetting::TreeFore), colour(ColourSetting::TreeBack),
        colour(ColourSetting::ListFore), colour(ColourSetting::ListBack),
        colour(ColourSetting::ViewerFore), colour(ColourSetting::ViewerAltFore),
        colour(ColourSetting::ViewerBack), {} };
    for (int n = 1; n <= 11; ++n)
        colours.pie[size_t(n)] = OleColorToQColor(CurrentPieLook().colours[size_t(n)], palette);
    picture->setPixmap(drawFace(this, colours));
}

void fColours::redrawPie()
{
    if (fPanel* p = m_host ? m_host->ActivePanel() : nullptr)
        p->RedrawPie();
}

void fColours::cboGr_Click(int index)
{
    // An empty selection, as left by a stored value outside the list, must not be read as 0 and
    // saved.
    if (m_filling || index < 0 || index > 1 || cboGr[index]->currentIndex() < 0)
        return;
    const double value = ReadNumberText(cboGr[index]->currentText()).value_or(0);
    if (index == 0) {
        gPieGradients = qint32(std::lround(value));
        redrawPie();
        WriteSettingText(kPieGradientsValueName, QString::number(gPieGradients));
    } else {
        // Entry "50" becomes 0.05 and is saved as "0.05", the reverse of the selection made in the
        // constructor.
        gPieDecline = float(value / 1000);
        redrawPie();
        WriteSettingText(kPieDeclineValueName, SingleText(gPieDecline));
    }
}

void fColours::ListLineStyle_Click()
{
    if (m_filling || ListLineStyle->currentRow() < 0)
        return;
    gPieLineStyle = ListLineStyle->currentRow();
    redrawPie();
    WriteSettingText(kPieLineStyleValueName, QString::number(gPieLineStyle));
}

// The picture sits at 0, 0 of the dialog, so dialog coordinates serve as picture coordinates once
// they are in twips. Moving the picture would need an offset here.
void fColours::mouseReleaseEvent(QMouseEvent* event)
{
    QDialog::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    Form_MouseUp(event->button(), PixelsToTwips(this, pos.x()), PixelsToTwips(this, pos.y()));
}

// m_host must not be null here; Form_MouseUp checks it before the call. The active panel is passed
// as a function, so it is looked up when the function is called and not fixed beforehand.
void fColours::pickColour(ColourSetting which, QObject* target, quint8 selector)
{
    const qint32 colour = ShowColorDialog(m_host->Colour(which), target, selector, this,
        [host = m_host] { return host->ActivePanel(); });
    // -1 stands for no choice; the host and the settings then keep the old colour.
    if (colour != -1) {
        m_host->SetColour(which, colour);
        WriteSettingNumber(ColourValueName(which), colour);
    }
    // Whatever the preview showed, the panels take the colour that counts now.
    applyColours(which);
    redrawFace();
}

// Sets a colour on the widgets of all panels, not just the active one. It is read back from the
// host, so after a cancelled choice the old colour is the one applied.
void fColours::applyColours(ColourSetting which)
{
    const QColor c = OleColorToQColor(m_host->Colour(which), QApplication::palette());
    const QList<fPanel*> panels = m_host->Panels();
    switch (which) {
    case ColourSetting::TreeFore:
    case ColourSetting::TreeBack:
        for (QWidget* w : { m_host->FolderTree(), m_host->PathBox() }) {
            if (which == ColourSetting::TreeFore)
                SetTargetForeColour(w, c);
            else
                SetTargetBackColour(w, c);
        }
        break;
    case ColourSetting::ListFore:
    case ColourSetting::ListBack:
        for (fPanel* p : panels) {
            if (which == ColourSetting::ListFore)
                SetTargetForeColour(p->PTxShList1, c);
            else
                SetTargetBackColour(p->PTxShList1, c);
        }
        break;
    case ColourSetting::ViewerBack:
        for (fPanel* p : panels) {
            SetTargetBackColour(p->picViewer, c);
            SetTargetBackColour(p->rtbViewer, c);
            if (p->textViewer)
                SetTargetBackColour(p->textViewer->txtViewer, c);
        }
        break;
    case ColourSetting::ViewerFore:
    case ColourSetting::ViewerAltFore:
        for (fPanel* p : panels) {
            // The dirty bit is saved and put back around the recolouring, so that a colour choice
            // does not change whether the text counts as edited.
            const bool dirty = p->DirtyBit();
            ColourWholeText(p->rtbViewer, c);
            if (p->textViewer)
                ColourWholeText(p->textViewer->txtViewer, c);
            p->setDirtyBit(dirty);
        }
        break;
    }
}

void fColours::Form_MouseUp(Qt::MouseButton button, int x, int y)
{
    const int area = ColoursHitTest(x, y);
    if (area < 0 || !m_host)
        return;
    const bool right = button == Qt::RightButton;
    fPanel* active = m_host->ActivePanel();
    // The dialog is not modal, so it is disabled while a colour is chosen and a second click
    // cannot start another choice inside the first. A return between here and the end would leave
    // it disabled.
    setEnabled(false);
    switch (area) {
    case 2:
        if (right)
            pickColour(ColourSetting::TreeBack, m_host->FolderTree(), kPreviewBack);
        else
            pickColour(ColourSetting::TreeFore, m_host->FolderTree(), kPreviewFore);
        break;
    case 3:
        if (right)
            pickColour(ColourSetting::ViewerBack, viewerBox(active), kPreviewBack);
        else
            pickColour(ColourSetting::ViewerFore, viewerBox(active), kPreviewViewerText);
        break;
    case 4:
        if (right)
            pickColour(
                ColourSetting::ListBack, active ? active->PTxShList1 : nullptr, kPreviewBack);
        else
            pickColour(
                ColourSetting::ListFore, active ? active->PTxShList1 : nullptr, kPreviewFore);
        break;
    case 5:
        // The read-only text has only a fore colour of its own; its background is the viewer's,
        // chosen in area 3, so a right click does nothing here.
        if (button == Qt::LeftButton)
            pickColour(ColourSetting::ViewerAltFore, viewerBox(active), kPreviewViewerText);
        break;
    default: {
        // Areas 11 to 21 map to slots 1 to 11. These colours are held in gPieColours and not by
        // the host, so they are saved here and not through pickColour.
        const int slot = area - 10;
        const qint32 colour
            = ShowColorDialog(gPieColours[slot], active ? active->picViewer : nullptr, quint8(area),
                this, [host = m_host] { return host->ActivePanel(); });
        if (colour != -1) {
            gPieColours[slot] = colour;
            WriteSettingText(PieColourValueName(slot), QString::number(colour));
        }
        // Both redraws run whether or not a colour was chosen, so chart and drawing are also
        // brought up to date after a cancelled preview.
        redrawPie();
        redrawFace();
        break;
    }
    }
    setEnabled(true);
}
