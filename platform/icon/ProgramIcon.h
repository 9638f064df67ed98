#pragma once
// The programs' one icon: the tray icon, every window's icon and the picture
// of the .desktop entries (installed as "corvane" into the icon theme).

#include <QIcon>

QIcon ProgramIcon();
