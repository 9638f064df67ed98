#pragma once
// The shell file list: one folder (or the desktop, or My Computer) with its
// items, views, sorting, filter, check boxes, shell verbs, drag and drop, and
// its events as signals. Event order per navigation is fixed:
// OnFolderChanged, OnListingStarted, the items are in place, OnListingDone.
// A folder of more than a few thousand entries shows its first ones at once
// and the rest come in between other events (CountChanged follows them);
// OnListingDone comes once all are in, and another navigation ends the read.
// A re-read of many selected items selects them again after that, between
// other events; what the user selects meanwhile stays.
// Changes the folder watcher sees raise OnItemDeleted and OnItemAdded per
// item, then OnListingDone once.
// Signals with reference arguments pass answers back; connect them directly.

#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShItemSearch.h"
#include "platform/shell/PTxShListItem.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QItemSelection;
class QMimeData;
class QStackedWidget;
class QTreeView;
class QListView;
class QFileSystemWatcher;
class QTimer;
class PTxShFolderRead;
class PTxShListModel;
class PTxShListSelectionRestore;
enum class ListColumn : quint8; // PTxShListModel.h
class PTxShList;

// Item count and item by position (from 0).
class PTxShListItems {
public:
    explicit PTxShListItems(PTxShList* list)
        : m_list(list)
    {
    }
    int Count() const;
    PTxShListItem Item(int position) const; // null when out of range
    PTxShListItem operator[](int position) const { return Item(position); }

private:
    PTxShList* m_list;
};

// The columns of the details view; other views report one column. Widths in twips.
class PTxShColumns {
public:
    explicit PTxShColumns(PTxShList* list)
        : m_list(list)
    {
    }
    int Count() const;
    QString Caption(int column) const; // empty when out of range
    // Where a column stands, -1 when it is not shown (in a view without
    // columns only the name is).
    int IndexOf(ListColumn id) const;
    float Width(int column) const; // 0 when out of range
    // A width set here below NarrowestWidth() is shown at that: a column
    // keeps room for the start of what it holds, a few characters and "…".
    bool setWidth(int column, float twips);
    float NarrowestWidth() const;

private:
    PTxShList* m_list;
};

class PTxShList : public QWidget, public PTxShFolderHost {
    Q_OBJECT
public:
    enum ViewStyles { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3, Thumbnails = 4 };
    // Effects of a drop, as bits.
    enum DropEffect { EffectNone = 0, EffectCopy = 1, EffectMove = 2, EffectLink = 4 };
    // Drag states of OnOleDragOver.
    enum DragState { DragEnter = 0, DragLeave = 1, DragOverState = 2 };
    // Shift state bits of the key and mouse events.
    enum ShiftBits { ShiftMask = 1, CtrlMask = 2, AltMask = 4 };
    // Mouse buttons of the mouse events.
    enum Buttons { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

    enum Option {
        NonFilesystemAncestors = 0x01,
        DefaultKeys = 0x02, // the list handles its own keys (Delete, F5, Enter, F2, Ctrl+C ...)
        ContextMenus = 0x04, // the shell menu on a right-clicked item
        OleDrag = 0x08,
        OleDrop = 0x10,
        FolderContextMenu = 0x20, // a menu on the background as well
        ShowHidden = 0x40,
    };
    Q_DECLARE_FLAGS(Options, Option)
    // The options a panel's list is set up with (the default).
    static constexpr int kDesignOptions = NonFilesystemAncestors | DefaultKeys | ContextMenus
        | OleDrag | OleDrop | FolderContextMenu | ShowHidden;

    explicit PTxShList(QWidget* parent = nullptr);
    ~PTxShList() override;

