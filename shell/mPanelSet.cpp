// The panel set: nine slots, panel creation and closing, the two tab strips,
// moving a panel to the other side and the deferred tab actions.

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "panel/PanelSettingsKeys.h"
#include "panel/fPanel.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "shell/MainWindowSettingsKeys.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/fCorvaneLayout.h"
#include "shell/mCorvane.h"

namespace {

// Slot 3 gives "3t"; slotOfKey reads the number back.
QString tabKey(int slot)
{
    return QString::number(slot) + QLatin1Char('t');
}

// The number at the start of a tab key ("12t" -> 12); 0 when none.
int slotOfKey(const QString& key)
{
    int i = 0;
    // The limit of 128 keeps out the digits of other scripts, which isDigit accepts too.
    while (i < key.size() && key.at(i).isDigit() && key.at(i).unicode() < 128)
        ++i;
    // A number too large for int also gives 0, which is no valid slot.
    return i > 0 ? key.left(i).toInt() : 0;
}

int countOpenPanels()
{
    int count = 0;
    for (int n = 1; n <= kPanelSlots; ++n) {
        if (gPanels[n])
            ++count;
    }
    return count;
}

// Gives the keyboard focus to something inside the panel, so that its
// activation sees the focus on one of its own controls.
void focusInside(fPanel* p)
{
    // Focus already on the panel or one of its descendants stays where it is.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (w == p)
            return;
    }
    if (p->PTxShList1) {
        p->PTxShList1->setFocus(Qt::OtherFocusReason);
        return;
    }
    p->setFocus(Qt::OtherFocusReason);
}

} // namespace

// Null for a key without a slot number, a slot outside 1..9 or an empty slot, so callers test the
// result.
fPanel* fCorvane::PanelOfKey(const QString& key)
{
    const int n = slotOfKey(key);
    if (n < 1 || n > kPanelSlots)
        return nullptr;
    return gPanels[n];
}

// The new panel is recorded as active before the old one's Form_Deactivate runs, so code called
// from there already sees the change.
void fCorvane::activatePanel(fPanel* panel)
{
    if (!panel || m_closing)
        return;
    panel->raise();
    QPointer<fPanel> old = m_activePanel;
    m_activePanel = panel;
    if (old && old != panel)
        old->Form_Deactivate();
    focusInside(panel);
    // Deactivation and the focus change can run other handlers; if one of them has made another
    // panel active, this one's Form_Activate is skipped.
    if (m_activePanel == panel)
        panel->Form_Activate();
    MainForm_Resize();
}

void fCorvane::CreatePanel(bool isFtp, int lastRestored)
{
    // 1.
    if (gPanelCount >= kPanelSlots) {
        Prompts::instance().beep();
        return;
    }
    // 2. The lowest empty slot.
    int n = 0;
    // Closed slots are reused: with 1 and 3 taken, the new panel gets 2.
    for (int i = 1; i <= kPanelSlots; ++i) {
        if (!gPanels[i]) {
            n = i;
            break;
        }
    }
    if (n == 0) {
        // The count was out of step with the slots: no panel, the count follows the slots.
        gPanelCount = countOpenPanels();
        Prompts::instance().beep();
        return;
    }
    // Count and slot number are set before the constructor runs, while gPanels[n] is still empty.
    // A failed construction takes the count back by recounting the slots.
    ++gPanelCount;
    gNewPanelSlot = n;
    fPanel* panel = nullptr;
    try {
        panel = new fPanel(this, m_client);
    } catch (...) {
        panel = nullptr;
    }
    if (!panel) {
        gPanelCount = countOpenPanels();
        return;
    }
    gPanels[n] = panel;
    panel->setObjectName(QStringLiteral("fPanel%1").arg(n));
    // The list follows the attributes-column setting, as the shell's lists do.
    if (panel->PTxShList1 && mnuViewShowAttribColumn)
        panel->PTxShList1->setShowAttribCol(mnuViewShowAttribColumn->isChecked());

    // 3.
    bLayoutLock = true;
    // Both locks are still set when this method returns during a restore (step 11); otherwise step
    // 12 releases them.
    gPanelResizeLock = true;

    // 4. and 5. The side.
    int s = 0;
    if (fPanel* active = ActivePanel())
        s = active->FMts();
    // Outside a restore, the first FTP panel goes to side 0 whichever side is active; later ones
    // join the active panel's side.
    if (!gLoadingMain && isFtp) {
        bool anyFtp = false;
        for (int i = 1; i <= kPanelSlots; ++i) {
            if (gPanels[i] && gPanels[i] != panel && gPanels[i]->bFtp())
                anyFtp = true;
        }
        if (!anyFtp)
            s = 0;
    }

    // 6.
    panel->setTag(QString::number(n));

    // 7. Restoring: the saved side; neither strip stays empty.
    if (gLoadingMain) {
        // gPanelCount already includes this panel, so the side is read by order of restoring, not
        // by slot. A missing or unreadable value becomes -1, which picks the strip with fewer
        // tabs, side 0 on a tie.
        bool ok = false;
        const QString stored
            = ReadSettingText(PanelSideValueName(gPanelCount), QStringLiteral("-1"));
        const double v = StoredNumber(stored, &ok);
        s = ok ? RoundHalfEven(v) : -1;
        // A side that names no tab strip would leave the panel without a tab.
        if (s != -1 && s != 0 && s != 1)
            s = 0;
        // The last restored panel fills an empty strip against its saved side. With both strips
        // empty the second test wins and it goes to side 0. Callers outside a restore pass 0.
        if (gPanelCount == lastRestored) {
            if (ts[1]->Count() == 0)
                s = 1;
            if (ts[0]->Count() == 0)
                s = 0;
        }
        if (s == -1)
            s = ts[0]->Count() <= ts[1]->Count() ? 0 : 1;
    }
    if (s != 0 && s != 1)
        s = 0;

    // 8.
    ts[s]->Add(QString::number(n) + QLatin1Char('t'), QStringLiteral("Loading.."));
    panel->setFMts(s);

    // 9. Builds the panel in its local or FTP form.
    try {
        panel->setbFtp(isFtp);
    } catch (...) {
    }

    // 10. Out of sight until the layout places it.
    MoveTwips(panel, -10000, TopTwips(panel));
    panel->show();
    panel->raise();

    // 11.
    if (gLoadingMain)
        return;

    // 12.
    ts[s]->Select(ts[s]->PositionOfKey(tabKey(n)));
    gPanelResizeLock = false;
    bLayoutLock = false;
    ts_Click(s);
    MainForm_Resize();
}

