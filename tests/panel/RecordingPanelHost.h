/*
 * Lets a test drive a panel without a main window: the test sets public fields, the panel reads
 * them through the PanelHost overrides, and what the panel asks for comes back as text in `calls`,
 * in the order it was asked. Some calls change a field instead of adding a line, as activatePanel
 * and SetPanelResizeLock do, so their effect shows in later answers. The fields that hold options
 * take the shared defaults when the object is built, so assigning a new object resets the settings
 * and the record together.
 */
#pragma once
// A stand-in for the main window: answers a panel's questions from its fields
// (the options from the product's defaults, but those a test sets) and
// records what the panel shows on it, one line per call.

#include <QHash>
#include <QIcon>
#include <QMap>
#include <QStringList>

#include "panel/PanelHost.h"
#include "panel/PanelOptionDefaults.h"

class RecordingPanelHost : public PanelHost {
    static QVariant defaultOf(PanelOption id) { return PanelOptionDefaultValue(id); }

public:
    // What the panel reads.
    int panelCount = 1;
    bool loading = false;
    int panelState = 0;
    bool tabSelected = true;
    bool pathBoxEnabled = true;
    fPanel* visible[2] = { nullptr, nullptr };
    fPanel* active = nullptr;
    fPanel* panels[10] = {}; // by number, 1 to 9
    QHash<QString, int> extensionIcons; // GetExtensionIcon's answers
    QHash<int, QIcon> smallImages;
    // Written by SetPanelResizeLock and handed back by State, so the panel sees the lock it set;
    // no line in calls tells of it.
    bool resizeLock = false;
    bool dirSizeRead = defaultOf(PanelOption::DirectorySizeRead).toBool();
    qint32 mruAddDelay = defaultOf(PanelOption::MruAddDelay).toInt();

    // What the panel did, e.g. "caption /tmp/x", "history 1 0".
    QStringList calls;
    int unloaded = 0;
    QString textBoxLimit = defaultOf(PanelOption::TextBoxLimit).toString();
    QString treeFolder; // what the folder tree reports during a drop
    bool autoSizeLargeImages = defaultOf(PanelOption::AutoSizeLargeImages).toBool();

    // Compares plain, case-sensitive text and keeps the order of the calls. A short prefix can
    // take in several kinds of line: "info" also finds "info renamed ..." and "info left ...", and
    // "tab" finds icon and caption lines alike.
    QStringList callsStarting(const QString& prefix) const
    {
        QStringList out;
        for (const QString& c : calls) {
            if (c.startsWith(prefix))
                out << c;
        }
        return out;
    }
    // Gives a null string when no line matches, which compares equal to an empty one. The check is
    // needed because QStringList::last() must not be called on an empty list.
    QString last(const QString& prefix) const
    {
        const QStringList found = callsStarting(prefix);
        return found.isEmpty() ? QString() : found.last();
    }

    void ArrangeChildren() override { calls << QStringLiteral("arrange"); }
    // An extension that the test has not entered gives 0.
    int GetExtensionIcon(const QString& sExt) override { return extensionIcons.value(sExt); }
    QIcon SmallImage(int index) const override { return smallImages.value(index); }
    // The same index for every path; both reference arguments stay as the caller set them.
    int GetPathIcon(int, const QString&, bool&, qint32&) override { return 7; }
    void mnuFileFind_Click() override { calls << QStringLiteral("find"); }
    void mnuFileProperties_Click() override { calls << QStringLiteral("properties"); }
    void mnuWindowCloseActivePanel_Click() override { calls << QStringLiteral("close"); }
    void mnuWindowMaximize_Click() override { calls << QStringLiteral("maximize"); }
    void mnuWindowRestore_Click() override { calls << QStringLiteral("restore"); }
    CIntervalTimer* InfoTimer() const override { return nullptr; }
    CIntervalTimer* MemoryTimer() const override { return nullptr; }

    fPanel* ActivePanel() const override { return active; }
    void activatePanel(fPanel* panel) override { active = panel; }
    // The mask keeps the index inside the two slots: sides 0 and 2 give the first, 1 and 3 the
    // second.
    fPanel* VisiblePanel(int side) const override { return visible[side & 1]; }
    fPanel* Panel(int number) const override
    {
        // Slot 0 is not handed out, and a number outside 1 to 9, such as 10, gives null instead of
        // a read past the array.
        return number >= 1 && number <= 9 ? panels[number] : nullptr;
    }
    void PanelUnloaded(fPanel*) override { ++unloaded; }
    // Copies the fields afresh on each call, so a field changed later does not reach a state
    // already handed out.
    PanelHostState State() const override
    {
        PanelHostState state;
        state.loading = loading;
        state.panelCount = panelCount;
        state.panelState = panelState;
        state.resizeLocked = resizeLock;
        state.pathBoxEnabled = pathBoxEnabled;
        return state;
    }
    void SetPanelResizeLock(bool locked) override { resizeLock = locked; }

