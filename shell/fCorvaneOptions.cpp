// The clicks of the option items and the font choices: each changes its menu
// item, stores the option at once and applies it to the open panels. The
// rules themselves live in commands/.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTextEdit>
#include <QToolBar>

#include "commands/FontChoices.h"
#include "commands/OptionNumbers.h"
#include "commands/mMenuItem.h"
#include "commands/mOptions.h"
#include "panel/fPanel.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"
#include "shell/ImageList.h"
#include "shell/MainWindowSettingsKeys.h"
#include "shell/TabStrip.h"
#include "shell/fCorvane.h"
#include "shell/mCorvane.h"

namespace {

QList<fPanel*> openPanels()
{
    QList<fPanel*> panels;
    for (int n = 1; n <= kPanelSlots; ++n) {
        if (fPanel* p = gPanels[n])
            panels << p;
    }
    return panels;
}

QList<PTxShList*> openLists()
{
    QList<PTxShList*> lists;
    for (fPanel* p : openPanels()) {
        if (p->PTxShList1)
            lists << p->PTxShList1;
    }
    return lists;
}

// Checkable actions toggle themselves before triggered(); the handlers invert
// the mark themselves, so undo Qt's toggle.
template <typename F> void onOptionClick(QAction* a, QObject* context, F handler)
{
    if (!a)
        return;
    QObject::connect(a, &QAction::triggered, context, [a, handler] {
        if (a->isCheckable()) {
            const QSignalBlocker block(a);
            a->setChecked(!a->isChecked());
        }
        handler();
    });
}

} // namespace