void fCorvane::mnuTabStripRightMouseNewPanel_Click()
{
    // Saved under the number CreatePanel is about to count up to: with three panels open, the
    // fourth value is written. With all slots taken nothing is written and CreatePanel just beeps.
    if (gPanelCount < kPanelSlots) {
        fPanel* active = ActivePanel();
        QString folder;
        if (active && active->PTxShList1 && active->PTxShList1->Folder())
            folder = PanelFolderToSave(active);
        else if (active)
            folder = active->sFolderPath;
        WriteSettingText(RememberedFolderValueName(gPanelCount + 1), folder);
    }
    CreatePanel(false, 0);
}

void fCorvane::mnuWindowCloseActivePanel_Click()
{
    fPanel* active = ActivePanel();
    if (!active)
        return;
    const int s = active->FMts() == 1 ? 1 : 0;
    if (ts[s]->Count() > 1) {
        const int n = slotOfKey(active->Tag());
        const int p = ts[s]->PositionOfKey(tabKey(n));
        ts[s]->Remove(p);
        // Positions start at 1. Closing tab 3 selects tab 2; closing tab 1 selects the tab that
        // has moved up into its place.
        const int neighbour = p > 1 ? p - 1 : 1;
        ts[s]->Select(neighbour);
        if (fPanel* m = PanelOfKey(ts[s]->Key(neighbour)))
            activatePanel(m);
        QPointer<fPanel> closing = active;
        if (closing) {
            closing->Form_Unload();
        }
        // deleteLater destroys the panel only once control is back in the event loop, so its slot
        // would not be null yet. It is emptied by hand, or the recount below would still include
        // the closed panel.
        if (n >= 1 && n <= kPanelSlots && gPanels[n] == closing)
            gPanels[n] = nullptr;
        if (closing) {
            closing->hide();
            closing->deleteLater();
        }
        if (m_activePanel == closing)
            m_activePanel = nullptr;
        gPanelCount = countOpenPanels();
        MainForm_Resize();
    } else {
        // The last panel of a side is never closed.
        Prompts::instance().beep();
        if (fPanel* other = PanelOfKey(ts[1 - s]->SelectedKey()))
            activatePanel(other);
    }
}

