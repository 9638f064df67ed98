#include "platform/shell/PTxShFolderBrowseDlg.h"

#include "platform/prompts/Prompts.h"

#include <QDir>

PTxShFolderBrowseDlg::PTxShFolderBrowseDlg()
{
    m_folder.assign(PTxShFolder::kCsidlDrives, QString());
}

bool PTxShFolderBrowseDlg::Show(QWidget* parent)
{
    // My Computer has no path; the picker starts at the top of the file system.
    const QString start = m_folder.PathName().isEmpty() ? QStringLiteral("/") : m_folder.PathName();
    const QString chosen = Prompts::instance().folderName(parent, m_title, start);
    if (chosen.isEmpty())
        return false;
    return m_folder.setPathName(QDir::cleanPath(chosen));
}