void fCorvane::connectOptions()
{
    for (int i = 1; i <= 5; ++i)
        onOptionClick(mnuFileMRUAddDelayi[i], this, [this, i] { mnuFileMRUAddDelayi_Click(i); });
    for (int i = 0; i <= 3; ++i)
        onOptionClick(mnuViewInitialViewi[i], this, [this, i] {
            SelectChoice(mnuViewInitialView->menuAction(), mnuViewInitialViewi.data(), 0, 3, i);
        });

    // The plain toggles: invert and store, nothing else.
    for (QAction* a : { mnuConfigureGlobalMemoryCaption, mnuConfigureRememberFtp,
             mnuConfigureMinimizetoTray, mnuViewerAutoSizeLargeImages })
        onOptionClick(a, this, [a] { ToggleCheckOption(a); });
    // Every local tab follows at once, not only the next time it navigates.
    onOptionClick(mnuConfigureFullPathTabBar, this, [this] {
        ToggleCheckOption(mnuConfigureFullPathTabBar);
        for (fPanel* p : openPanels()) {
            if (!p->bFtp() && !p->sFolderDisplayName.isEmpty())
                SetTabCaption(p, p->LocalTabCaption(FullPathTabCaptions()));
        }
    });

    onOptionClick(mnuViewSidePanel, this, [this] { mnuViewSidePanel_Click(); });
    onOptionClick(mnuViewShowAttribColumn, this, [this] { mnuViewShowAttribColumn_Click(); });
    onOptionClick(mnuViewShrinkTypeColumn, this,
        [this] { m_typeColumnShrinker.click(mnuViewShrinkTypeColumn, openLists()); });
    onOptionClick(
        mnuViewTileViewerVertically, this, [this] { mnuViewTileViewerVertically_Click(); });
    onOptionClick(mnuConfigureDefaultEditor, this, [this] { mnuConfigureDefaultEditor_Click(); });
    onOptionClick(mnuConfigureTabBarBottom, this, [this] {
        ToggleCheckOption(mnuConfigureTabBarBottom);
        applyTabBarPlacement();
        MainForm_Resize();
    });
    onOptionClick(mnuConfigureShowGridLines, this, [this] {
        mnuConfigureShowGridLines->setChecked(!mnuConfigureShowGridLines->isChecked());
        StoreCheckOption(mnuConfigureShowGridLines);
        for (PTxShList* list : openLists())
            list->setGridLines(mnuConfigureShowGridLines->isChecked());
    });
    onOptionClick(mnuConfigureTree, this, [this] { mnuConfigureTree_Click(); });
    onOptionClick(mnuConfigureDirectorySizeRead, this, [this] {
        gDirSizeRead = !mnuConfigureDirectorySizeRead->isChecked();
        if (!gDirSizeRead)
            ResetFolderSizeCaches();
        mnuConfigureDirectorySizeRead->setChecked(gDirSizeRead);
    });
    onOptionClick(mnuConfigureRememberFolders, this, [this] {
        RememberFoldersClick(mnuConfigureRememberFolders, mnuConfigureSetFolders->menuAction(),
            mnuConfigureRememberFtp);
    });
    for (int i = 1; i <= 9; ++i)
        onOptionClick(
            mnuConfigureSetFoldersi[i], this, [this, i] { mnuConfigureSetFoldersi_Click(i); });
    onOptionClick(mnuConfigureStartupwithWindows, this, [this] {
        StartupWithSystemClick(
            mnuConfigureStartupwithWindows, QCoreApplication::applicationFilePath());
    });

    onOptionClick(mnuViewerMaxTabs, this, [this] {
        mnuViewerMaxTabs->setChecked(!mnuViewerMaxTabs->isChecked());
        bViewerMaximized = mnuWindowMaximize->isChecked() && mnuViewerMaxTabs->isChecked();
        StoreCheckOption(mnuViewerMaxTabs);
    });
    onOptionClick(mnuViewerTextBoxLimit, this, [this] {
        QString answer = MenuTag(mnuViewerTextBoxLimit);
        if (!Prompts::instance().inputBox(this, QStringLiteral("Corvane"),
                QStringLiteral("Please Enter the Maximum amount of Data to be read into the text "
                               "viewer."),
                &answer))
            return;
        if (const std::optional<QString> limit = TextBoxLimitFromAnswer(answer)) {
            SetMenuTag(mnuViewerTextBoxLimit, *limit);
            WriteSettingText(mnuViewerTextBoxLimit->objectName(), *limit);
        }
    });
    onOptionClick(mnuViewerHtmlasAscii, this, [this] {
        if (gLoadingMain)
            return;
        mnuViewerHtmlasAscii->setChecked(!mnuViewerHtmlasAscii->isChecked());
        if (fPanel* p = ActivePanel())
            p->ToggleHTMLasTXT(mnuViewerHtmlasAscii->isChecked());
        StoreCheckOption(mnuViewerHtmlasAscii);
    });
    onOptionClick(mnuViewerAllowMultipleScreenSavers, this, [this] {
        // Switching it off closes the previews that run now.
        if (mnuViewerAllowMultipleScreenSavers->isChecked()) {
            for (fPanel* p : openPanels())
                p->ViewerFrameKill();
        }
        ToggleCheckOption(mnuViewerAllowMultipleScreenSavers);
    });

    onOptionClick(mnuConfigureFontsFile, this, [this] { mnuConfigureFonts_Click(FontKind::File); });
    onOptionClick(mnuConfigureFontsTab, this, [this] { mnuConfigureFonts_Click(FontKind::Tab); });
    onOptionClick(
        mnuConfigureFontsViewer, this, [this] { mnuConfigureFonts_Click(FontKind::Viewer); });
}

void fCorvane::mnuViewShowAttribColumn_Click()
{
    mnuViewShowAttribColumn->setChecked(!mnuViewShowAttribColumn->isChecked());
    const bool on = mnuViewShowAttribColumn->isChecked();
    RegWriteValue(
        HKEY_CURRENT_USER, kExplorerAdvancedKey, kShowAttribColValueName, on ? 1 : 0, true);
    QCoreApplication::processEvents();
    // Every list follows the setting; the active one is listed again.
    for (PTxShList* list : openLists())
        list->setShowAttribCol(on);
    if (fPanel* p = ActivePanel(); p && p->PTxShList1 && !p->bFtp())
        p->PTxShList1->Refresh();
}

