// Sorting the remote list: by the column clicked or remembered (the list's
// model holds the order's rule); the column and direction every remote list
// starts from are kept in the settings.
#include <QTreeView>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/RemoteListModel.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"

bool FtpPanel::gFtpSortOrder = false;

namespace {

const QString kSortOrderValue = QStringLiteral("FTPSortorder");
const QString kSortColumnValue = QStringLiteral("FTPSortcolumn");

bool readSortOrder(const QString& text)
{
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value != 0;
}

int readSortColumn(const QString& text)
{
    bool ok = false;
    const int value = qRound(text.trimmed().toDouble(&ok));
    return ok ? value : 1;
}

} // namespace

void FtpPanel::SortRemoteList(int& lColumn)
{
    if (!m_panel.bConnected) {
        m_remoteList->commitStaged();
        return;
    }
    if (lColumn != 0 && lColumn == lSortColumn)
        gFtpSortOrder = !gFtpSortOrder;
    if (lSortColumn == 0) {
        gFtpSortOrder = readSortOrder(ReadSettingText(kSortOrderValue, QStringLiteral("0")));
        lSortColumn = readSortColumn(ReadSettingText(kSortColumnValue, QStringLiteral("1")));
    }
    if (lColumn == 0)
        lColumn = lSortColumn;
    else
        lSortColumn = lColumn;
    QTreeView* list = m_panel.lvArray[0];
    if (list->model() == m_remoteList) {
        list->setCurrentIndex(QModelIndex());
        list->clearSelection();
    }
    // The columns count from 1 here.
    if (lColumn < 1 || lColumn > RemoteListModel::kColumns) {
        m_remoteList->commitStaged();
        return;
    }
    // The rows of a listing being loaded join the list only once sorted.
    m_remoteList->sort(lColumn - 1, gFtpSortOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FtpPanel::Unload()
{
    // A panel that never sorted leaves the saved column to the others.
    if (lSortColumn == 0)
        return;
    WriteSettingText(
        kSortOrderValue, gFtpSortOrder ? QStringLiteral("True") : QStringLiteral("False"));
    WriteSettingText(kSortColumnValue, QString::number(lSortColumn));
}
