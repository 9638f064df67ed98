#pragma once
// Text from servers and back, and the form names take in transfer records. Server bytes are read as
// UTF-8; each byte that is not part of valid UTF-8 becomes a character of its own in a private-use
// range (U+F780 + byte - 0x80), so that a name goes back to the server in the
// very bytes it came in, and survives every store that keeps UTF-8 (cache
// files, queue files). Valid UTF-8 for those very characters is read the
// same way, byte by byte, which keeps the reading one-to-one.

#include <QByteArray>
#include <QString>

QString DecodeServerText(const QByteArray& bytes);
// The bytes DecodeServerText read the text from; other text as UTF-8.
QByteArray EncodeServerText(const QString& text);
// The text for a person to read: each kept byte shown as its Windows-1252
// character.
QString DisplayServerText(const QString& text);

// Transfer records (queue files, the clipboard) keep text as UTF-8, so every
// name in them, local or remote, is held in the form above: a local name
// that is not UTF-8 keeps its bytes there, and a remote one reaches the disk
// in the server's own bytes.
QString RecordFormOfLocalName(const QString& localPath);
QString LocalNameOfRecordForm(const QString& text);
