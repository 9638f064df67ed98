#include "shell/mCorvane.h"

QPointer<fCorvane> gMainForm;
bool gLoadingMain = false;
QString gTransferClipFormat = QStringLiteral("application/x-skelvofiles");

std::array<QPointer<fPanel>, kPanelSlots + 1> gPanels;
int gPanelCount = 0;
int gNewPanelSlot = 0;

int gPanelState = 0;
int gArrangeMode = 0;
bool gPanelResizeLock = false;
