#pragma once
// The store records which version of the settings it holds. At start, before
// anything reads a value a step changes, a store written by an earlier
// version is brought up one step at a time.

#include <QString>

// The version this build writes: one step per version before it.
qint32 CurrentSettingsVersion();
// A number under kCorvaneSettingsKey; a store written before versions were
// kept has none.
inline const QString kSettingsVersionValueName = QStringLiteral("SettingsVersion");

// Runs the steps from the stored version up, writing the version after each
// one; a step (or the version after it) that cannot be written stops there,
// to be run again at the next start. A store of a later version, or of one
// that is no number this program writes ("abc", "1e3"), is left as it is.
// Returns the version the store holds afterwards, -1 for one that is no
// number.
qint32 MigrateSettings();
