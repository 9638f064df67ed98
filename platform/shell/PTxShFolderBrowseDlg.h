#pragma once
// The folder picker, shown through Prompts. Folder() gives the start folder
// before Show() and the chosen one after it.

#include "platform/shell/PTxShFolder.h"

#include <QString>

class QWidget;

class PTxShFolderBrowseDlg {
public:
    PTxShFolderBrowseDlg();
    QString Title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; }
    PTxShFolder* Folder() { return &m_folder; }
    // True when a folder was chosen.
    bool Show(QWidget* parent = nullptr);

private:
    QString m_title;
    PTxShFolder m_folder;
};
