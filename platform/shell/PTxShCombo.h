#pragma once
// The folder combo: the linked tree's folder with its ancestors (folders only);
// choosing an entry sends the tree (and through it the list) there.

#include <QComboBox>
#include <QPointer>

class PTxShTree;

class PTxShCombo : public QComboBox {
    Q_OBJECT
public:
    explicit PTxShCombo(QWidget* parent = nullptr);

    PTxShTree* LinkedTree() const { return m_tree; }
    void setLinkedTree(PTxShTree* tree); // nullptr unlinks
    // Fills the entries for a folder (csidl as PTxShFolder) without navigating.
    void showFolder(int csidl, const QString& path);
    void setForeColor(const QColor& c);
    void setBackColor(const QColor& c);

private:
    void onActivated(int index);
    void onTreeFolderChanged();

    QPointer<PTxShTree> m_tree;
    QMetaObject::Connection m_connection;
    bool m_filling = false;
};
