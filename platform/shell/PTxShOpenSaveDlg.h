#pragma once
// The open/save file dialog, shown through Prompts so tests can answer it.
// Filter as captions and patterns joined by "|": "Executables|*.exe|All files (*)|*|".

#include <QString>

class QWidget;

class PTxShOpenSaveDlg {
public:
    QString Title;
    QString FileName; // initial name in, chosen full path out
    QString InitialDir;
    QString DefaultExt; // appended (with a dot) to a chosen name without one
    QString Filter = QStringLiteral("All files (*)|*|");
    bool FileMustExist = false;
    QString LastError;

    bool ShowOpen(QWidget* parent = nullptr);
    bool ShowSave(QWidget* parent = nullptr);

    // "Executables|*.exe|All|*" -> "Executables (*.exe);;All (*)".
    static QString QtFilter(const QString& designFilter);
};
