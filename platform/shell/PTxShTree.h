#pragma once
// The folder tree: the desktop, My Computer with its volumes, home and their
// folders (folders only). Linked to a list it follows the list's folder and
// navigates it when the user picks a folder. Drags and drops are raised as
// events first (the handlers may change the effect), then carried out.

#include "platform/shell/PTxShFolder.h"

#include <QPointer>
#include <QWidget>

class QMimeData;
class QTreeView;
class QStandardItemModel;
class QStandardItem;
class QModelIndex;
class PTxShList;

class PTxShTree : public QWidget, public PTxShFolderHost {
    Q_OBJECT
public:
    enum Option {
        VirtualFolders = 0x01,
        DefaultKeys = 0x02,
        ContextMenus = 0x04,
        OleDrag = 0x08,
        OleDrop = 0x10,
        ShowHidden = 0x20,
    };
    Q_DECLARE_FLAGS(Options, Option)
    static constexpr int kDesignOptions
        = VirtualFolders | DefaultKeys | ContextMenus | OleDrag | OleDrop | ShowHidden;

    explicit PTxShTree(QWidget* parent = nullptr);
    ~PTxShTree() override;

    // Link to a list (nullptr unlinks).
    PTxShList* LinkedList() const;
    void setLinkedList(PTxShList* list);
    // The shown (selected) folder; setting it selects that folder and, when
    // linked, navigates the list.
    PTxShFolder* Folder() const { return m_folder; }
    // The folder whose shell verbs the tree's keys run (the selected one).
    PTxShFolder* SelectedFolder() const { return m_folder; }
    // During a drag: the folder under the pointer (else the selected folder).
    QString DropFolderPath() const;
    void Refresh();

    Options options() const { return m_options; }
    void setOptions(Options options);
    // Setting 4: lines and expand marks at the top level.
    bool ShowRootLines() const;
    void setShowRootLines(bool on);
    // Setting 18: highlight the folder under the pointer.
    bool HotTracking() const { return m_hotTracking; }
    void setHotTracking(bool on);
    // Setting 22: open a folder's branch when it is selected.
    bool AutoExpand() const { return m_autoExpand; }
    void setAutoExpand(bool on);
    void setForeColor(const QColor& c);
    void setBackColor(const QColor& c);
    int Indent() const;
    void setIndent(int pixels);

    QWidget* ViewWidget() const;
    // Path of the selected node ("" for My Computer).
    QString currentPath() const;

    bool navigateFolder(int csidl, const QString& path, QString* error) override;

signals:
    void OnKeyDown(int& keyCode, int& shift); // 17
    void OnMouseDown(int button, int shift, float x, float y); // 19
    void OnOleDragOver(const QMimeData* data, int& effect, int button, int shift, float x, float y,
        int state); // 34
    void OnOleDragDrop(const QMimeData* data, int& effect, int button, int shift, float x,
        float y); // 35
    // The selection moved to another folder (also when the list moved it).
    void FolderChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRoots();
    QStandardItem* ensureNode(int csidl, const QString& path);
    void fillChildren(QStandardItem* item);
    void onCurrentChanged(const QModelIndex& current);
    void onListFolderChanged();
    void reloadListFolderNode();
    void handleDragEvent(QEvent* event);
    bool handleDefaultKey(int vk, int shift);
    QString pathAt(const QPoint& viewportPos) const;

    PTxShFolder* m_folder;
    QPointer<PTxShList> m_list;
    QTreeView* m_view = nullptr;
    QStandardItemModel* m_model = nullptr;
    Options m_options { kDesignOptions };
    bool m_hotTracking = false;
    bool m_autoExpand = true;
    bool m_syncing = false;
    bool m_reloadQueued = false; // a reload of the list's folder node is on its way
    QString m_dropPath;
    QPoint m_pressPos;
    QMetaObject::Connection m_listConnection;
    QMetaObject::Connection m_addedConnection;
    QMetaObject::Connection m_deletedConnection;
    QMetaObject::Connection m_renamedConnection;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PTxShTree::Options)
