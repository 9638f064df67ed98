#pragma once
// Placeholders in a user tool's arguments: "%L" and "%R" the folders shown on
// the left and right, "%P" and "%p" those of the active side and the other
// side, "%F" the current item of the active side (removed when there is
// none). Case-sensitive; anything else after "%" stays as typed.
//
// Each argument is expanded on its own and stays one argument, whatever
// blanks or ";" the paths hold. Text put in is never scanned again, so a
// folder named "%R" stays that name.

#include <QString>
#include <QStringList>

struct ToolPlaceholders {
    QString left; // %L
    QString right; // %R
    QString active; // %P
    QString other; // %p
    QString currentItem; // %F, empty for none
};

QString ExpandPlaceholders(const QString& argument, const ToolPlaceholders& values);
// An argument that held only placeholders that came out empty is left out,
// so the program sees no empty argument in its place.
QStringList ExpandPlaceholders(const QStringList& arguments, const ToolPlaceholders& values);
