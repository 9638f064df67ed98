/*
 * Loads, saves and rearranges the shortcut bar. Inserting and removing change only the array
 * passed in, so the caller must write the changed slots back itself. Both rely on the occupied
 * slots having no gaps, as an empty path marks the end of the run.
 */
#include "shell/ShortcutBarSlots.h"

#include <QSet>
#include <algorithm>

#include "platform/registry/SettingsStore.h"

namespace {

QString nameValue(int i)
{
    return QStringLiteral("QuibHill%1").arg(i);
}
QString pathValue(int i)
{
    return QStringLiteral("QuibHillPath%1").arg(i);
}

} // namespace

BarSlots ReadBarSlots()
{
    BarSlots bar;
    for (int i = 1; i <= kBarSlots; ++i) {
        bar[i].name = ReadSettingText(nameValue(i), QString());
        bar[i].path = ReadSettingText(pathValue(i), QString());
    }
    return bar;
}

void WriteBarSlot(int index, const BarShortcut& shortcut)
{
    if (index < 1 || index > kBarSlots)
        return;
    WriteSettingText(pathValue(index), shortcut.path);
    WriteSettingText(nameValue(index), shortcut.name);
}

QString BarShortcutName(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QString last = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() ? path : last;
}

BarInsert InsertBarShortcut(BarSlots& bar, BarShortcut shortcut, int* firstChanged)
{
    if (shortcut.path.isEmpty())
        return BarInsert::EmptyPath;
    // Slot 0 is skipped because it is unused and would pass for a free one.
    if (std::none_of(
            bar.begin() + 1, bar.end(), [](const BarShortcut& s) { return s.path.isEmpty(); }))
        return BarInsert::BarFull;
    if (shortcut.name.isEmpty())
        shortcut.name = shortcut.path;
    int at = 1;
    // With /c and /a in slots 1 and 2, /b stops at 2 because it sorts above /a; /a then moves to
    // 3. An equal path is passed over, so the new one lands behind it.
    while (at < kBarSlots && !bar[at].path.isEmpty() && shortcut.path <= bar[at].path)
        ++at;
    // The run ends at the first free slot; the bar from `at` to it move up.
    int end = at;
    while (end <= kBarSlots && !bar[end].path.isEmpty())
        ++end;
    // Copies from the free end downwards, so that no shortcut is overwritten before it has moved.
    for (int i = end; i > at; --i)
        bar[i] = bar[i - 1];
    bar[at] = shortcut;
    if (firstChanged)
        *firstChanged = at;
    return BarInsert::Inserted;
}

void RemoveBarShortcut(BarSlots& bar, int index)
{
    if (index < 1 || index > kBarSlots)
        return;
    for (int i = index; i < kBarSlots; ++i) {
        // The next slot being free makes this the last of the run, so clearing it ends the shift.
        if (bar[i + 1].path.isEmpty()) {
            bar[i] = {};
            return;
        }
        bar[i] = { bar[i + 1].name.trimmed(), bar[i + 1].path };
    }
    bar[kBarSlots] = {};
}

BarSlots FirstRunBarSlots(const QList<BarShortcut>& candidates)
{
    QList<BarShortcut> chosen;
    QSet<QString> seen;
    for (const BarShortcut& c : candidates) {
        // Counts the paths taken, not the candidates seen, so empty and repeated paths use up no
        // place. Sorting comes afterwards, so the candidates' order decides which ones get in.
        if (chosen.size() == 15)
            break;
        if (c.path.isEmpty() || seen.contains(c.path))
            continue;
        seen.insert(c.path);
        chosen.append({ c.name.trimmed().isEmpty() ? c.path : c.name.trimmed(), c.path });
    }
    std::stable_sort(chosen.begin(), chosen.end(),
        [](const BarShortcut& a, const BarShortcut& b) { return a.path > b.path; });
    BarSlots bar;
    for (int i = 0; i < chosen.size(); ++i)
        bar[i + 1] = chosen.at(i);
    return bar;
}
