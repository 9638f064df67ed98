// Sorting the remote list: by one column, folders first; the column and order
// every remote list starts from are kept in the settings.
#include <QTreeWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "ftppanel/FtpPanel.h"
#include "ftppanel/FtpViewItems.h"
#include "panel/fPanel.h"
#include "platform/registry/SettingsStore.h"

bool FtpPanel::gFtpSortOrder = false;

namespace {

enum RemoteColumn { NameColumn = 1, SizeColumn = 2, DateColumn = 3, AttributesColumn = 4 };

const QString kSortOrderValue = QStringLiteral("FTPSortorder");
const QString kSortColumnValue = QStringLiteral("FTPSortcolumn");

// Sizes compare as text padded to this many digits: every 64-bit size fits.
constexpr int kSizeDigits = 20;

// The digits of a size without leading zeros; "0" for an empty or
// non-numeric text. Blanks before the digits are passed over.
QString plainSize(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    qsizetype end = i;
    while (end < text.size() && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9'))
        ++end;
    while (i < end - 1 && text[i] == QLatin1Char('0'))
        ++i;
    return i < end ? text.mid(i, end - i) : QStringLiteral("0");
}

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

// The text as the sort compares it: without regard to case. ASCII, which
// most names are, is lowered without a look at the case tables.
QString sortKey(const QString& text)
{
    QString key(text.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return text.toCaseFolded();
        out[i] = QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return key;
}

bool isFolderRow(const QTreeWidgetItem* row)
{
    return !ItemTag(row).isEmpty();
}

} // namespace

void FtpPanel::SortRemoteList(int& lColumn)
{
    if (!m_panel.bConnected) {
        flushPendingRows();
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
    QTreeWidget* list = m_panel.lvArray[0];
    list->setCurrentItem(nullptr);
    list->clearSelection();
    if (lColumn < NameColumn || lColumn > AttributesColumn) {
        flushPendingRows();
        return;
    }

    const int column = lColumn - 1;
    const bool bySize = lColumn == SizeColumn;
    // The rows of a listing being loaded join the list only once sorted.
    QList<QTreeWidgetItem*> rows = list->invisibleRootItem()->takeChildren();
    rows += std::exchange(m_pendingRows, {});
    struct Entry {
        QString key;
        QTreeWidgetItem* row;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(rows.size()));
    for (QTreeWidgetItem* row : rows) {
        if (bySize) {
            const QString plain = plainSize(row->text(column));
            row->setText(column, plain);
            entries.push_back({ plain.rightJustified(kSizeDigits, QLatin1Char('0')), row });
        } else {
            entries.push_back({ sortKey(row->text(column)), row });
        }
    }
    // One rule for the order and for the folders' place: text without regard
    // to case; rows of equal text keep their order.
    const bool descending = gFtpSortOrder;
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        return descending ? b.key < a.key : a.key < b.key;
    });
    std::stable_partition(
        entries.begin(), entries.end(), [](const Entry& e) { return isFolderRow(e.row); });
    rows.clear();
    for (const Entry& e : entries)
        rows.append(e.row);
    list->addTopLevelItems(rows);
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
