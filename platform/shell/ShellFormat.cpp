/*
 * Stateless conversions between what Qt hands over and the texts and integer codes the shell
 * controls use. Sizes become text by two different roundings, up for SizeKB and down for DiskSize.
 * SplitFilter prepares the pattern list that MatchesFilter tests names against. The flag functions
 * test bit by bit, so combinations survive except where a single action has to be picked.
 */
#include "platform/shell/ShellFormat.h"

#include "platform/helpers/Wildcard.h"

#include <cmath>

namespace ShellFormat {

QString GroupDigits(qint64 value)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    // Works from the right so that earlier commas do not shift later positions: "1234567" gets one
    // at 4, then at 1, giving "1,234,567".
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString SizeKB(qint64 bytes)
{
    if (bytes < 0)
        return QString();
    // Adding 1 for a remainder rounds up without the overflow that adding 1023 first could cause:
    // 1024 bytes give 1, 1025 give 2.
    const qint64 kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
    return GroupDigits(kb) + QStringLiteral(" KB");
}

QString DiskSize(qint64 bytes)
{
    if (bytes < 0)
        return QString();
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    static const char* const units[] = { "KB", "MB", "GB", "TB", "PB", "EB" };
    double v = double(bytes);
    // Starts before the first unit; at least 1024 bytes are left here, so the loop runs at least
    // once and u is a valid index. 1536 bytes become 1.5 with u at 0, shown as "1.50 KB".
    int u = -1;
    while (v >= 1024.0 && u < 5) {
        v /= 1024.0;
        ++u;
    }
    // Three significant digits, truncated as a file manager shows them.
    int decimals = v < 10 ? 2 : v < 100 ? 1 : 0;
    const double scale = std::pow(10.0, decimals);
    // Rounding down keeps a value from reaching the next unit's size: 1048575 bytes show as "1023
    // KB", not "1024 KB".
    v = std::floor(v * scale) / scale;
    return QString::number(v, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[u]);
}

QStringList SplitFilter(const QString& filter)
{
    QStringList out;
    for (const QString& part : filter.split(QLatin1Char(';'))) {
        const QString p = part.trimmed();
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

bool MatchesFilter(const QStringList& patterns, const QString& name)
{
    if (patterns.isEmpty())
        return true;
    for (const QString& p : patterns) {
        if (WildcardMatches(p, name, { .caseSensitivity = Qt::CaseInsensitive }))
            return true;
    }
    return false;
}

QString NumberedName(const QString& base, const QString& ext, int n)
{
    // Builds the name for the given n and looks nothing up, so a caller does the counting: "a",
    // ".txt" and 3 give "a (3).txt".
    if (n <= 1)
        return base + ext;
    return base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + ext;
}

int VirtualKey(int k)
{
    // Qt numbers letters, digits and function keys in unbroken runs, so an offset is enough: Key_C
    // is 65 + 2 = 67.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 65 + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return 48 + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; both give 9, and ShiftState tells them apart.
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Menu:
        return 93;
    // Qt names the shifted character, while a virtual key code names the key, so both characters
    // of a key share one code.
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 219;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 221;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 220;
    case Qt::Key_Minus:
        return 189;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return 187;
    case Qt::Key_Comma:
        return 188;
    case Qt::Key_Period:
        return 190;
    case Qt::Key_Slash:
        return 191;
    case Qt::Key_Semicolon:
        return 186;
    default:
        return 0;
    }
}

int ShiftState(Qt::KeyboardModifiers mods)
{
    int s = 0;
    if (mods & Qt::ShiftModifier)
        s |= 1;
    if (mods & Qt::ControlModifier)
        s |= 2;
    if (mods & Qt::AltModifier)
        s |= 4;
    return s;
}

int MouseButton(Qt::MouseButtons b)
{
    int v = 0;
    if (b & Qt::LeftButton)
        v |= 1;
    if (b & Qt::RightButton)
        v |= 2;
    if (b & Qt::MiddleButton)
        v |= 4;
    return v;
}

int DropEffects(Qt::DropActions actions)
{
    return (actions & Qt::CopyAction ? 1 : 0) | (actions & Qt::MoveAction ? 2 : 0)
        | (actions & Qt::LinkAction ? 4 : 0);
}

Qt::DropActions DropActions(int effects)
{
    // Bits other than these three are dropped, so 0 gives no action at all.
    Qt::DropActions out;
    if (effects & 1)
        out |= Qt::CopyAction;
    if (effects & 2)
        out |= Qt::MoveAction;
    if (effects & 4)
        out |= Qt::LinkAction;
    return out;
}

Qt::DropAction DropAction(int effect)
{
    // The order of the tests is the priority: 3 (copy and move) gives copy, 6 (move and link)
    // gives move.
    if (effect & 1)
        return Qt::CopyAction;
    if (effect & 2)
        return Qt::MoveAction;
    if (effect & 4)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

} // namespace ShellFormat
