#pragma once
// File > Open With: our own chooser among the desktop's applications for the
// file's MIME type. The chosen program starts with the file as an argument,
// never through a shell.

#include <QDialog>

#include "commands/DesktopApplications.h"

class QListWidget;

class OpenWithDialog : public QDialog {
    Q_OBJECT

public:
    OpenWithDialog(const QString& file, const QList<DesktopApplication>& apps, QWidget* parent);

    // The chosen application, nullptr when none is chosen.
    const DesktopApplication* chosen() const;

private:
    QList<DesktopApplication> m_apps;
    QListWidget* m_list = nullptr;
};

// Shows the chooser for the file and starts the chosen program. A file with no
// application says so.
void OpenWithChooser(const QString& file, QWidget* owner);
// Starts app on the file (in the terminal for an entry that needs one); a
// failure says so in a message box.
void StartApplicationFor(
    const DesktopApplication& app, const QString& file, const QString& terminal, QWidget* owner);
