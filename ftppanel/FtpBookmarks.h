#pragma once
// The bookmark view of an FTP panel's tree tvFTP and the site settings
// editor in its list lvArray(0), while the panel is not connected; and the
// tree's keys and the list's rename while it is. Every change goes to the
// settings store at once (BookmarkStore); the items hold nothing else but
// the node texts and, in the tree's "Tag" property, the path of the last
// site shown. The bookmark nodes and the settings rows are items of two
// models of this object's own, which the views show while not connected;
// connected, they show the remote list and tree (RemoteListModel,
// RemoteTreeModel).

#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>

#include "ftpengine/SkelvoTypes.h"

class fPanel;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;

class FtpBookmarks : public QObject {
    Q_OBJECT
public:
    // What other parts of the FTP form do for this one; each may be empty.
    struct Hooks {
        std::function<void()> UpdateLogQueueButton;
        // Connects to the selected site (a double click or Enter on it).
        std::function<void()> tvFTP_DblClick;
        // The connected part of a node click.
        std::function<void(const QModelIndex& node)> NodeClickConnected;
        std::function<void(FtpCommand command, const QString& argument, int workerIndex)>
            AddCommand;
        std::function<void(const QString& folderKey, bool onlyThisFolder)> PurgeFtpCache;
    };

    // Takes over the panel's tree and settings list (their events, label
    // edits and columns); a child of the panel.
    FtpBookmarks(fPanel& panel, Hooks hooks);

    void ShowBookmarkTree();
    // A node of the bookmarks or, connected, of the remote tree.
    void tvFTP_NodeClick(const QModelIndex& node);
    void tvFTP_Expand(QStandardItem* node);
    void tvFTP_MouseUp(Qt::MouseButton button);
    void tvFTP_KeyUp(int keyCode);
    void tvFTP_BeforeLabelEdit();
    void tvFTP_AfterLabelEdit(const QModelIndex& node, bool& cancel, QString& newString);
    void lvArray_AfterLabelEdit(
        int index, const QModelIndex& row, bool& cancel, QString& newString);

    // A label edit was started in the tree or the settings list.
    bool bEditingLabel = false;

    // The texts of the node and its ancestors from the root down, joined with "\".
    static QString FullPath(const QStandardItem* node);
    // The node numbered index (from 1) in the order the nodes were added; nullptr when none.
    QStandardItem* Node(int index) const;
    int NodeIndex(const QStandardItem* node) const;
    // The bookmark nodes and the settings rows.
    QStandardItemModel& bookmarkTree() const { return *m_tree; }
    QStandardItemModel& settingsList() const { return *m_settings; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStandardItem* AddNode(QStandardItem* parent, const QString& text, int image);
    QStandardItem* ChildNamed(QStandardItem* parent, const QString& text) const;
    QList<QStandardItem*> NodesInOrder() const;
    // The bookmark node behind an index of the tree; null for any other.
    QStandardItem* BookmarkNode(const QModelIndex& index) const;
    QStandardItem* CurrentNode() const;
    void StartLabelEdit(QStandardItem* node);
    void NewSiteFolder(QStandardItem* root);
    void NewSite(QStandardItem* folder);
    void DeleteNode(QStandardItem* node);
    void ShowSettingsRows(QStandardItem* node);
    void RenameRemoteItem(int row, bool& cancel, QString& newString);
    void AddCommand(FtpCommand command, const QString& argument);
    void SetNodePath(QStandardItem* node, const QString& path);
    // Shows why an edit kept its old text, once the edit has ended.
    void TellLater(const QString& text);
    void MakeVisible(QStandardItem* node);
    void SelectNode(QStandardItem* node);

    fPanel& m_panel;
    Hooks m_hooks;
    QStandardItemModel* m_tree = nullptr;
    QStandardItemModel* m_settings = nullptr;
    qint64 m_nextOrder = 0;
    // Set while a node is made visible: opening its folder then keeps the
    // folder's nodes, the shown one among them.
    bool m_keepChildren = false;
    QPersistentModelIndex m_keyPressCurrent;
    int m_keyPressed = 0;
};
