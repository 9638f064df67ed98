// A listing entry through each of its text forms: what a writer gives reads
// back as the very entry (non-UTF-8 names, blanks, arrows and slashes
// inside), and a text of any other shape, from a hostile cache file or a
// stray event, reads as no entry.
#include <QtTest>

#include "platform/files/ServerText.h"
#include "platform/propertybag/ListingEntry.h"

// Lets a whole entry be one column of the test tables; QFETCH finds the type by its metatype.
Q_DECLARE_METATYPE(ListingEntry)

namespace {

// Fills size and date with plain good values, so a row shows just the name or attributes it is
// about. Rows that need another size or date build the entry field by field.
ListingEntry entry(const QString& name, const QString& attributes = QStringLiteral("-rw-r--r--"))
{
    return { name, attributes, QStringLiteral("512"), QStringLiteral("2004/03/15 10:30:00") };
}

} // namespace

class tst_ListingEntry : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<ListingEntry>("entry");
        QTest::newRow("folder") << entry("pub", "drwxr-xr-x");
        QTest::newRow("link with blanks and a target")
            << entry("my www -> /var/htdocs", "lrwxrwxrwx");
        // The byte e9 followed by a blank is not valid UTF-8, nor are ff and 80. A plain decoder
        // would replace them, and the name could not be sent back to the server.
        QTest::newRow("bytes that are not UTF-8")
            << entry(DecodeServerText(QByteArray("caf\xe9 \xff\x80.txt")));
        // The three bytes ef 9f a9 are valid UTF-8, for the private-use character U+F7E9. They
        // must come back as these three bytes and not be taken for the kept form of some other
        // byte.
        QTest::newRow("the kept form's own characters")
            << entry(DecodeServerText(QByteArray("caf\xef\x9f\xa9")));
        // Fails if any writer or reader trims a field or joins runs of blanks.
        QTest::newRow("blanks at both ends") << entry("  two  blanks  ");
        // The name is the one field that must not be empty.
        QTest::newRow("empty fields but the name") << ListingEntry { "n", "", "", "" };
        // The date is carried as text and not checked for its form, so one that could not be
        // parsed survives.
        QTest::newRow("a date the rule did not read")
            << ListingEntry { "f", "-rw", "0", "sometime last week" };
        // Longer than 65535, so a length kept in 16 bits would show.
        QTest::newRow("long name") << entry(QString(70000, QLatin1Char('x')));
    }

    // Every writer's text reads back as the entry it was written from.
    void roundTrip()
    {
        QFETCH(ListingEntry, entry);
        QCOMPARE(ReadListingEntryText(ListingEntryText(entry)), entry);
        QCOMPARE(ReadListingCacheLine(ListingCacheLine(entry)), entry);
        const std::optional<LiveListingEntry> live
            = ReadListEntryEventText(ListEntryEventText(QStringLiteral("/a b/c"), entry));
        // On failure QVERIFY leaves the test, so the optional is not read when it is empty.
        QVERIFY(live);
        QCOMPARE(live->folder, QStringLiteral("/a b/c"));
        QCOMPARE(live->entry, entry);
        // The name's bytes go back to the server as they came.
        QCOMPARE(EncodeServerText(ReadListingCacheLine(ListingCacheLine(entry))->name),
            EncodeServerText(entry.name));
    }

    // TAB separates the fields and a line end separates the cache's lines, so an entry holding
    // either would read back as something else. Writers refuse it whole; they do not escape or
    // drop the character.
    void noEntryIsWritten_data()
    {
        QTest::addColumn<ListingEntry>("entry");
        QTest::newRow("empty name") << entry(QString());
        QTest::newRow("TAB in the name") << entry("a\tb");
        // The check covers every field, not just the name: this TAB would turn four fields into
        // five.
        QTest::newRow("TAB in the date") << ListingEntry { "a", "-rw", "1", "x\ty" };
        QTest::newRow("line end in the name") << entry("a\r\nb");
        // Built from a QChar because a literal would end at the NUL; the string has a length of 1
        // and is not empty.
        QTest::newRow("NUL in the size") << ListingEntry { "a", "-rw", QString(QChar(0)), "d" };
    }

    // An entry that no text can carry gives the empty text, which is no entry.
    void noEntryIsWritten()
    {
        QFETCH(ListingEntry, entry);
        QVERIFY(ListingEntryText(entry).isEmpty());
        QVERIFY(ListingCacheLine(entry).isEmpty());
        // The event writer is judged through its reader: whatever it gives for such an entry must
        // read as none.
        QVERIFY(!ReadListEntryEventText(ListEntryEventText(QStringLiteral("/"), entry)));
        QVERIFY(ListingEntryText(std::nullopt).isEmpty());
    }

    void cacheLine_data()
    {
        // `entry` says whether the line reads as an entry; `fields` is compared just when it does,
        // so the refused rows leave it empty.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QStringList>("fields"); // name, attributes, size, date
        QTest::newRow("good line")
            << QByteArray("pub\tdrwxr-xr-x\t512\t2004/03/15 10:30:00") << true
            << QStringList { "pub", "drwxr-xr-x", "512", "2004/03/15 10:30:00" };
        // An entry is exactly four fields, so three TABs. Fewer or more refuse the line; nothing
        // is filled in or cut off.
        QTest::newRow("three fields") << QByteArray("a\t-rw\t1") << false << QStringList {};
        QTest::newRow("five fields")
            << QByteArray("a\t-rw\t1\td\textra") << false << QStringList {};
        QTest::newRow("a TAB at the end is a fifth field")
            << QByteArray("a\t-rw\t1\td\t") << false << QStringList {};
        // Three TABs do give four fields, so the count is right and it is the empty name that
        // refuses the line.
        QTest::newRow("empty fields and no name")
            << QByteArray("\t\t\t") << false << QStringList {};
        QTest::newRow("empty line") << QByteArray() << false << QStringList {};
        QTest::newRow("no TAB at all") << QByteArray("just a name") << false << QStringList {};
        // Damaged bytes do not cost the entry: each becomes U+FFFD in its own field and the line
        // still counts.
        QTest::newRow("bytes that are not UTF-8 read as replacements")
            << QByteArray("caf\xe9\t-rw\t\xff\t\x80") << true
            << QStringList { QStringLiteral("caf\uFFFD"), "-rw", QStringLiteral("\uFFFD"),
                   QStringLiteral("\uFFFD") };
        // c3 starts a two-byte character. The decoder must not take the following TAB as its
        // second half, or two fields would run together.
        QTest::newRow("a character cut by a TAB stays in its field")
            << QByteArray("caf\xc3\t-rw\t1\td") << true
            << QStringList { QStringLiteral("caf\uFFFD"), "-rw", "1", "d" };
        // The length 12 is given because the literal holds a NUL, where a plain conversion would
        // stop. The reader keeps NUL and CR, though the writers refuse to write them.
        QTest::newRow("NUL and CR inside stay in their field") << QByteArray("a\0b\t-rw\r\t1\td",
            12) << true << QStringList { QString::fromUtf8("a\0b", 3), "-rw\r", "1", "d" };
    }

    // Lines of a cache file as a hostile or damaged file may hold them.
    void cacheLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, entry);
        QFETCH(QStringList, fields);
        const std::optional<ListingEntry> parsed = ReadListingCacheLine(line);
        QCOMPARE(parsed.has_value(), entry);
        if (parsed)
            QCOMPARE((QStringList { parsed->name, parsed->attributes, parsed->size, parsed->date }),
                fields);
    }

    // A live entry's text is the folder and then the four fields of an entry, five in all.
    void liveEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder and four fields") << "/pub/\ta b\t-rw\t1\td" << true << "/pub/"
                                                << "a b";
        QTest::newRow("empty folder") << "\ta\t-rw\t1\td" << true << QString() << "a";
        // Four fields make a good cache line but not an event: the first would be taken for the
        // folder.
        QTest::newRow("without the folder") << "a\t-rw\t1\td" << false << QString() << QString();
        QTest::newRow("one field too many")
            << "/pub\ta\t-rw\t1\td\tx" << false << QString() << QString();
        QTest::newRow("a line without an entry") << "/pub\t" << false << QString() << QString();
        // A report that a listing is done has two fields, so the count alone keeps the two kinds
        // of event text apart.
        QTest::newRow("a listing report") << "/pub\tHome_%2Fpub" << false << QString() << QString();
        // Goes through the writer, since the folder too may hold a TAB; the result must not read
        // as an entry of another folder.
        QTest::newRow("a folder holding a TAB")
            << ListEntryEventText("/a\tb", entry("n")) << false << QString() << QString();
        QTest::newRow("empty") << QString() << false << QString() << QString();
    }

    void liveEntry()
    {
        QFETCH(QString, text);
        QFETCH(bool, entry);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const std::optional<LiveListingEntry> parsed = ReadListEntryEventText(text);
        QCOMPARE(parsed.has_value(), entry);
        if (parsed) {
            QCOMPARE(parsed->folder, folder);
            QCOMPARE(parsed->entry.name, name);
        }
    }

    // The done report is the folder and the cache name, exactly two fields.
    void listingReady_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("report");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("cacheName");
        QTest::newRow("folder and name") << "/pub\tHome_%2Fpub" << true << "/pub"
                                         << "Home_%2Fpub";
        QTest::newRow("written") << ListDoneEventText("/a b", "Home_%2Fa b") << true << "/a b"
                                 << "Home_%2Fa b";
        QTest::newRow("nothing") << QString() << false << QString() << QString();
        // One field could be either a folder or a name, so it is refused.
        QTest::newRow("a name alone") << "Home_%2F" << false << QString() << QString();
        QTest::newRow("three fields") << "/pub\tHome_%2Fpub\tx" << false << QString() << QString();
        QTest::newRow("a folder holding a TAB")
            << ListDoneEventText("/a\tb", "Home_%2Fa") << false << QString() << QString();
        // The counterpart of the row above that hands a report to the entry reader: five fields
        // are not a report.
        QTest::newRow("a live entry") << "/pub\tn\ta\ts\td" << false << QString() << QString();
    }

    void listingReady()
    {
        QFETCH(QString, text);
        QFETCH(bool, report);
        QFETCH(QString, folder);
        QFETCH(QString, cacheName);
        const std::optional<ListingReady> ready = ReadListDoneEventText(text);
        QCOMPARE(ready.has_value(), report);
        // The fields exist just for an accepted report; the refused rows end with the has_value
        // check.
        if (ready) {
            QCOMPARE(ready->folder, folder);
            QCOMPARE(ready->cacheName, cacheName);
        }
    }
};

// These are plain text functions, so the tests run without an application object or event loop.
QTEST_APPLESS_MAIN(tst_ListingEntry)
#include "tst_listingentry.moc"
