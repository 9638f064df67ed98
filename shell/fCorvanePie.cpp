// The View menu's Pie Chart command, the Pie menu's small-slice share and
// the Colours dialog. A redraw from these (and from the label format) goes
// through the panel's RedrawPie, which draws only a pie that is shown (a
// viewer's edited text or an FTP panel's folder is never touched).

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "commands/OptionNumbers.h"
#include "commands/fColours.h"
#include "commands/mMenuItem.h"
#include "panel/FolderSizes.h"
#include "panel/PieAppearance.h"
#include "panel/fPanel.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"

namespace {

// Runs the pie chart commands and gives the Colours dialog its way to the window's colours, tree,
// path box and panels. The dialog's host keeps no colours itself: reading and writing both go
// straight to the globals. connectPie has to run before the dialog is first opened, because it
// creates that host. The chart command switches the active panel's viewer in or out, while the
// small-slice command changes a menu tag and redraws.
class WindowColoursHost : public ColoursHost {
public:
    explicit WindowColoursHost(fCorvane* window)
        : m_window(window)
    {
    }
    qint64 Colour(ColourSetting which) const override { return *slot(which); }
    void SetColour(ColourSetting which, qint64 colour) override { *slot(which) = colour; }
    QWidget* FolderTree() const override { return m_window->PTxShTree1; }
    QWidget* PathBox() const override { return m_window->PTxShCombo1; }
    QList<fPanel*> Panels() const override
    {
        QList<fPanel*> panels;
        // Slots count from 1 and empty ones are left out, so a position in the list is not a slot
        // number.
        for (int n = 1; n <= kPanelSlots; ++n) {
            if (fPanel* p = gPanels[n])
                panels << p;
        }
        return panels;
    }
    fPanel* ActivePanel() const override { return m_window->ActivePanel(); }

private:
    static qint64* slot(ColourSetting which)
    {
        switch (which) {
        case ColourSetting::TreeFore:
            return &gTreeForeColor;
        case ColourSetting::TreeBack:
            return &gTreeBackColor;
        case ColourSetting::ListFore:
            return &gListForeColor;
        case ColourSetting::ListBack:
            return &gListBackColor;
        case ColourSetting::ViewerFore:
            return &gViewerForeColor;
        case ColourSetting::ViewerAltFore:
            return &gViewerAltForeColor;
        case ColourSetting::ViewerBack:
            // Leaves the switch for the return below it, which also catches a value outside the
            // enum, so the pointer is never null.
            break;
        }
        return &gViewerBackColor;
    }
    fCorvane* m_window;
};

} // namespace

void fCorvane::connectPie()
{
    // The dialog gets a bare pointer to this host, so the host must not be replaced while the
    // dialog exists.
    m_coloursHost = std::make_unique<WindowColoursHost>(this);
    connect(mnuViewPieChart, &QAction::triggered, this, [this] { mnuViewPieChart_Click(); });
    connect(
        mnuConfigureColours, &QAction::triggered, this, [this] { mnuConfigureColours_Click(); });
}

void fCorvane::mnuViewPieChart_Click()
{
    fPanel* p = ActivePanel();
    if (!p || p->bFtp() || !p->picViewer)
        return;
    // 1. An empty canvas.
    p->pieImage = QImage();
    p->picViewer->update();
    // 2.
    const bool wasPie = p->pieMode();
    p->picViewer->setVisible(!wasPie);
    if (!wasPie) {
        // 3. The appearance as the colours dialog left it; the listing builds the chart.
        LoadPieAppearance();
        // Tagged before the refresh, so that the listing already finds the viewer marked as a pie.
        p->picViewer->setProperty("Tag", QStringLiteral("Pie"));
        p->PTxShList1->Refresh();
    } else {
        // 4.
        p->picViewer->setProperty("Tag", QString());
        // On leaving the chart the folder size caches are kept only while gDirSizeRead is set.
        if (!gDirSizeRead)
            ResetFolderSizeCaches();
    }
    // 5.
    p->Form_Resize();
}

void fCorvane::mnuPieSmallPercent_Click()
{
    QString answer = SmallPercentDefaultAnswer(MenuTag(mnuPieSmallPercent));
    if (!Prompts::instance().inputBox(this, QStringLiteral("Small Files and Folders"),
            QStringLiteral("Group files and folders\r\nsmaller than #.#% of\r\nthe total Folder "
                           "size\r\n(can be 0)"),
            &answer))
        return;
    const std::optional<QString> tag = SmallPercentFromAnswer(answer);
    // An answer that yields no tag leaves the menu item, the stored setting and the chart as they
    // were.
    if (!tag)
        return;
    // The tag changes before the redraw because PieSmallPercent reads it. The item's object name
    // is the key of the stored setting, so renaming the item would lose the saved value.
    SetMenuTag(mnuPieSmallPercent, *tag);
    WriteSettingText(mnuPieSmallPercent->objectName(), *tag);
    if (fPanel* p = ActivePanel())
        p->RedrawPie();
}

void fCorvane::mnuConfigureColours_Click()
{
    // Made on the first click and kept; later clicks bring the same dialog back.
    if (!m_fColours)
        m_fColours = new fColours(m_coloursHost.get(), this);
    m_fColours->show();
    m_fColours->raise();
}
