#include "shell/MainFormFactory.h"

#include "shell/fCorvane.h"

QWidget* CreateMainForm()
{
    // Top-level, deletes itself when closed (WA_DeleteOnClose); the load runs here.
    return new fCorvane;
}
