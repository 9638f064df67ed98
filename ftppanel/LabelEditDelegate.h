#pragma once
// Label edits of the FTP tree and lists as the design's two events: a
// "before" when the editor opens and an "after" with the new text, which the
// handler may change (the stored text) or cancel (the old text stays). Only
// the first column is edited.

#include <QStyledItemDelegate>
#include <functional>

class LabelEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Before = std::function<void()>;
    using After = std::function<void(const QModelIndex& index, QString& newString, bool& cancel)>;

    using Secret = std::function<bool(const QModelIndex& index)>;

    LabelEditDelegate(QObject* parent, Before before, After after);
    // Rows whose text is a secret are edited in a password field.
    void setSecret(Secret secret) { m_secret = std::move(secret); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;
    void setModelData(
        QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    Before m_before;
    After m_after;
    Secret m_secret;
};
