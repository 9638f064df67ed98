#include "ftppanel/LabelEditDelegate.h"

#include <QLineEdit>
#include <QTreeWidget>

LabelEditDelegate::LabelEditDelegate(QTreeWidget* view, Before before, After after)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

QWidget* LabelEditDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 0)
        return nullptr;
    if (m_before)
        m_before();
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && m_secret) {
        if (const QTreeWidgetItem* item = m_view->itemFromIndex(index); item && m_secret(item))
            line->setEchoMode(QLineEdit::Password);
    }
    return editor;
}

void LabelEditDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const auto* line = qobject_cast<QLineEdit*>(editor);
    QTreeWidgetItem* item = m_view->itemFromIndex(index);
    if (!line || !item)
        return;
    // The handler may change the view; the row may be gone afterwards.
    const QPersistentModelIndex row(index);
    QString newString = line->text();
    bool cancel = false;
    if (m_after)
        m_after(item, newString, cancel);
    if (!cancel && row.isValid())
        model->setData(row, newString, Qt::EditRole);
}