    // --- folder and items ---
    PTxShFolder* Folder() const { return m_folder; }
    PTxShListItems& Items() { return m_items; }
    // The selected item (the current one when it is selected, else the first), or null.
    PTxShListItem Selected() const;
    // The item with the keyboard focus, or null.
    PTxShListItem CurrentItem() const;
    // During a drop: the folder item under the pointer, or null.
    PTxShListItem DropItem() const { return m_dropItem; }
    std::unique_ptr<PTxShItemSearch> StartSearch();
    PTxShColumns& Columns() { return m_columns; }
    // Text of a cell as the list shows it; empty for a cell that does not exist.
    QString GetItemText(int position, int column) const;
    bool SetItemText(int position, int column, const QString& text);
    PTxShListItem ItemByPath(const QString& path) const;
    // Selects or deselects many items in one change of the selection; one
    // by one, thousands of items cost time that grows with their square.
    void SetItemsSelected(const QList<PTxShListItem>& items, bool on);
    // One mark per position, true where the item is selected.
    std::vector<bool> SelectionMarks() const;
    // The marked positions become the selection, in one change by runs of
    // neighbours; the current item stays.
    void SetSelectionMarks(const std::vector<bool>& marks);
    // True while a large folder is still coming in, and after its end while
    // a re-read's selection is still being set again.
    bool Listing() const;

    // --- commands ---
    // Verbs: "open", "cut", "copy", "paste", "Delete", "Properties", "FIND", "rename";
    // compared without regard to case.
    bool DoCommandForAllSelected(const QString& verb);
    bool DoCommandForFolder(const QString& verb);
    // New folder "New Folder" ("New Folder (2)" ...) in the listed folder; with
    // rename set the in-place rename starts at once. Null when it cannot be made.
    PTxShListItem CreateNewFolder(bool rename = false);
    void Refresh();
    // Reads the folder again at once and shows what changed, as the watcher
    // does after its wait: for changes the program made itself.
    void FollowChanges();
    // Up `levels` folder levels; false at the top (the desktop).
    bool UpOneLevel(int levels = 1);
    void SortByColumn(int column, bool ascending);
    int SortColumn() const;
    bool SortAscending() const;

    // --- appearance and behaviour ---
    int ViewStyle() const { return m_viewStyle; }
    void setViewStyle(int style);
    QString FileFilter() const { return m_fileFilter; }
    void setFileFilter(const QString& filter);
    Options options() const { return m_options; }
    void setOptions(Options options);
    bool ShowHiddenFiles() const { return m_options.testFlag(ShowHidden); }
    void setShowHiddenFiles(bool on);
    bool DefaultKeyHandling() const { return m_options.testFlag(DefaultKeys); }
    void setDefaultKeyHandling(bool on);
    bool HideFoldersWhenLinkedToTree() const { return m_hideFoldersWhenLinked; }
    void setHideFoldersWhenLinkedToTree(bool on);
    bool CheckBoxes() const;
    void setCheckBoxes(bool on);
    bool GridLines() const { return m_gridLines; }
    void setGridLines(bool on);
    bool ShowAttribCol() const;
    void setShowAttribCol(bool on);
    void setForeColor(const QColor& c);
    void setBackColor(const QColor& c);
    // Property 20: follow changes of the folder on disk.
    bool AutoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool on);
    // Property 25: accept drops.
    bool OleDropEnabled() const { return m_options.testFlag(OleDrop); }
    void setOleDropEnabled(bool on);
    // Property 27: tool tips with an item's details while hovering.
    bool InfoTips() const { return m_infoTips; }
    void setInfoTips(bool on);

    // The window that gets the keyboard focus (the view in use).
    QWidget* ViewWidget() const;
    bool HasViewFocus() const;
    // Set by a linked tree (HideFoldersWhenLinkedToTree).
    void setLinkedTree(QObject* tree);

    // Opening a file item when nobody handled OnItemExecute; tests replace it.
    using FileOpener = std::function<bool(const QString& path)>;
    static void setFileOpener(FileOpener opener);

    // PTxShFolderHost
    bool navigateFolder(int csidl, const QString& path, QString* error) override;

