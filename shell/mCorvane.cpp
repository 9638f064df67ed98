/*
 * Defines the program-wide variables and the values they hold until other modules change them. The
 * panel table and its counters start empty and the layout flags clear, while list and viewer
 * fonts, colours and the recent-folders delay come from the panel option defaults. A static
 * initialiser in another source file cannot rely on those computed by a call here, since the order
 * between source files is not fixed.
 */
#include "shell/mCorvane.h"

#include "panel/PanelOptionDefaults.h"
#include "platform/propertybag/TransferClipboardData.h"

QPointer<fCorvane> gMainForm;
bool gLoadingMain = false;
bool gTrayIconShown = false;
QString gTransferClipFormat = platform::TransferClipFormat();

// A slot turns null by itself when its panel is destroyed, but gPanelCount does not follow; it has
// to be recounted.
std::array<QPointer<fPanel>, kPanelSlots + 1> gPanels;
int gPanelCount = 0;
int gNewPanelSlot = 0;

int gPanelState = 0;
int gArrangeMode = 0;
bool gPanelResizeLock = false;

// What a panel reads before the window's load has read the settings.
QString g_ConfigureFontsFile_Name = QString::fromUtf8(PanelDefaultText(PanelOption::FileFontName));
float g_ConfigureFontsFile_Size = float(PanelDefaultNumber(PanelOption::FileFontSize));
bool g_ConfigureFontsFile_Bold = PanelDefaultNumber(PanelOption::FileFontBold) != 0;
QString g_ConfigureFontsViewer_Name
    = QString::fromUtf8(PanelDefaultText(PanelOption::ViewerFontName));
float g_ConfigureFontsViewer_Size = float(PanelDefaultNumber(PanelOption::ViewerFontSize));
bool g_ConfigureFontsViewer_Bold = PanelDefaultNumber(PanelOption::ViewerFontBold) != 0;
qint64 gListForeColor = PanelDefaultNumber(PanelOption::ListForeColor);
qint64 gListBackColor = PanelDefaultNumber(PanelOption::ListBackColor);
qint64 gTreeForeColor = 0;
qint64 gTreeBackColor = 0xFFFFFF;
qint64 gViewerForeColor = PanelDefaultNumber(PanelOption::ViewerForeColor);
qint64 gViewerAltForeColor = PanelDefaultNumber(PanelOption::ViewerAltForeColor);
qint64 gViewerBackColor = PanelDefaultNumber(PanelOption::ViewerBackColor);

bool gUpdateAuto = false;
QString gUpdateUrl;
qint32 gMruAddDelay = qint32(PanelDefaultNumber(PanelOption::MruAddDelay));

bool gDirSizeRead = false;