void fCorvane::mnuTabStripRightMouseSwapSides_Click()
{
    QPointer<fPanel> panel = ActivePanel();
    if (!panel)
        return;
    const int n = slotOfKey(panel->Tag());
    const QString key = tabKey(n);
    const int s = panel->FMts() == 1 ? 1 : 0;
    const int t = 1 - s;
    const int pos = ts[s]->PositionOfKey(key);
    // Position 0 means that the strip has no tab with this key.
    if (pos == 0)
        return;
    const QString caption = ts[s]->Caption(pos);
    const int image = ts[s]->Image(pos);

    // The tab moves across when its strip keeps another tab or the other strip is empty; otherwise
    // the two sides trade panels, so that neither is left without one.
    if (ts[s]->Count() > 1 || ts[t]->Count() == 0) {
        ts[s]->Remove(pos);
        const int neighbour = pos > 1 ? pos - 1 : 1;
        if (ts[s]->Count() > 0) {
            ts[s]->Select(neighbour);
            if (fPanel* m = PanelOfKey(ts[s]->Key(neighbour)))
                m->raise();
        }
        // The panel has no tab in either strip at this point. The events handled here can destroy
        // it or start closing the window, hence the QPointer and the test after each such call.
        QCoreApplication::processEvents();
        if (!panel || m_closing)
            return;
        const int added = ts[t]->Add(key, caption, image);
        panel->setFMts(t);
        ts[t]->Select(added);
        QCoreApplication::processEvents();
        if (!panel || m_closing)
            return;
    } else {
        // Alone on its side: exchange places with the shown panel of the other side.
        panel->setFMts(t);
        // Caption, image and key are exchanged in place, so tab order and selection stay as they
        // were. With "1t" alone on side 0 and "4t" selected on side 1, side 0 ends with "4t" and
        // side 1 with "1t".
        const int a = ts[s]->SelectedPosition();
        const int b = ts[t]->SelectedPosition();
        const QString keyB = ts[t]->Key(b);
        ts[s]->SetCaption(a, ts[t]->Caption(b));
        ts[s]->SetImage(a, ts[t]->Image(b));
        ts[s]->SetKey(a, keyB);
        if (fPanel* other = PanelOfKey(keyB))
            other->setFMts(s);
        ts[t]->SetCaption(b, caption);
        ts[t]->SetImage(b, image);
        ts[t]->SetKey(b, key);
    }

    // 4.
    m_activePanel = nullptr;
    // With no active panel recorded, activatePanel sends no Form_Deactivate but still runs
    // Form_Activate for the moved panel.
    activatePanel(panel);
    MainForm_Resize();

    // 5. The pointer follows the panel.
    const double tpp = TwipsPerPixel(logicalDpiX());
    // The factor is 1 from side 0 and -1 from side 1. A panel 6000 twips wide at 15 twips per
    // pixel gives 400, so the pointer goes 385 pixels right or 415 left, and 8 up.
    const int dx = int((qint64(WidthTwips(panel)) * (1 - 2 * s)) / qint64(tpp > 0 ? tpp : 15));
    const QPoint at = QCursor::pos();
    QCursor::setPos(at.x() + dx - 15, at.y() - 8);
}

// ------------------------------------------------------------ tab strips

void fCorvane::ts_Click(int index)
{
    fPanel* p = PanelOfKey(ts[index]->SelectedKey());
    if (p && p != ActivePanel())
        activatePanel(p);
}

void fCorvane::ts_MouseDown(int, Qt::MouseButton)
{
    // The strip itself selected the tab under the pointer before this
    // (and raised its Click), so the deferred action finds it active.
}

void fCorvane::ts_MouseUp(int, Qt::MouseButton button, int hit)
{
    if (button == Qt::LeftButton) {
        if (hit < 0)
            return;
        const QTime time = now().time();
        // Tab number times 100,000,000 plus hundredths of a second since midnight. A day has
        // 8,640,000 of these, so clicks on different tabs never come close. Tab 2 at 10:00:00.00
        // gives 203,600,000; a second click 0.2 s later differs by 20, under the limit of 30, and
        // opens a panel.
        const qint64 stamp
            = qint64(hit + 1) * 100000000LL + qRound64(double(time.msecsSinceStartOfDay()) / 10.0);
        if (qAbs(stamp - lLastTabClick) < 30) {
            lLastTabClick = 0;
            mnuTabStripRightMouseNewPanel_Click();
        } else {
            lLastTabClick = stamp;
        }
    } else if (button == Qt::RightButton || button == Qt::MiddleButton) {
        // The click is just recorded here, 2 for the menu and 1 for the side swap; tmrEvents_Timer
        // carries it out after this handler has returned. A later click before then replaces it.
        lPendingAction = button == Qt::RightButton ? 2 : 1;
        if (tmrEvents)
            tmrEvents->setInterval(100);
        lLastTabClick = 0;
    }
}

void fCorvane::ts_OLEDragOver(int index, int state, const QMimeData* data, int hit)
{
    if (state == 0 || state == 1) {
        setWindowTitle(QString());
        return;
    }
    // hit counts from 0 and strip positions from 1, so hit 2 is position 3. Hovering over the tab
    // already selected changes nothing.
    if (hit < 0 || hit + 1 == ts[index]->SelectedPosition())
        return;
    ts[index]->Select(hit + 1);
    ts_Click(index);
    if (data && data->hasUrls()) {
        QString text;
        int count = 0;
        for (const QUrl& url : data->urls()) {
            text += QLatin1Char(' ') + (url.isLocalFile() ? url.toLocalFile() : url.toString());
            if (++count == 6) {
                text += QStringLiteral(" ...");
                break;
            }
        }
        setWindowTitle(QStringLiteral("Dragging ~") + text);
    }
}

void fCorvane::tmrEvents_Timer()
{
    if (tmrEvents)
        tmrEvents->setInterval(0);
    // Taken and cleared before it runs: the swap processes events, and a click recorded meanwhile
    // must not be wiped afterwards.
    const qint32 action = lPendingAction;
    lPendingAction = 0;
    if (action == 1)
        mnuTabStripRightMouseSwapSides_Click();
    else if (action == 2)
        showTabStripMenu();
}

void fCorvane::showTabStripMenu()
{
    mnuTabStripRightMouse->popup(QCursor::pos());
}
