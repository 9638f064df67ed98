#pragma once
// Text from servers: UTF-8, and bytes that are not valid UTF-8 read as
// Windows-1252 so that every byte shows as something.

#include <QByteArray>
#include <QString>

QString DecodeServerText(const QByteArray& bytes);
