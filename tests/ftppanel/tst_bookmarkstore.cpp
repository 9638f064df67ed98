// The bookmarks in a registry of the test's own: new names, deletes and
// renames of folders and sites, and what a site made from an address holds.
#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpClipboardAddress.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>
#include <memory>

namespace {

QString Text(const QString& path, const QString& name)
{
    return RegReadValue(HKEY_CURRENT_USER, BookmarkKey(path), name, "<none>", false).toString();
}

void WriteSite(const QString& path, const QString& host)
{
    RegWriteValue(HKEY_CURRENT_USER, BookmarkKey(path), "", host, false);
    RegWriteValue(HKEY_CURRENT_USER, BookmarkKey(path), "81PORT", "2121", false);
    RegWriteValue(HKEY_CURRENT_USER, BookmarkKey(path), "Binary", 7, true);
}

} // namespace

class tst_BookmarkStore : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void newFolderNamesCount()
    {
        QCOMPARE(CreateSiteFolder(kBookmarkRootText), QStringLiteral("New Site Folder"));
        QCOMPARE(CreateSiteFolder(kBookmarkRootText), QStringLiteral("New Site Folder 1"));
        QCOMPARE(CreateSiteFolder(kBookmarkRootText), QStringLiteral("New Site Folder 2"));
        QCOMPARE(BookmarkChildren(kBookmarkRootText),
            (QStringList { "New Site Folder", "New Site Folder 1", "New Site Folder 2" }));
        QCOMPARE(Text("Ftp Settings\\New Site Folder 1", ""), QStringLiteral("New Site Folder 1"));
    }

    void newSiteNamesSkipSitesWithAHost()
    {
        WriteSite("Ftp Settings\\Work\\New Site", "ftp.a.org");
        // A key without a host is free to take.
        RegWriteValue(
            HKEY_CURRENT_USER, BookmarkKey("Ftp Settings\\Work\\New Site 1"), "x", "y", false);
        QCOMPARE(FreeSiteName("Ftp Settings\\Work", kNewSiteName), QStringLiteral("New Site 1"));
        WriteSite("Ftp Settings\\Work\\New Site 1", "ftp.b.org");
        QCOMPARE(FreeSiteName("Ftp Settings\\Work", kNewSiteName), QStringLiteral("New Site 2"));
        QCOMPARE(FreeSiteName("Ftp Settings\\Other", kNewSiteName), QStringLiteral("New Site"));
    }

    void siteFromAnAddressKeepsThePasswordProtected()
    {
        const FtpClipboardAddress address
            = ReadFtpClipboardAddress("ftp://jo:s3cret@ftp.label.org/pub/file.zip");
        WriteNewSite("Ftp Settings\\Work\\label", address.host, address);
        QCOMPARE(Text("Ftp Settings\\Work\\label", ""), QStringLiteral("ftp.label.org"));
        QCOMPARE(Text("Ftp Settings\\Work\\label", "4Initial Dir"), QStringLiteral("/pub"));
        QCOMPARE(Text("Ftp Settings\\Work\\label", "1USER"), QStringLiteral("jo"));
        const QString stored = Text("Ftp Settings\\Work\\label", "2PASS");
        QVERIFY(platform::IsProtectedText(stored));
        bool ok = false;
        QCOMPARE(platform::UnprotectText(stored, &ok), QStringLiteral("s3cret"));
        QVERIFY(ok);
        for (const auto& [name, data] :
            RegListValues(HKEY_CURRENT_USER, BookmarkKey("Ftp Settings\\Work\\label")))
            QVERIFY2(!data.contains("s3cret"), qPrintable(name));

        // Without an address: the host alone, no initial folder, user or password.
        WriteNewSite("Ftp Settings\\Work\\New Site", DefaultSiteHost(), FtpClipboardAddress());
        QCOMPARE(
            RegListValues(HKEY_CURRENT_USER, BookmarkKey("Ftp Settings\\Work\\New Site")).size(),
            1);
    }

    void deleteTakesEverythingBelow()
    {
        WriteSite("Ftp Settings\\Work\\Mirror", "ftp.a.org");
        WriteSite("Ftp Settings\\Keep\\Site", "ftp.b.org");
        DeleteBookmark("Ftp Settings\\Work");
        QCOMPARE(BookmarkChildren(kBookmarkRootText), QStringList { "Keep" });
        QCOMPARE(Text("Ftp Settings\\Work\\Mirror", ""), QStringLiteral("<none>"));
    }

    void renameFolderMovesItsSites()
    {
        WriteSite("Ftp Settings\\Work\\Mirror", "ftp.a.org");
        WriteSite("Ftp Settings\\Work\\Docs", "ftp.b.org");
        RegWriteValue(HKEY_CURRENT_USER, BookmarkKey("Ftp Settings\\Work"), "", "Work", false);
        QVERIFY(RenameBookmark("Ftp Settings\\Work", "Home", true));
        QCOMPARE(BookmarkChildren(kBookmarkRootText), QStringList { "Home" });
        QCOMPARE(BookmarkChildren("Ftp Settings\\Home"), (QStringList { "Docs", "Mirror" }));
        QCOMPARE(Text("Ftp Settings\\Home", ""), QStringLiteral("Home"));
        QCOMPARE(Text("Ftp Settings\\Home\\Mirror", "81PORT"), QStringLiteral("2121"));
        // Values of other kinds move too.
        QCOMPARE(RegReadValue(HKEY_CURRENT_USER, BookmarkKey("Ftp Settings\\Home\\Mirror"),
                     "Binary", 0, true)
                     .toInt(),
            7);
    }

    void renameInOtherLetterCaseKeepsEverything()
    {
        WriteSite("Ftp Settings\\Work\\Mirror", "ftp.a.org");
        QVERIFY(RenameBookmark("Ftp Settings\\Work", "WORK", true));
        QCOMPARE(BookmarkChildren(kBookmarkRootText), QStringList { "WORK" });
        QCOMPARE(Text("Ftp Settings\\WORK", ""), QStringLiteral("WORK"));
        QCOMPARE(Text("Ftp Settings\\WORK\\Mirror", ""), QStringLiteral("ftp.a.org"));
        QVERIFY(RenameBookmark("Ftp Settings\\WORK\\Mirror", "mirror", false));
        QCOMPARE(BookmarkChildren("Ftp Settings\\WORK"), QStringList { "mirror" });
        QCOMPARE(Text("Ftp Settings\\WORK\\mirror", "81PORT"), QStringLiteral("2121"));
    }

    void renameRefusedLeavesTheStore_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::newRow("taken by a sibling") << "Docs";
        QTest::newRow("taken, other case") << "DOCS";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("empty") << "";
        QTest::newRow("control character") << "a\nb";
        QTest::newRow("next line (C1)") << "a\u0085b";
        QTest::newRow("line separator") << "a\u2028b";
        QTest::newRow("right-to-left override") << "\u202Etxt.exe";
    }

    void renameRefusedLeavesTheStore()
    {
        QFETCH(QString, newName);
        WriteSite("Ftp Settings\\Work\\Mirror", "ftp.a.org");
        WriteSite("Ftp Settings\\Work\\Docs", "ftp.b.org");
        QVERIFY(!RenameBookmark("Ftp Settings\\Work\\Mirror", newName, false));
        QCOMPARE(BookmarkChildren("Ftp Settings\\Work"), (QStringList { "Docs", "Mirror" }));
        QCOMPARE(Text("Ftp Settings\\Work\\Docs", ""), QStringLiteral("ftp.b.org"));
        QCOMPARE(Text("Ftp Settings\\Work\\Mirror", ""), QStringLiteral("ftp.a.org"));
    }
};

QTEST_GUILESS_MAIN(tst_BookmarkStore)
#include "tst_bookmarkstore.moc"
