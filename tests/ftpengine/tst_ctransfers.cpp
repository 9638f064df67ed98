// The transfer list: keys, duplicates, order and NextTransfer.
#include <QtTest>

#include "ftpengine/CTransfers.h"

namespace {
// The result is owned by the unique_ptr. The tests pass record(...).get() straight to Add, so the
// source dies at the end of that statement and a list that kept the pointer would be left
// dangling.
std::unique_ptr<CTransfer> record(const QString& site, const QString& path, const QString& name,
    const QString& type = QStringLiteral("download"))
{
    auto t = std::make_unique<CTransfer>();
    t->setSiteKey(site);
    t->setRemotePath(path);
    t->setFileName(name);
    t->setTransferType(type);
    return t;
}
} // namespace

// Each test builds its own CTransfers, so no test depends on the keys or order left by another.
class tst_CTransfers : public QObject {
    Q_OBJECT
private slots:
    void duplicatesAreDropped_data();
    void duplicatesAreDropped();
    void addCopiesTheRecord();
    void itemAndRemove();
    void nextTransferTakesFirstOfSite();
    void nextTransferFindsNothing();
};

// A row gives the second record; the first is Home, /pub, a.txt. A count of 1 means the second was
// dropped as a duplicate, 2 that it was queued.
void tst_CTransfers::duplicatesAreDropped_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::newRow("same record") << "Home"
                                 << "/pub"
                                 << "a.txt" << 1;
    QTest::newRow("other letter case") << "Home"
                                       << "/PUB"
                                       << "A.TXT" << 1;
    // The site is not part of the key, so the same path for another site still counts as a
    // duplicate.
    QTest::newRow("other site, same path") << "Work"
                                           << "/pub"
                                           << "a.txt" << 1;
    // Path and name are joined without a separator: "/pu" + "ba.txt" and "/pub" + "a.txt" both
    // give "/puba.txt".
    QTest::newRow("key runs together") << "Home"
                                       << "/pu"
                                       << "ba.txt" << 1; // "/pub" + "a.txt"
    QTest::newRow("folder of the same path") << "Home"
                                             << "/pub"
                                             << "*" << 2;
    QTest::newRow("other name") << "Home"
                                << "/pub"
                                << "b.txt" << 2;
}

void tst_CTransfers::duplicatesAreDropped()
{
    QFETCH(QString, site);
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(int, count);
    CTransfers list;
    list.Add(record(QStringLiteral("Home"), QStringLiteral("/pub"), QStringLiteral("a.txt")).get());
    // The second record is an upload, so a duplicate that replaced the first would show in
    // TransferType below. It also shows that the type does not make a key different.
    list.Add(record(site, path, name, QStringLiteral("upload")).get());
    QCOMPARE(list.Count(), count);
    // The record queued first keeps its place and its content.
    QCOMPARE(list.Item(1)->TransferType(), QStringLiteral("download"));
    // This matters in the row for Work: the dropped record must not pass its site on to the queued
    // one.
    QCOMPARE(list.Item(1)->SiteKey(), QStringLiteral("Home"));
}

void tst_CTransfers::addCopiesTheRecord()
{
    CTransfers list;
    auto t = record(QStringLiteral("Home"), QStringLiteral("/pub"), QStringLiteral("a.txt"));
    t->setBatch(QStringLiteral("/x/FtpTmpC/Home01_123456.Skelvo"));
    t->setFXP(QStringLiteral("fxp"));
    t->setFileDate(QStringLiteral("Jan 1 2020"));
    t->setFileLength(QStringLiteral("42"));
    t->setFilePath(QStringLiteral("/home/a"));
    list.Add(t.get());
    // Changing the source after Add shows whether the list shares it. Batch can still be compared
    // with the source because only the name is changed.
    t->setFileName(QStringLiteral("changed"));
    CTransfer* queued = list.Item(1);
    QVERIFY(queued != t.get());
    QCOMPARE(queued->FileName(), QStringLiteral("a.txt"));
    QCOMPARE(queued->Batch(), t->Batch());
    QCOMPARE(queued->FXP(), QStringLiteral("fxp"));
    QCOMPARE(queued->FileDate(), QStringLiteral("Jan 1 2020"));
    QCOMPARE(queued->FileLength(), QStringLiteral("42"));
    QCOMPARE(queued->FilePath(), QStringLiteral("/home/a"));
}

