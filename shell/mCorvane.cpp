#include "shell/mCorvane.h"

#include "platform/propertybag/TransferClipboardData.h"

QPointer<fCorvane> gMainForm;
bool gLoadingMain = false;
bool gTrayIconShown = false;
QString gTransferClipFormat = platform::TransferClipFormat();

std::array<QPointer<fPanel>, kPanelSlots + 1> gPanels;
int gPanelCount = 0;
int gNewPanelSlot = 0;

int gPanelState = 0;
int gArrangeMode = 0;
bool gPanelResizeLock = false;

QString g_ConfigureFontsFile_Name = QStringLiteral("MS Sans Serif");
float g_ConfigureFontsFile_Size = 8;
bool g_ConfigureFontsFile_Bold = false;
QString g_ConfigureFontsViewer_Name = QStringLiteral("Terminal");
float g_ConfigureFontsViewer_Size = 6;
bool g_ConfigureFontsViewer_Bold = false;
qint64 gListForeColor = 0;
qint64 gListBackColor = 0xF4FFFF;
qint64 gTreeForeColor = 0;
qint64 gTreeBackColor = 0xFFFFFF;
qint64 gViewerForeColor = 0;
qint64 gViewerAltForeColor = 255;
qint64 gViewerBackColor = 0x8000000FLL;

bool gUpdateAuto = false;
QString gUpdateUrl;
qint32 gMruAddDelay = 10000;

bool gDirSizeRead = false;
