// The remote list follows the "View" the main window's view buttons set,
// also when a connection gives it new columns.
#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>

#include "ftppanel/RemoteListView.h"

class tst_RemoteListView : public QObject {
    Q_OBJECT
private slots:
    void followsTheViewProperty()
    {
        QTreeWidget list;
        list.setHeaderLabels({ QStringLiteral("Property"), QStringLiteral("Attributes") });
        new RemoteListView(&list);
        const auto shown = [&list] {
            QStringList s;
            for (int c = 0; c < list.columnCount(); ++c)
                s << (list.isColumnHidden(c) ? QStringLiteral("-") : QStringLiteral("+"));
            return (list.isHeaderHidden() ? QStringLiteral("h ") : QStringLiteral("H "))
                + s.join(QString());
        };
        QCOMPARE(shown(), QStringLiteral("H ++"));
        list.setProperty("View", RemoteListView::List);
        QCOMPARE(shown(), QStringLiteral("h +-"));
        // A connection sets the remote columns: the view holds.
        list.setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Size"),
            QStringLiteral("Date"), QStringLiteral("Attributes") });
        QCOMPARE(shown(), QStringLiteral("h +---"));
        list.setProperty("View", 7); // no view of the list's: nothing changes
        QCOMPARE(shown(), QStringLiteral("h +---"));
        list.setProperty("View", RemoteListView::Details);
        QCOMPARE(shown(), QStringLiteral("H ++++"));
    }
};

QTEST_MAIN(tst_RemoteListView)
#include "tst_remotelistview.moc"