void tst_CTransfers::itemAndRemove()
{
    CTransfers list;
    list.Add(record(QStringLiteral("Home"), QStringLiteral("/pub"), QStringLiteral("a")).get());
    list.Add(record(QStringLiteral("Home"), QStringLiteral("/pub"), QStringLiteral("b")).get());
    bool ok = true;
    // The key is "/pub" + "b", looked up here in another letter case.
    QCOMPARE(list.Item(QStringLiteral("/PUBB"), &ok)->FileName(), QStringLiteral("b"));
    QVERIFY(ok);
    // Positions start at 1, so with two records 0 and 3 are the nearest ones outside. ok is still
    // true before this call, so the failed lookup has to clear it itself.
    QVERIFY(!list.Item(0, &ok) && !ok);
    QVERIFY(!list.Item(3, &ok) && !ok);
    QVERIFY(!list.Item(QStringLiteral("/pubc"), &ok) && !ok);
    QVERIFY(!list.Remove(QStringLiteral("/pubc")));
    QVERIFY(list.Remove(QStringLiteral("/puba")));
    QCOMPARE(list.Count(), 1);
    // A removed key can be queued again.
    list.Add(record(QStringLiteral("Home"), QStringLiteral("/pub"), QStringLiteral("a")).get());
    QCOMPARE(list.Count(), 2);
    // The record queued again goes to the end, behind "b", and does not get its old first place
    // back.
    QCOMPARE(list.NewEnum().last()->FileName(), QStringLiteral("a"));
}

// NextTransfer takes the record out of the list as well as returning it. The queue is Work, home,
// Home "1", Home "2", so the first call must skip two records and leave both where they are.
void tst_CTransfers::nextTransferTakesFirstOfSite()
{
    CTransfers list;
    list.Add(record(QStringLiteral("Work"), QStringLiteral("/w"), QStringLiteral("1")).get());
    list.Add(record(QStringLiteral("home"), QStringLiteral("/h"), QStringLiteral("0")).get());
    list.Add(record(QStringLiteral("Home"), QStringLiteral("/h"), QStringLiteral("1")).get());
    list.Add(record(QStringLiteral("Home"), QStringLiteral("/h"), QStringLiteral("2")).get());
    auto t = list.NextTransfer(QStringLiteral("Home"));
    QVERIFY(t);
    QCOMPARE(t->FileName(), QStringLiteral("1")); // "home" differs in case: passed over
    QCOMPARE(list.Count(), 3);
    QCOMPARE(list.Item(1)->SiteKey(), QStringLiteral("Work"));
    QCOMPARE(list.Item(2)->SiteKey(), QStringLiteral("home"));
    QCOMPARE(list.NextTransfer(QStringLiteral("Home"))->FileName(), QStringLiteral("2"));
    // The "home" record is still queued here, yet it does not match: sites are compared with
    // letter case, unlike keys.
    QVERIFY(!list.NextTransfer(QStringLiteral("Home")));
    QCOMPARE(list.Count(), 2);
}

void tst_CTransfers::nextTransferFindsNothing()
{
    CTransfers list;
    QVERIFY(!list.NextTransfer(QStringLiteral("Home")));
    list.Add(record(QStringLiteral("Work"), QStringLiteral("/w"), QStringLiteral("1")).get());
    QVERIFY(!list.NextTransfer(QStringLiteral("Home")));
    // An empty site is not a wildcard, so the Work record stays in the list.
    QVERIFY(!list.NextTransfer(QString()));
    QCOMPARE(list.Count(), 1);
}

// Guiless gives the test a QCoreApplication, so it needs no display. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_CTransfers)
#include "tst_ctransfers.moc"
