#pragma once
// A local file name is any bytes but "/" and NUL, and need not be UTF-8.
// Paths travel as QString; bytes that are not valid UTF-8 are carried as lone
// surrogates (U+DC80..U+DCFF, which valid UTF-8 never yields), so a name read
// from the disk reaches the disk again as the very same bytes. Qt's own file
// classes turn such a surrogate into U+FFFD's bytes, which can be another
// file: every step that touches an item goes through EncodeFileName.

#include <QByteArray>
#include <QString>

QString DecodeFileName(const QByteArray& bytes);
QByteArray EncodeFileName(const QString& path);
// True when the path is plain UTF-8, i.e. Qt's file classes reach it.
bool IsPlainFileName(const QString& path);
// The text to show: carried bytes read as Windows-1252, so every byte shows.
QString DisplayFileName(const QString& name);
// The name a user means by editing DisplayFileName(name) into edited: what
// was left as it stood keeps its own bytes, what was typed is text. Empty
// when it cannot be told: a typed character that this name's display also
// shows for one of its bytes (that byte, or the character's UTF-8?).
QString NameFromEditedDisplay(const QString& name, const QString& edited);
// file:// URL of a path, its bytes percent-encoded; and back (empty when not local).
QByteArray FileUrlOf(const QString& path);
QString PathOfFileUrl(const QByteArray& url);
