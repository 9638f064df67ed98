/*
 * Turns one file name into another by a text rule, without touching the disk. The name is split
 * into base and extension, the rule and a trim of blanks work on the base, and the extension is
 * put back unchanged. The functions keep no state, and a result equal to the input means there is
 * nothing to rename.
 */
#include "commands/FilenameRules.h"

#include <QList>

namespace {

bool StartsWord(char32_t c)
{
    switch (c) {
    case U' ':
    case U'-':
    case U'_':
    case U'(':
    case U')':
    case U'[':
    case U']':
    case U'&':
        return true;
    default:
        return false;
    }
}

// Nothing is lower-cased: "ALL CAPS" stays.
QString Capitalize(const QString& text)
{
    // Works on whole code points, so a letter stored as two UTF-16 units is mapped as one.
    QList<uint> points = text.toUcs4();
    bool upper = true;
    for (uint& c : points) {
        if (upper)
            c = QChar::toUpper(c);
        upper = StartsWord(c);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

// Each step runs over the whole result of the step before, so their order matters.
QString Replaced(QString text, std::initializer_list<std::pair<const char*, const char*>> steps)
{
    for (const auto& [from, to] : steps)
        text.replace(QLatin1String(from), QLatin1String(to));
    return text;
}

// Blanks only, as the names show them; tabs and the like stay.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

QString ApplyFilenameRule(FilenameRule rule, const QString& base)
{
    switch (rule) {
    case FilenameRule::Capitalize:
        return Capitalize(base);
    case FilenameRule::Lowercase:
        return base.toLower();
    case FilenameRule::UnderscoreToSpace:
        return Replaced(base, { { "_", " " } });
    case FilenameRule::SpaceAroundDash:
        // The first step adds blanks on both sides and the next two take back the surplus: "a-b"
        // becomes "a - b", while "a - b" grows to "a  -  b" and returns to "a - b". The same
        // follows for "&".
        return Replaced(base,
            { { "-", " - " }, { "  -", " -" }, { "-  ", "- " }, { "&", " & " }, { "  &", " &" },
                { "&  ", "& " } });
    case FilenameRule::CollapseSpaces:
        // One replacement does not look at its own output again, hence several steps: a run of 11
        // blanks shrinks to 5, 3, 2 and then 1.
        return Replaced(base, { { "    ", " " }, { "   ", " " }, { "  ", " " }, { "  ", " " } });
    case FilenameRule::RemoveSpaces:
        return Replaced(base, { { " ", "" } });
    }
    return base;
}

SplitName SplitFileName(const QString& name, bool isFolder)
{
    if (isFolder)
        return { name, QString() };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return { name, QString() };
    // "archive.tar.gz" gives "archive.tar" and ".gz".
    return { name.left(dot), name.mid(dot) };
}

QString RenamedFileName(FilenameRule rule, const QString& name, bool isFolder)
{
    const SplitName split = SplitFileName(name, isFolder);
    const QString base = TrimBlanks(ApplyFilenameRule(rule, split.base));
    // A name of blanks would turn into a hidden file or no name at all.
    if (base.isEmpty() && !split.base.isEmpty())
        return name;
    // For ".bashrc" the base was empty from the start, and the name comes back unchanged.
    return base + split.extension;
}
