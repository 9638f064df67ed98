// What the engine gives the panel of a listing, read into its parts: a cache
// file's line (exactly four fields, any bytes in them), a live entry and the
// report of a listing ready in the cache.
#include <QtTest>

#include "ftppanel/RemoteListing.h"

// Table-driven checks of three parsing functions that need no panel, engine or server. Each slot
// runs once for every row of the _data slot of the same name.
class tst_RemoteListing : public QObject {
    Q_OBJECT
private slots:
    void cacheLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QStringList>("fields"); // name, attributes, size, date
        QTest::newRow("good line")
            << QByteArray("pub\tdrwxr-xr-x\t512\t2004/03/15 10:30:00") << true
            << QStringList { "pub", "drwxr-xr-x", "512", "2004/03/15 10:30:00" };
        QTest::newRow("link with blanks and a target")
            << QByteArray("my www -> /var/htdocs\tlrwxrwxrwx\t12\t2004/03/15 10:30:00") << true
            << QStringList { "my www -> /var/htdocs", "lrwxrwxrwx", "12", "2004/03/15 10:30:00" };
        // Three tabs make four fields. Only their number decides whether a line is an entry, not
        // whether they hold anything.
        QTest::newRow("empty fields are fields")
            << QByteArray("\t\t\t") << true << QStringList { "", "", "", "" };
        // Where no entry is expected, the list of fields stays empty, as the test compares it only
        // after a successful parse.
        QTest::newRow("three fields") << QByteArray("a\t-rw\t1") << false << QStringList {};
        QTest::newRow("five fields")
            << QByteArray("a\t-rw\t1\td\textra") << false << QStringList {};
        QTest::newRow("empty line") << QByteArray() << false << QStringList {};
        QTest::newRow("no tab at all") << QByteArray("just a name") << false << QStringList {};
        // Each stray byte becomes one U+FFFD and the line is still accepted. The tabs are found
        // all the same, so the fields do not shift.
        QTest::newRow("bytes that are not UTF-8 read as replacements")
            << QByteArray("caf\xe9\t-rw\t\xff\t\x80") << true
            << QStringList { QStringLiteral("caf\uFFFD"), "-rw", QStringLiteral("\uFFFD"),
                   QStringLiteral("\uFFFD") };
        // The bytes EF 9F A9 are valid UTF-8 for U+F7E9, so they come back as that one character
        // and not as a replacement.
        QTest::newRow("the kept form of such bytes comes back")
            << QByteArray("caf\xef\x9f\xa9\t-rw\t1\td") << true
            << QStringList { QStringLiteral("caf\uF7E9"), "-rw", "1", "d" };
        // The length 12 is given because the text holds a NUL, at which a plain literal would end.
        // It counts three characters in the name, four in the attributes, one each in size and
        // date, and three tabs.
        QTest::newRow("NUL and CR inside stay in their field") << QByteArray("a\0b\t-rw\r\t1\td",
            12) << true << QStringList { QString::fromUtf8("a\0b", 3), "-rw\r", "1", "d" };
    }

    void cacheLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, entry);
        QFETCH(QStringList, fields);
        const std::optional<ListingEntry> parsed = ParseCacheLine(line);
        QCOMPARE(parsed.has_value(), entry);
        // The extra parentheses keep the commas of the braced list from being read as further
        // macro arguments.
        if (parsed)
            QCOMPARE((QStringList { parsed->name, parsed->attributes, parsed->size, parsed->date }),
                fields);
    }

    void liveEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // Five fields in all. The folder comes back with its trailing slash, as it was sent.
        QTest::newRow("folder and four fields") << "/pub/\ta b\t-rw\t1\td" << true << "/pub/"
                                                << "a b";
        // Four fields make a good cache line but no live entry, because the folder in front is
        // missing.
        QTest::newRow("without the folder") << "a\t-rw\t1\td" << false << QString() << QString();
        QTest::newRow("one field too many")
            << "/pub\ta\t-rw\t1\td\tx" << false << QString() << QString();
        QTest::newRow("empty") << QString() << false << QString() << QString();
    }

    void liveEntry()
    {
        QFETCH(QString, text);
        QFETCH(bool, entry);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const std::optional<LiveListingEntry> parsed = ParseLiveEntry(text);
        QCOMPARE(parsed.has_value(), entry);
        if (parsed) {
            QCOMPARE(parsed->folder.toString(), folder);
            QCOMPARE(parsed->entry.name, name);
        }
    }

    // This parser always returns a value and has no "no entry" result, so all three parts are
    // compared for each row, including those that name no folder.
    void listingReady_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("namesFolder");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("cacheName");
        QTest::newRow("folder and name") << "/pub\tHome_%2Fpub" << true << "/pub"
                                         << "Home_%2Fpub";
        QTest::newRow("nothing: the root's, by the caller")
            << QString() << false << QString() << QString();
        QTest::newRow("a name alone is no name") << "Home_%2F" << false << QString() << QString();
        // The second field is handed on although the folder is not, so a cache name alone does not
        // mean that namesFolder is set.
        QTest::newRow("three fields name no folder")
            << "/pub\tHome_%2Fpub\tx" << false << QString() << "Home_%2Fpub";
        // The same text would also pass as a live entry. Here its second field, the entry's name,
        // lands in cacheName, so the caller has to know which report it is reading.
        QTest::newRow("the five of a live entry name it") << "/pub\tn\ta\ts\td" << true << "/pub"
                                                          << "n";
    }

    void listingReady()
    {
        QFETCH(QString, text);
        QFETCH(bool, namesFolder);
        QFETCH(QString, folder);
        QFETCH(QString, cacheName);
        const ListingReady ready = ParseListingReady(text);
        QCOMPARE(ready.namesFolder, namesFolder);
        QCOMPARE(ready.folder, folder);
        QCOMPARE(ready.cacheName, cacheName);
    }
};

QTEST_MAIN(tst_RemoteListing)
#include "tst_remotelisting.moc"
