#pragma once
// The remote list's "View" property, which the main window's view buttons
// set: 3 shows the details (every column with its header), 2 the names only.

#include <QObject>

class QTreeView;

class RemoteListView : public QObject {
    Q_OBJECT
public:
    static constexpr int List = 2;
    static constexpr int Details = 3;

    // Follows the list's "View" from now on; a child of the list.
    explicit RemoteListView(QTreeView* list);
    // Shows the list in that view; other values change nothing.
    static void Apply(QTreeView* list, int view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
