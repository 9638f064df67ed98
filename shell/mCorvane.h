#pragma once
// Program-wide state of the main program. Each module that owns a global
// says so beside it.

#include <QPointer>
#include <QString>
#include <array>

#include "panel/FolderSizes.h"
#include "platform/helpers/mFunctionsEx.h"

class fCorvane;
class fPanel;

// Start-up and tray.
extern QPointer<fCorvane> gMainForm;
extern bool gLoadingMain;
// The tray icon stands in a notification area (set by the tray form): only
// then can a hidden main window be brought back.
extern bool gTrayIconShown;
extern QString gTransferClipFormat; // MIME type of the "SkelvoFiles" clipboard format

// Panel set: slots 1..9 (index 0 unused).
inline constexpr int kPanelSlots = 9;
extern std::array<QPointer<fPanel>, kPanelSlots + 1> gPanels;
extern int gPanelCount;
extern int gNewPanelSlot;

// Layout.
extern int gPanelState;
extern int gArrangeMode;
extern bool gPanelResizeLock;

// Fonts and colours, loaded by the main window (colours are stored numbers:
// 0x00BBGGRR, or 0x800000nn for a system colour).
extern QString g_ConfigureFontsFile_Name;
extern float g_ConfigureFontsFile_Size;
extern bool g_ConfigureFontsFile_Bold;
extern QString g_ConfigureFontsViewer_Name;
extern float g_ConfigureFontsViewer_Size;
extern bool g_ConfigureFontsViewer_Bold;
extern qint64 gListForeColor;
extern qint64 gListBackColor;
extern qint64 gTreeForeColor;
extern qint64 gTreeBackColor;
extern qint64 gViewerForeColor;
extern qint64 gViewerAltForeColor;
extern qint64 gViewerBackColor;

// Update reminder due (set by the main window's load).
extern bool gUpdateAuto;
// The address the update window opened; empty while there is none.
extern QString gUpdateUrl;
// Recent-folders update delay in ms (set by the delay option).
extern qint32 gMruAddDelay;

// The Directory Size Read option.
extern bool gDirSizeRead;

// The folder-size and pie-key caches (gFolderSizeCache, gPieKeyCache) and the
// count of size fills in progress live with the panel's folder sizes,
// panel/FolderSizes.h.
