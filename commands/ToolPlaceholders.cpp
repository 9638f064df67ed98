/*
 * Replaces two-character codes in a tool's arguments with paths, in one pass from left to right;
 * the list form expands each argument by itself and drops those that became empty.
 */
#include "commands/ToolPlaceholders.h"

namespace {

const QString* ValueFor(QChar code, const ToolPlaceholders& values)
{
    switch (code.unicode()) {
    case 'L':
        return &values.left;
    case 'R':
        return &values.right;
    case 'P':
        return &values.active;
    case 'p':
        return &values.other;
    case 'F':
        return &values.currentItem;
    default:
        return nullptr;
    }
}

} // namespace

QString ExpandPlaceholders(const QString& argument, const ToolPlaceholders& values)
{
    QString out;
    out.reserve(argument.size());
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        // A "%" at the very end has no code after it and is copied. "%%L" gives "%" and then the
        // left folder, as the first "%" matches nothing.
        const QString* value = c == QLatin1Char('%') && i + 1 < argument.size()
            ? ValueFor(argument.at(i + 1), values)
            : nullptr;
        if (value) {
            out += *value;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QStringList ExpandPlaceholders(const QStringList& arguments, const ToolPlaceholders& values)
{
    QStringList out;
    for (const QString& argument : arguments) {
        const QString expanded = ExpandPlaceholders(argument, values);
        // An argument that was empty from the start is kept; only one emptied by the expansion is
        // dropped.
        if (expanded.isEmpty() && !argument.isEmpty())
            continue;
        out << expanded;
    }
    return out;
}
