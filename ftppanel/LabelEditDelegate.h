#pragma once
// Label edits of the FTP tree and lists as the design's two events: a
// "before" when the editor opens and an "after" with the new text, which the
// handler may change (the stored text) or cancel (the old text stays). Only
// the first column is edited.

#include <QStyledItemDelegate>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

class LabelEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Before = std::function<void()>;
    using After = std::function<void(QTreeWidgetItem* item, QString& newString, bool& cancel)>;

    using Secret = std::function<bool(const QTreeWidgetItem* item)>;

    LabelEditDelegate(QTreeWidget* view, Before before, After after);
    // Items whose text is a secret are edited in a password field.
    void setSecret(Secret secret) { m_secret = std::move(secret); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QTreeWidget* m_view;
    Before m_before;
    After m_after;
    Secret m_secret;
};