    void SetCaption(const QString& text) override { calls << QStringLiteral("caption ") + text; }
    // The flag is left out of the recorded line, so a test sees only the text.
    void SetPathBoxText(const QString& text, bool) override
    {
        calls << QStringLiteral("path ") + text;
    }
    void SetHistoryButtons(bool back, bool forward) override
    {
        calls << QStringLiteral("history %1 %2").arg(int(back)).arg(int(forward));
    }
    void SetLocalCommandsEnabled(bool on) override
    {
        calls << QStringLiteral("local %1").arg(int(on));
    }
    void ShowActiveSide(int side) override { calls << QStringLiteral("side %1").arg(side); }
    void SetTabIcon(const fPanel*, int image) override
    {
        calls << QStringLiteral("tab icon %1").arg(image);
    }
    void SetTabCaption(const fPanel*, const QString& caption) override
    {
        calls << QStringLiteral("tab caption ") + caption;
    }
    void SelectTab(const fPanel*) override { calls << QStringLiteral("select tab"); }
    bool TabSelected(const fPanel*) const override { return tabSelected; }
    void FollowInTree(PTxShList*) override { calls << QStringLiteral("tree"); }
    void SetLastFolderVisited(const QString& path, const std::optional<QString>& caption) override
    {
        // No caption at all is written as "(kept)", while an empty caption leaves nothing after
        // the bar, so a test can tell the two apart.
        calls << QStringLiteral("last ") + path + QStringLiteral(" | ")
                + caption.value_or(QStringLiteral("(kept)"));
    }
    void SetInfoFile(const QString& path) override { calls << QStringLiteral("info ") + path; }
    void InfoFileRenamed(const QString& oldPath, const QString& newPath) override
    {
        calls << QStringLiteral("info renamed ") + oldPath + QStringLiteral(" > ") + newPath;
    }
    void InfoFolderLeft(const QString& folder) override
    {
        calls << QStringLiteral("info left ") + folder;
    }
    void SetListMenuPasteEnabled(bool on) override
    {
        calls << QStringLiteral("paste %1").arg(int(on));
    }
    void PopupListMenu() override { calls << QStringLiteral("menu"); }
    QString OpenDocument(const QString& path) override
    {
        calls << QStringLiteral("open ") + path;
        return {};
    }

    QString FolderTreeDropPath() const override { return treeFolder; }

    // Recent folders 1..9 and the pie options' tags.
    QString recent[10];
    QString recentCaption[10];
    QString pieLabelFormat = defaultOf(PanelOption::PieLabelFormat).toString();
    QString pieSmallPercent = defaultOf(PanelOption::PieSmallPercent).toString();
    QString pieLeftClick = defaultOf(PanelOption::PieLeftClick).toString();
    QString pieRightClick = defaultOf(PanelOption::PieRightClick).toString();
    QString RecentFolder(int i) const override { return i >= 1 && i <= 9 ? recent[i] : QString(); }
    void SetRecentFolder(int i, const QString& path, const QString& caption) override
    {
        // Without this, an index of 10 would write past both arrays; such a call changes nothing.
        if (i < 1 || i > 9)
            return;
        recent[i] = path;
        recentCaption[i] = caption;
    }

    // Any other option a test sets.
    QMap<PanelOption, QVariant> options;
    // The product's defaults, but for the options a test sets.
    QVariant Option(PanelOption id) const override
    {
        // These options have a field of their own, and the field wins: an entry for one of them in
        // `options` is not looked at.
        switch (id) {
        case PanelOption::AutoSizeLargeImages:
            return autoSizeLargeImages;
        case PanelOption::DirectorySizeRead:
            return dirSizeRead;
        case PanelOption::TextBoxLimit:
            return textBoxLimit;
        case PanelOption::PieLabelFormat:
            return pieLabelFormat;
        case PanelOption::PieSmallPercent:
            return pieSmallPercent;
        case PanelOption::PieLeftClick:
            return pieLeftClick;
        case PanelOption::PieRightClick:
            return pieRightClick;
        case PanelOption::MruAddDelay:
            return mruAddDelay;
        default:
            // The test's entry comes first and the default steps in only where there is none, so
            // an option can be set to a value equal to false or empty and still count as set.
            return options.value(id, PanelOptionDefaultValue(id));
        }
    }
    // HtmlasAscii is recorded but not stored, so true adds "html 1" and Option answers as before.
    // PieSmallPercent is stored but not recorded, and Option returns the new text. Any other
    // option passes without a trace.
    void SetOption(PanelOption id, const QVariant& value) override
    {
        if (id == PanelOption::HtmlasAscii)
            calls << QStringLiteral("html %1").arg(int(value.toBool()));
        else if (id == PanelOption::PieSmallPercent)
            pieSmallPercent = value.toString();
    }
};
