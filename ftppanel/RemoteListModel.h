#pragma once
// The remote list's rows while the panel is connected: the entries of the
// folder it shows (the list's Tag), each a file, a folder or a link, with
// the sort and the case-blind name index a live listing finds its rows by.
// A row holds its texts and its image number; pictures, colours and the
// column captions are given when a view asks for them. Every change goes
// through the model, so its index is never behind its rows.

#include <QAbstractTableModel>
#include <QBrush>
#include <QDeadlineTimer>
#include <QHash>
#include <QIcon>
#include <QMultiHash>
#include <QSet>
#include <QStringView>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ftppanel/RemotePath.h"

class RemoteListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name = 0, Size = 1, Date = 2, Attributes = 3 };
    static constexpr int kColumns = 4;

    enum class Kind { File, Folder, Link };

    struct Row {
        QString text; // the Name column: a link's whole name field, "name -> target"
        QString size;
        QString date;
        QString attributes;
        QString linkName; // a link's own name, the one its tag holds
        Kind kind = Kind::File;
        int image = 0;
        bool hostPicture = false; // the image is a number of the main window's list
    };

    explicit RemoteListModel(QObject* parent = nullptr);
    ~RemoteListModel() override;

    // The folder the list shows.
    const RemotePath& folder() const { return m_folder; }
    void setFolder(const RemotePath& folder) { m_folder = folder; }

    // Empties the list; the folder stays. A join under way ends.
    void clear();
    // Counts the clears: a fill begun before the last one has ended.
    quint64 generation() const { return m_generation; }
    // A row of a listing being read: it joins the list with the next sort,
    // or with commitStaged.
    void stage(Row row);
    int stagedCount() const { return int(m_staged.size()); }
    void commitStaged();
    // A row at the end of the list.
    void append(Row row);

    // A long listing joins the list in steps, in the order of the list's
    // last sort (unsorted, at the end, when none since the clear): what was
    // staged since the last step becomes a sorted run, and runs merge with
    // each other and then with the list as they grow, so the list shows
    // more rows at each doubling. A step works until `until`; `last` says no
    // more rows come, and every run joins. True while work is left now.
    // The result is the order one sort of all the rows gives.
    bool joinStaged(QDeadlineTimer until, bool last);

    const Row& row(int r) const { return m_rows[size_t(r)]->row; }
    // "" for a file, "/" and the name the server knows it by for a folder or link.
    QString tag(int r) const;
    // The name the server knows the row by: a link's own name, else the text.
    QString serverName(int r) const;
    bool isFolderRow(int r) const { return row(r).kind != Kind::File; }

    // A live entry listed a row again: its size, date and attributes, and the
    // row shown ghosted in that colour.
    void showListedAgain(int r, const QString& size, const QString& date, const QString& attributes,
        const QColor& ghost);
    // A renamed link's own name; a folder's follows its text.
    void setLinkName(int r, const QString& name);
    // The label edit of the row's name may start from now on.
    void setEditable(int r);
    // The row a drag is over (-1 none), shown on that background.
    void setDropRow(int r, const QBrush& background = QBrush());
    int dropRow() const;
    // The picture of one of the main window's image numbers.
    void setHostPicture(int image, const QIcon& picture) { m_hostPictures.insert(image, picture); }

    // The first row of a folder or link (folder) or a file whose text equals
    // `name` ignoring case; -1 when none.
    int rowOfKind(const QString& name, bool folder) const;
    // The first row from `from` on whose text is `name`; failing that, the
    // first whose text equals it ignoring case; -1 when none.
    int rowNamed(const QString& name, int from = 0) const;
    // The first row whose tag is `tag` exactly; -1 when none.
    int rowTagged(const QString& tag) const;

    // Folders first, each part by the column's text without regard to case,
    // or by size as a number (the sizes are then shown as plain numbers);
    // rows of equal text keep their order. Staged rows join the list.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // The captions; for the Size column also its widest text, as
    // kWidestTextRole (PanelLayout.h).
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    struct Stored;
    // The characters of sort keys, kept in large blocks: a million keys are
    // a few allocations, and go as few (a million small ones freed at once
    // would hold the window).
    class KeyStore {
    public:
        // Room for a key of n characters, valid as long as the store.
        char16_t* room(qsizetype n);

    private:
        std::vector<std::unique_ptr<char16_t[]>> m_blocks;
        char16_t* m_next = nullptr;
        qsizetype m_left = 0;
    };
    // A row with the text the sort compares it by.
    struct Keyed {
        QStringView key;
        Stored* stored;
        bool file; // the row's kind, at hand for the order's first test
        bool fresh; // staged, not in the list yet
    };
    using Run = std::vector<Keyed>;
    // The sort's order: folders first, then by key; equal rows keep theirs.
    struct Before {
        bool descending = false;
        bool operator()(const Keyed& x, const Keyed& y) const;
    };
    // Two runs merging into one, step by step; a holds rows listed before b's.
    struct Merge {
        Run a, b, out;
        size_t i = 0, j = 0;
        bool intoList = false; // a is the list's own run
        // Takes from the runs until done (true) or until expired.
        bool step(const Before& before, const QDeadlineTimer& until);
    };
    struct Join {
        int column = 0;
        bool descending = false;
        KeyStore keys;
        Run list; // the list's rows keyed, in its order (but while merging into it)
        std::vector<Run> runs; // each run sorted, the older below
        std::optional<Merge> merge;
        size_t mergeAt = 0; // the place among the runs of the merge's run
        bool ending = false; // every row joined; the keys go
    };

    struct Stored {
        Row row;
        int position = -1; // in the list; -1 while staged or once removed
        bool ghosted = false;
    };
    // A text as the name index keys it: equal to another when QString's
    // compare ignoring case says so, hashed from the folded characters
    // without a folded copy of the text.
    struct FoldedName {
        QString text;
        size_t hash;
        friend bool operator==(const FoldedName& a, const FoldedName& b)
        {
            return a.hash == b.hash && a.text.compare(b.text, Qt::CaseInsensitive) == 0;
        }
        friend size_t qHash(const FoldedName& name, size_t seed)
        {
            return ::qHash(name.hash, seed);
        }
    };
    static FoldedName folded(const QString& text);

    // The rows' positions from r on (from the first wrong one, when before).
    void renumberFrom(int r);
    // Every row's position right, or (numberSome) more of them until expired.
    void ensurePositions() const;
    bool numberSome(const QDeadlineTimer& until) const;
    // The row keyed for the column; sizes become plain numbers.
    static Keyed keyed(Stored* s, int column, bool fresh, KeyStore& keys);
    // The staged rows as a join's sorted run.
    void takeStaged();
    // The merges of a join, until expired or (`all`) every run has joined.
    bool runJoin(const QDeadlineTimer& until, bool all);
    // The list becomes the merged run: its new rows inserted, then moved.
    void takeMerged(Run&& merged);
    // Every run of a join under way in the list now (before a change to the
    // list the join's runs must see).
    void settleJoin();
    void ensureIndex() const;
    // Calls visit with every row whose text is name, ignoring case.
    template <typename Visit> void forEachNamed(const QString& name, Visit visit) const;
    void note(Stored* s) const;
    void forget(Stored* s) const;

    RemotePath m_folder;
    std::deque<Stored> m_store; // stable addresses; removed rows stay until clear
    std::vector<Stored*> m_rows;
    // The rows before this one hold their right position: a join moves a
    // million rows without a write to each, and they are numbered after.
    mutable size_t m_numbered = 0;
    std::vector<Stored*> m_staged;
    // The rows by their text ignoring case: most names have one row, the
    // others of a name wait aside. Built when first asked after a listing.
    mutable QHash<FoldedName, Stored*> m_first;
    mutable QMultiHash<FoldedName, Stored*> m_more;
    mutable bool m_indexed = false;
    Stored* m_dropRow = nullptr;
    QSet<const Stored*> m_editable; // the rows whose label edit may start
    QBrush m_dropBackground;
    QBrush m_ghost;
    QHash<int, QIcon> m_hostPictures;
    // The last sort since the clear (-1: none), the order a join keeps.
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::unique_ptr<Join> m_join;
    quint64 m_generation = 0;
    // The longest size text listed since the last clear: the Size column fits it.
    QString m_widestSize;
    void noteSize(const QString& size);
};