void fCorvane::mnuViewTileViewerVertically_Click()
{
    mnuViewTileViewerVertically->setChecked(!mnuViewTileViewerVertically->isChecked());
    const bool on = mnuViewTileViewerVertically->isChecked();
    for (fPanel* p : openPanels()) {
        if (p->imgViewerSpl)
            p->imgViewerSpl->setCursor(on ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        p->Form_Resize();
    }
    if (QAction* button = ToolbarButton(0, QStringLiteral("VIEWTV"))) {
        const int image = on ? 10 : 9;
        if (imlImageList[1] && image <= imlImageList[1]->Count())
            button->setIcon(imlImageList[1]->Icon(image));
    }
    StoreCheckOption(mnuViewTileViewerVertically);
}

void fCorvane::mnuConfigureDefaultEditor_Click()
{
    const QString current = MenuTag(mnuEditEditFile);
    const QString chosen = Prompts::instance().openFileName(
        this, QStringLiteral("Select Editor"), current, QStringLiteral("Programs (*)"));
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    SetMenuTag(mnuEditEditFile, path);
    mnuEditEditFile->setText(CaptionFromName(EditorCaption(path)));
    WriteSettingText(mnuEditEditFile->objectName(), path);
}

void fCorvane::mnuConfigureTree_Click()
{
    mnuConfigureTree->setChecked(!mnuConfigureTree->isChecked());
    WriteSettingText(kTreeDisabledValueName,
        mnuConfigureTree->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    if (Prompts::instance().messageBox(this, QMessageBox::Question, QStringLiteral("Corvane"),
            QStringLiteral("Exit (for change to take effect)?"), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No)
        == QMessageBox::Yes)
        close();
}

void fCorvane::mnuConfigureSetFoldersi_Click(int index)
{
    QAction* item = mnuConfigureSetFoldersi[index];
    const QString tag = MenuTag(item);
    // "" is My Computer (nothing to preselect), "Desktop" the desktop folder.
    QString start;
    if (tag == QLatin1String("Desktop"))
        start = PTxShFolder::DesktopPath();
    else if (!tag.isEmpty())
        start = tag;
    const QString chosen
        = Prompts::instance().folderName(this, QStringLiteral("Select the start up Folder"), start);
    if (chosen.isEmpty())
        return;
    SetMenuTag(item, chosen);
    WriteSettingText(item->objectName() + QString::number(index), chosen);
}

void fCorvane::mnuConfigureFonts_Click(FontKind kind)
{
    FontChoice font;
    switch (kind) {
    case FontKind::File:
        font = { g_ConfigureFontsFile_Name, g_ConfigureFontsFile_Size, g_ConfigureFontsFile_Bold };
        break;
    case FontKind::Tab:
        font = { g_ConfigureFontsTab_Name, g_ConfigureFontsTab_Size, g_ConfigureFontsTab_Bold };
        break;
    case FontKind::Viewer:
        font = { g_ConfigureFontsViewer_Name, g_ConfigureFontsViewer_Size,
            g_ConfigureFontsViewer_Bold };
        break;
    }
    if (ShowFontDialog(this, &font) <= 0)
        return;

    switch (kind) {
    case FontKind::File: {
        g_ConfigureFontsFile_Name = font.name;
        g_ConfigureFontsFile_Size = font.size;
        g_ConfigureFontsFile_Bold = font.bold;
        // The path box, combo and tree keep their size from 15 points on.
        for (QWidget* w : std::initializer_list<QWidget*> { cboPath, PTxShCombo1, PTxShTree1 }) {
            if (w)
                w->setFont(FontForControl(w->font(), font, 15));
        }
        for (PTxShList* list : openLists())
            list->setFont(FontForControl(list->font(), font, 0));
        break;
    }
    case FontKind::Tab:
        g_ConfigureFontsTab_Name = font.name;
        g_ConfigureFontsTab_Size = font.size;
        g_ConfigureFontsTab_Bold = font.bold;
        for (TabStrip* strip : ts) {
            if (strip)
                strip->setFont(FontForControl(strip->font(), font, 0));
        }
        MainForm_Resize();
        break;
    case FontKind::Viewer:
        g_ConfigureFontsViewer_Name = font.name;
        g_ConfigureFontsViewer_Size = font.size;
        g_ConfigureFontsViewer_Bold = font.bold;
        for (fPanel* p : openPanels()) {
            const bool dirty = p->DirtyBit();
            ApplyViewerFont(p->rtbViewer, font);
            p->setDirtyBit(dirty);
        }
        break;
    }
    WriteFontChoice(kind, font);
}
