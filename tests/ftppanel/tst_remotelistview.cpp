// The remote list follows the "View" the main window's view buttons set,
// also when a connection puts the remote folder's model with its columns
// into it, and when the bookmarks' settings come back.
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteListView.h"

class tst_RemoteListView : public QObject {
    Q_OBJECT
private slots:
    void followsTheViewProperty()
    {
        QTreeView list;
        QStandardItemModel settings(0, 2);
        RemoteListModel remote;
        SetViewModel(&list, &settings);
        new RemoteListView(&list);
        const auto shown = [&list] {
            QStringList s;
            for (int c = 0; c < list.header()->count(); ++c)
                s << (list.isColumnHidden(c) ? QStringLiteral("-") : QStringLiteral("+"));
            return (list.isHeaderHidden() ? QStringLiteral("h ") : QStringLiteral("H "))
                + s.join(QString());
        };
        QCOMPARE(shown(), QStringLiteral("H ++"));
        list.setProperty("View", RemoteListView::List);
        QCOMPARE(shown(), QStringLiteral("h +-"));
        // A connection shows the remote columns: the view holds.
        SetViewModel(&list, &remote);
        QCOMPARE(shown(), QStringLiteral("h +---"));
        list.setProperty("View", 7); // no view of the list's: nothing changes
        QCOMPARE(shown(), QStringLiteral("h +---"));
        list.setProperty("View", RemoteListView::Details);
        QCOMPARE(shown(), QStringLiteral("H ++++"));
        // The bookmarks come back, and a connection again.
        list.setProperty("View", RemoteListView::List);
        SetViewModel(&list, &settings);
        QCOMPARE(shown(), QStringLiteral("h +-"));
        list.setProperty("View", RemoteListView::Details);
        SetViewModel(&list, &remote);
        QCOMPARE(shown(), QStringLiteral("H ++++"));
    }
};

QTEST_MAIN(tst_RemoteListView)
#include "tst_remotelistview.moc"
