#pragma once
// The picture a desktop entry's Icon names: a theme icon by its name, or an
// image file by its full path. The file is read through ReadRegularFile and
// decoded from the bytes read: the toolkit given the path would open a pipe
// or a device there itself, and wait on it for good.

#include <QIcon>
#include <QString>

// A null icon when there is none: no such theme icon, a file that is no
// regular file, too large or no image, or a name with a "/" that is no full
// path.
QIcon DesktopIcon(const QString& icon);
