#pragma once
// The bookmark view of an FTP panel's tree tvFTP and the site settings
// editor in its list lvArray(0), while the panel is not connected; and the
// tree's keys and the list's rename while it is. Every change goes to the
// settings store at once (BookmarkStore); the widgets hold nothing else but
// the node texts and, in the tree's "Tag" property, the path of the last
// site shown.

#include <QObject>
#include <QString>
#include <functional>

#include "ftpengine/SkelvoTypes.h"

class fPanel;
class QTreeWidgetItem;

class FtpBookmarks : public QObject {
    Q_OBJECT
public:
    // What other parts of the FTP form do for this one; each may be empty.
    struct Hooks {
        std::function<void()> UpdateLogQueueButton;
        // Connects to the selected site (a double click or Enter on it).
        std::function<void()> tvFTP_DblClick;
        // The connected part of a node click.
        std::function<void(QTreeWidgetItem* node)> NodeClickConnected;
        std::function<void(FtpCommand command, const QString& argument, int workerIndex)>
            AddCommand;
        std::function<void(const QString& folderKey, bool onlyThisFolder)> PurgeFtpCache;
    };

    // Takes over the panel's tree and settings list (their events, label
    // edits and columns); a child of the panel.
    FtpBookmarks(fPanel& panel, Hooks hooks);

    void ShowBookmarkTree();
    void tvFTP_NodeClick(QTreeWidgetItem* node);
    void tvFTP_Expand(QTreeWidgetItem* node);
    void tvFTP_MouseUp(Qt::MouseButton button);
    void tvFTP_KeyUp(int keyCode);
    void tvFTP_BeforeLabelEdit();
    void tvFTP_AfterLabelEdit(QTreeWidgetItem* node, bool& cancel, QString& newString);
    void lvArray_AfterLabelEdit(int index, QTreeWidgetItem* row, bool& cancel, QString& newString);

    // A label edit was started in the tree or the settings list.
    bool bEditingLabel = false;

    // The texts of the node and its ancestors from the root down, joined with "\".
    static QString FullPath(const QTreeWidgetItem* node);
    // The node numbered index (from 1) in the order the nodes were added; nullptr when none.
    QTreeWidgetItem* Node(int index) const;
    int NodeIndex(const QTreeWidgetItem* node) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int image);
    QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& text) const;
    QList<QTreeWidgetItem*> NodesInOrder() const;
    void StartLabelEdit(QTreeWidgetItem* node);
    void NewSiteFolder(QTreeWidgetItem* root);
    void NewSite(QTreeWidgetItem* folder);
    void DeleteNode(QTreeWidgetItem* node);
    void ShowSettingsRows(QTreeWidgetItem* node);
    void RenameRemoteItem(QTreeWidgetItem* row, bool& cancel, QString& newString);
    void AddCommand(FtpCommand command, const QString& argument);
    void SetNodePath(QTreeWidgetItem* node, const QString& path);
    // Shows why an edit kept its old text, once the edit has ended.
    void TellLater(const QString& text);
    void MakeVisible(QTreeWidgetItem* node);
    void SelectNode(QTreeWidgetItem* node);

    fPanel& m_panel;
    Hooks m_hooks;
    qint64 m_nextOrder = 0;
    // Set while a node is made visible: opening its folder then keeps the
    // folder's nodes, the shown one among them.
    bool m_keepChildren = false;
    QTreeWidgetItem* m_keyPressCurrent = nullptr;
    int m_keyPressed = 0;
};
