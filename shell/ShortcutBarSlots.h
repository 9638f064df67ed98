#pragma once
// The 40 slots of the shortcut bar and their rules. Occupied slots form a run
// from slot 1 without gaps, ordered by path from the highest to the lowest
// (character codes, case counts), so that on screen, where slot 1 is lowest,
// the paths read in ascending order from the top.

#include <QList>
#include <QString>
#include <array>

inline constexpr int kBarSlots = 40;

struct BarShortcut {
    QString name;
    QString path; // empty: the slot is free
    bool operator==(const BarShortcut&) const = default;
};
// Index 1..40 are the slots; index 0 is unused.
using BarSlots = std::array<BarShortcut, kBarSlots + 1>;

// The settings: "QuibHill" & i holds the name, "QuibHillPath" & i the path.
BarSlots ReadBarSlots();
void WriteBarSlot(int index, const BarShortcut& shortcut);

// The name a dropped or added folder gets: the text after its last "/", or
// the whole path for a root, whose last part is empty.
QString BarShortcutName(const QString& path);

// Where AddBarShortcut puts a path: the first slot that is free or whose path
// sorts below it, so equal paths go after the ones already there.
enum class BarInsert { Inserted, EmptyPath, BarFull };
// Inserts in order and moves the slots behind it up by one; `*firstChanged`
// gets the first slot written. A full bar is left as it is.
BarInsert InsertBarShortcut(BarSlots& bar, BarShortcut shortcut, int* firstChanged);
// Removes slot index and closes the gap; names moved down lose the blanks
// around them.
void RemoveBarShortcut(BarSlots& bar, int index);

// The first-run set: at most 15 candidates in their order, paths that exist
// once only, then sorted by path from the highest, in slots 1 up; every other
// slot empty.
BarSlots FirstRunBarSlots(const QList<BarShortcut>& candidates);
