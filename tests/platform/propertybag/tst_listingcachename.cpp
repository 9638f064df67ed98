// The listing cache's file names: one per site and folder, plain file names,
// short enough for the file system, and a folder's name the beginning of
// every name below it.
#include <QSet>
#include <QTest>

#include "platform/propertybag/ListingCacheName.h"

class tst_ListingCacheName : public QObject {
    Q_OBJECT
private slots:
    void examples_data();
    void examples();
    void oneToOne();
    void longFoldersStayPlainNames();
};

void tst_ListingCacheName::examples_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("root") << "my:site"
                          << "/"
                          << "my%3Asite_%2F";
    QTest::newRow("folder") << "Local"
                            << "/pub/docs"
                            << "Local_%2Fpub%2Fdocs";
    QTest::newRow("escapes") << "a_b"
                             << "/x_y/%20"
                             << "a%5Fb_%2Fx%5Fy%2F%2520";
    QTest::newRow("others kept") << "Work\\Mirror"
                                 << "/a b/ü"
                                 << "Work%5CMirror_%2Fa b%2Fü";
}

void tst_ListingCacheName::examples()
{
    QFETCH(QString, site);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(ListingCacheName(site, folder), name);
}

// Pairs the old rule ("/", "_" and the other reserved characters all "_")
// gave one file for.
void tst_ListingCacheName::oneToOne()
{
    const QList<QPair<QString, QString>> pairs {
        { "Local", "/ck/x/y" },
        { "Local", "/ck/x_y" },
        { "Local", "/ck/x:y" },
        { "Local", "/ck/x?y" },
        { "Local", "/ck/x%5Fy" },
        { "Local_", "/ck/x" },
        { "Local", "_/ck/x" },
        { "a/b", "/c" },
        { "a", "b/c" },
        { "a", "/b/c" },
    };
    QSet<QString> names;
    for (const auto& [site, folder] : pairs) {
        const QString name = ListingCacheName(site, folder);
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
        QVERIFY(!name.contains(QLatin1Char('/')));
    }
}

void tst_ListingCacheName::longFoldersStayPlainNames()
{
    QString deep;
    for (int i = 0; i < 60; ++i)
        deep += QStringLiteral("/level ") + QString::number(i) + QStringLiteral("ä");
    const QString parent = deep.left(deep.lastIndexOf(QLatin1Char('/')));
    const QString name = ListingCacheName(QStringLiteral("Local"), deep);
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(!name.contains(QLatin1Char('/')));
    QVERIFY(name != ListingCacheName(QStringLiteral("Local"), parent));
    QVERIFY(name != ListingCacheName(QStringLiteral("Local"), deep + QLatin1Char('x')));
    // A purge of a folder reaches the names of the folders below it.
    for (const QString& folder : { QStringLiteral("/"), QStringLiteral("/level 0ä"), parent }) {
        const QString prefix = ListingCachePrefix(QStringLiteral("Local"), folder);
        QVERIFY2(name.startsWith(prefix), qPrintable(folder));
        QVERIFY(ListingCacheName(QStringLiteral("Local"), folder).startsWith(prefix));
    }
}

QTEST_GUILESS_MAIN(tst_ListingCacheName)
#include "tst_listingcachename.moc"