    // Used by PTxShListItem and PTxShItemSearch.
    PTxShListModel* model() const { return m_model.get(); }
    PTxShListItem itemAt(int position) const;
    int positionOf(quint64 id) const;
    QList<quint64> idsInOrder(bool selectedOnly) const;
    bool isItemSelected(quint64 id) const;
    void setItemSelected(quint64 id, bool on);
    void editItem(quint64 id);
    void defaultAction(quint64 id);
    bool doCommandForPaths(const QString& verb, const QStringList& paths);
    // A drag over a view's area, from its entry to its drop: refused while the
    // control takes no drops, else given to `handle`; used by the tree too.
    // False for any other event.
    static bool routeDragEvent(
        QEvent* event, bool takesDrops, const std::function<void(QEvent*)>& handle);
    // Runs a drop of urls into a folder with an effect; used by the tree too.
    static bool performDrop(
        QWidget* parent, const QMimeData* data, int effect, const QString& folder);
    // One effect out of the allowed ones: Ctrl copies, Shift moves, Ctrl+Shift
    // links; without keys a move on the same file system, else a copy.
    static int ChooseEffect(
        int allowed, int shift, const QStringList& files, const QString& folder);

signals:
    void OnItemAdded(const PTxShListItem& item); // 10
    void OnDblClick(); // 12: every double click; on the background nothing is selected
    void OnKeyDown(int& keyCode, int shift); // 13: virtual key code; 0 swallows the key
    void OnKeyUp(int keyCode, int shift); // 14
    void OnMouseDown(int button, int shift, float x, float y); // 18: x, y in twips
    void OnMouseUp(int button, int shift, float x, float y); // 20
    void OnItemDeleted(const PTxShListItem& item); // 21: still counted while raised
    void OnFolderChanged(); // 23
    // The FileFilter text was set to another value.
    void FileFilterChanged();
    // An item was renamed in the list (F2 or RenameItem); it has its new name already.
    void OnItemRenamed(const PTxShListItem& item, const QString& oldPath);
    // The watcher found a listed item changed (size, time, kind); the list shows it already.
    void OnItemChanged(const PTxShListItem& item);
    void OnSelectionChanged(const PTxShListItem& item); // 25
    void OnItemExecute(bool& handled); // 28: a file is to be opened; true stops the list's own open
    void OnListingStarted(); // 29
    void OnListingDone(); // 30
    void OnOleDragOver(const QMimeData* data, int& effect, int button, int shift, float x, float y,
        int state); // 34: effect in = allowed, out = chosen
    void OnOleDragDrop(const QMimeData* data, int& effect, int button, int shift, float x,
        float y); // 35
    void OnItemsCommand(const QStringList& paths, const QString& verb); // 36: before a verb
    void OnBeginDrag(const QMimeData* data); // 38: a drag of items starts
    // The number of items shown changed: rows came or went, or a filter hid some.
    void CountChanged(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildViews();
    void applyView();
    int nameColumnWidth() const;
    // Fits the columns to fit (m_columnsToFit) to their content, from what is
    // cheap to know of it; with `grownOnly` every column the list sizes
    // widens where its content grew and none narrows.
    void fitColumns(bool grownOnly = false);
    int fittedWidth(int column) const;
    int cellMargin() const; // what the style puts around a cell's text
    int narrowestWidth() const; // in pixels, as PTxShColumns::NarrowestWidth
    // Content can have grown (rows came, a cell showed a new text): a fit
    // follows once the events at hand are done.
    void scheduleGrownFit();
    void makeRoomForColumns();
    // The first entries of a folder, read at once: a folder of up to this
    // many is shown in the one call.
    static constexpr qsizetype kFirstEntries = 4096;
    // The rest of a large folder comes in by slices of the read timer.
    void startReading(std::unique_ptr<PTxShFolderRead> read);
    // The watch of the listed folder; for a large one it starts with the
    // read's first slice.
    void watchFolderSoon(const PTxShFolderRead* read);
    void readMore();
    void listingComplete();
    // A re-read's kept selection, with the rows all in: set again at once
    // (replacing what is selected) when it is small, else a slice at a time
    // by the read timer.
    void restoreSelection(std::unique_ptr<PTxShListSelectionRestore> restore);
    // The marks of a finished restore become the selection; without
    // `replace` what the user chose meanwhile stays.
    void applyRestored(const PTxShListSelectionRestore& restore, bool replace);
    // A restore done or given up: its strings go by slices of the read timer.
    void releaseLater(std::unique_ptr<PTxShListSelectionRestore> restore);
    // Whole rows, one range per run of marked neighbours.
    QItemSelection markedRuns(const std::vector<bool>& marks) const;
    // The item shown and made current once it is listed (Up, Find).
    void revealWhenListed(const QString& path);
    void refreshDiff();
    // Items gone from the disk: each raises OnItemDeleted while still
    // counted, then the rows leave together. False when a handler went on to
    // another listing (or closed the list).
    bool removeGoneItems(const QList<quint64>& ids);
    // A delete, a paste or a re-read of the folder lets events run while it
    // works; only one runs at a time. A command that finds one at work is
    // refused with a beep.
    class LongWork {
    public:
        explicit LongWork(PTxShList* list, bool beepWhenBusy = true);
        ~LongWork() { release(); }
        LongWork(const LongWork&) = delete;
        LongWork& operator=(const LongWork&) = delete;
        bool started() const { return m_started; }
        void release();

    private:
        QPointer<PTxShList> m_list;
        bool m_started;
    };
    // The selected rows, in order.
    QList<int> selectedRowNumbers() const;
    void scheduleWatchRefresh();
    void updateWatcher();
    void watchFile(const QString& path);
    void onSelectionModelChanged(
        const class QItemSelection& selected, const class QItemSelection& deselected);
    void showItemMenu(const QPoint& globalPos, bool onItem);
    bool handleDefaultKey(int vk, int shift);
    void executeItem(quint64 id);
    void deleteSelection(bool forGood);
    bool pasteInto(const QString& folder);
    void startDrag();
    void handleDragEvent(QEvent* event);

    PTxShFolder* m_folder;
    std::unique_ptr<PTxShListModel> m_model;
    PTxShListItems m_items { this };
    PTxShColumns m_columns { this };
    QStackedWidget* m_stack = nullptr;
    QTreeView* m_details = nullptr;
    QListView* m_icons = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_watchTimer = nullptr;
    QTimer* m_fileWatchTimer = nullptr;
    QTimer* m_readTimer = nullptr; // slices of a large folder's read
    static constexpr int kReadSliceMs = 8;
    // A re-read's selection, set again once its rows are in; then let go.
    std::unique_ptr<PTxShListSelectionRestore> m_restore;
    std::vector<std::unique_ptr<PTxShListSelectionRestore>> m_releasing;
    QString m_revealPath; // made current once listed
    bool m_grownFitPending = false;
    bool m_watchFolderPending = false;
    static constexpr int kWatchedFiles = 64; // files watched beside the folder
    QObject* m_linkedTree = nullptr;
    PTxShListItem m_dropItem;
    Options m_options { kDesignOptions };
    QString m_fileFilter;
    int m_viewStyle = Details;
    bool m_hideFoldersWhenLinked = false;
    bool m_gridLines = false;
    bool m_autoRefresh = true;
    bool m_infoTips = true;
    quint64 m_generation = 0; // counts listings; handlers that yield compare it
    bool m_longWork = false; // see LongWork
    int m_shownCount = 0; // the count CountChanged last reported
    QPoint m_pressPos;
    bool m_pressOnItem = false;
    QStringList m_columnCaptions; // the columns the widths were set for
    QHash<QString, int> m_widthsByCaption; // each column's last width, in pixels
    QSet<QString> m_columnsToFit; // captions to fit their content
    QSet<QString> m_columnsSet; // captions given a width through Columns() or by the user
    QHash<QString, int> m_widthsAsked; // pixels asked through Columns(), before the floor
    bool m_headerPressed = false; // a mouse button is down on the header
    int m_nameOwnWidth = 0; // the name's width before it gave up room (0: it gave none)
    friend class PTxShColumns;
    friend class PTxShListItems;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PTxShList::Options)
