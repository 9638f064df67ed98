#pragma once
// Pure text rules of the shell controls: size texts, the file filter, key and
// unit conversions.

#include <QString>
#include <QStringList>

namespace ShellFormat {

// "1,234 KB": bytes in KB rounded up, "," grouping ("0 KB" for an empty file).
QString SizeKB(qint64 bytes);
// Volume sizes: "512 bytes", "1.50 KB", "20.0 MB", "931 GB" (three significant digits).
QString DiskSize(qint64 bytes);
// Digits with "," every three places.
QString GroupDigits(qint64 value);

// The ";"-separated patterns of a filter; blanks around each are dropped, empty ones too.
QStringList SplitFilter(const QString& filter);
// True when the filter is empty or any of its patterns matches the name, as
// wildcards (platform/helpers/Wildcard.h) without regard to case; "#" is
// itself.
bool MatchesFilter(const QStringList& patterns, const QString& name);

// The first free name among "base", "base (2)", "base (3)" ... (ext kept after it).
QString NumberedName(const QString& base, const QString& ext, int n);

// Windows virtual key codes, which the key handlers compare, from Qt keys (0 when none).
int VirtualKey(int qtKey);
// Shift state: 1 Shift, 2 Ctrl, 4 Alt.
int ShiftState(Qt::KeyboardModifiers mods);
// Mouse button: 1 left, 2 right, 4 middle.
int MouseButton(Qt::MouseButtons buttons);
// Drop effects: 1 copy, 2 move, 4 link, from Qt's drop actions and back; a
// single effect to an action takes the first of copy, move and link.
int DropEffects(Qt::DropActions actions);
Qt::DropActions DropActions(int effects);
Qt::DropAction DropAction(int effect);

} // namespace ShellFormat

// Virtual key codes the callers test.
namespace Vk {
inline constexpr int Back = 8, Tab = 9, Enter = 13, Shift = 16, Control = 17, Menu = 18,
                     Escape = 27, Space = 32, Left = 37, Up = 38, Right = 39, Down = 40,
                     Insert = 45, Delete = 46, A = 65, C = 67, V = 86, X = 88, F1 = 112, F2 = 113,
                     F3 = 114, F5 = 116, OemLeftBracket = 219, OemRightBracket = 221;
}
