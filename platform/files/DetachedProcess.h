#pragma once
// Starting a program that outlives us, with its arguments and working folder in
// their own bytes (see NativeName.h): QProcess turns a carried byte into "?",
// so a file name handed to a program would name another file.

#include <QString>
#include <QStringList>

// A name with a "/" is a path and stays as it is; a bare name is looked up on
// PATH only, never in the working folder (where "touch" could be anything).
// Empty when a bare name is on no PATH folder.
QString FindProgram(const QString& program);

// program is a path (a name without "/" is looked up on PATH). Never through a
// shell. 0 once the program runs, else the errno of the step that failed
// (ENOENT for a program that is not there).
int StartDetachedProcess(
    const QString& program, const QStringList& arguments, const QString& workingFolder = {});
