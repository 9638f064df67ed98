#pragma once
// Program-wide state of the main program. Each module that owns a global
// says so beside it.

#include <QPointer>
#include <QString>
#include <array>

class fCorvane;
class fPanel;

// Start-up and tray.
extern QPointer<fCorvane> gMainForm;
extern bool gLoadingMain;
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
