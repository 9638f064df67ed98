/*
 * Opens an editor for the first column and routes the finished text through the owner's handler
 * before it reaches the model. The "before" call comes ahead of the editor's creation. On the way
 * back the handler may replace the text, and the model is written unless it cancelled.
 */
#include "ftppanel/LabelEditDelegate.h"

#include <QLineEdit>

LabelEditDelegate::LabelEditDelegate(QObject* parent, Before before, After after)
    : QStyledItemDelegate(parent)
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
    // The secret test is optional; without one, the text is shown as it is typed.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && m_secret && m_secret(index))
        line->setEchoMode(QLineEdit::Password);
    return editor;
}

void LabelEditDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || !index.isValid())
        return;
    // The handler may change the view; the row may be gone afterwards.
    const QPersistentModelIndex row(index);
    QString newString = line->text();
    bool cancel = false;
    if (m_after)
        m_after(index, newString, cancel);
    if (!cancel && row.isValid())
        model->setData(row, newString, Qt::EditRole);
}
