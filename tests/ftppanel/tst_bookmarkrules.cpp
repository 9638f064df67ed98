// The pure rules behind the bookmark tree and the settings list: what a new
// site takes from an address on the clipboard, what an edit of each slot
// stores, and the rows a site shows over the default site.
#include "ftppanel/FtpClipboardAddress.h"
#include "ftppanel/SiteSettingRules.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/helpers/LeadingNumber.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>

class tst_BookmarkRules : public QObject {
    Q_OBJECT

private slots:
    void clipboardAddress_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("isAddress");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("initialDir");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        const QString host = QStringLiteral("ftp.label.org");
        QTest::newRow("folder URL")
            << "ftp://ftp.label.org/pub/" << true << "label" << host << "/pub/"
            << ""
            << "";
        QTest::newRow("file URL: the name runs to the path's last dot")
            << "ftp://ftp.label.org/pub/file.zip" << true << "label.org/pub/file" << host << "/pub"
            << ""
            << "";
        QTest::newRow("file at the root")
            << "ftp://ftp.label.org/file.zip" << true << "label.org/file" << host << ""
            << ""
            << "";
        QTest::newRow("%20 in the folder")
            << "ftp://ftp.label.org/my%20files/" << true << "label" << host << "/my files/"
            << ""
            << "";
        QTest::newRow("leading words")
            << "Mirror: ftp://ftp.label.org/pub/" << true << "label" << host << "/pub/"
            << ""
            << "";
        QTest::newRow("leading words longer than the host")
            << "The mirror we use for the nightly builds: ftp://ftp.label.org/pub/" << true
            << "label" << host << "/pub/"
            << ""
            << "";
        QTest::newRow("words after the address")
            << "ftp://ftp.label.org/pub/ (the nightly mirror.)\nsecond line." << true << "label"
            << host << "/pub/"
            << ""
            << "";
        QTest::newRow("host alone, no scheme") << "ftp.label.org" << true << "label" << host << ""
                                               << ""
                                               << "";
        QTest::newRow("upper-case scheme and host") << "FTP://FTP.Label.org/" << true << "Label"
                                                    << "FTP.Label.org"
                                                    << "/"
                                                    << ""
                                                    << "";
        QTest::newRow("user info stays out of host and name")
            << "ftp://jo:s%40cret@ftp.label.org/pub/" << true << "label" << host << "/pub/"
            << "jo"
            << "s@cret";
        QTest::newRow("user info, host without ftp.")
            << "ftp://jo:secret@files.label.org/" << true << "files.label"
            << "files.label.org"
            << "/"
            << "jo"
            << "secret";
        QTest::newRow("user without password")
            << "ftp://jo@ftp.label.org" << true << "label" << host << ""
            << "jo"
            << "";
        QTest::newRow("host without a dot: no name") << "ftp://localhost/pub/" << true << ""
                                                     << "localhost"
                                                     << "/pub/"
                                                     << ""
                                                     << "";
        QTest::newRow("backslash becomes _ in the name") << "ftp://ftp.a\\b.org/" << true << "a_b"
                                                         << "ftp.a\\b.org"
                                                         << "/"
                                                         << ""
                                                         << "";
        QTest::newRow("no address") << "just some text." << false << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("scheme without a host") << "ftp:///pub/" << false << ""
                                               << ""
                                               << ""
                                               << ""
                                               << "";
        QTest::newRow("no text") << QString() << false << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    }

    void clipboardAddress()
    {
        QFETCH(QString, clipboard);
        const FtpClipboardAddress a = ReadFtpClipboardAddress(clipboard);
        QTEST(a.isAddress, "isAddress");
        QTEST(a.name, "name");
        QTEST(a.host, "host");
        QTEST(a.initialDir, "initialDir");
        QTEST(a.user, "user");
        QTEST(a.password, "password");
    }

    void namesFromOutsideText()
    {
        QCOMPARE(BookmarkNameFromText(QStringLiteral("a\\b\tc\nd")), QStringLiteral("a_b_c_d"));
        QCOMPARE(BookmarkNameFromText(QString(300, QLatin1Char('x'))).size(), 255);
        // C1 controls, line and paragraph separators and direction overrides
        // would break or turn the tree's line.
        QCOMPARE(BookmarkNameFromText(QStringLiteral("a\u0085b\u2028c\u2029d\u202Ee\u2066f")),
            QStringLiteral("a_b_c_d_e_f"));
        QCOMPARE(BookmarkNameFromText(QStringLiteral("caf\u00E9 \u0391")),
            QStringLiteral("caf\u00E9 \u0391"));
    }

    // An empty "stored" column: the text is refused.
    // Text that begins an address but gives none that can be used is told
    // apart from text without an address, so that the user hears of it.
    void clipboardAddressUnusable_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("isAddress");
        QTest::addColumn<bool>("unusable");
        QTest::newRow("blank in the password")
            << "ftp://bob:b0b pass@host.org:2121/" << false << true;
        QTest::newRow("blank in a password of digits")
            << "ftp://bob:1234 5@host.org/" << false << true;
        QTest::newRow("port no number") << "ftp://host.org:ab/" << false << true;
        QTest::newRow("port out of range") << "ftp://host.org:70000/" << false << true;
        QTest::newRow("scheme without a host") << "ftp:///pub/" << false << true;
        QTest::newRow("two colons") << "ftp://host:21:22/" << false << true;
        QTest::newRow("words after a whole address")
            << "ftp://host.org/pub/ mail me@example.org" << true << false;
        QTest::newRow("words after a host") << "ftp://host.org is the mirror" << true << false;
        QTest::newRow("no address") << "just some text." << false << false;
        QTest::newRow("no text") << QString() << false << false;
    }

    void clipboardAddressUnusable()
    {
        QFETCH(QString, clipboard);
        const FtpClipboardAddress a = ReadFtpClipboardAddress(clipboard);
        QTEST(a.isAddress, "isAddress");
        QTEST(a.unusable, "unusable");
        if (a.unusable)
            QVERIFY(a.host.isEmpty() && a.user.isEmpty() && a.password.isEmpty());
    }

    void storedSettingText_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const auto row = [](const char* name, int slot, const char* typed, const char* stored) {
            QTest::newRow(name) << slot << QString::fromUtf8(typed) << QString::fromUtf8(stored);
        };
        row("workers in range", SlotMaxWorkers, "2", "2");
        row("workers 0", SlotMaxWorkers, "0", "0");
        row("workers above 6", SlotMaxWorkers, "7", "");
        row("workers negative", SlotMaxWorkers, "-1", "");
        row("workers empty", SlotMaxWorkers, "", "");
        row("port with blanks around", SlotPort, " 2121 ", "2121");
        row("port leading zeros", SlotPort, "0021", "21");
        row("port 1", SlotPort, "1", "1");
        row("port 65535", SlotPort, "65535", "65535");
        row("port 0", SlotPort, "0", "");
        row("port 65536", SlotPort, "65536", "");
        row("port not a number", SlotPort, "abc", "");
        row("port fraction", SlotPort, "21.5", "");
        row("port blanks between digits", SlotPort, "2 1", "");
        row("port huge", SlotPort, "99999999999999999999", "");
        row("port plus sign", SlotPort, "+21", "");
        row("port other digits", SlotPort, "\u0662\u0661", "");
        row("retries fraction", SlotConnectRetries, "3.9", "");
        row("retries 0", SlotConnectRetries, "0", "0");
        row("timeout with trailing text", SlotWorkerTimeout, "60s", "");
        row("command timeout 0", SlotCommandTimeout, "0", "");
        row("command timeout 45", SlotCommandTimeout, "45", "45");
        row("reconnect attempts -1", SlotReconnectAttempts, "-1", "");
        row("pasv 1", SlotPasvMode, "1", "1");
        row("pasv 0", SlotPasvMode, "0", "0");
        row("pasv yes", SlotPasvMode, "yes", "");
        row("pasv 5", SlotPasvMode, "5", "");
        row("auto-reconnect 0.0", SlotAutoReconnect, "0.0", "");
        row("resume mode 2", SlotResumeMode, "2", "2");
        row("resume mode 3", SlotResumeMode, "3", "");
        row("unnamed slot 40", SlotUnnamed40, "x", "");
        row("host unchanged", SlotHost, " Host ", " Host ");
        row("keep-alive unchanged", SlotStayConnected, "", "");
        row("no slot unchanged", 77, "any", "any");
    }

    void storedSettingText()
    {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const std::optional<QString> got = StoredSettingText(slot, typed);
        const bool anyText = slot == SlotHost || slot == SlotStayConnected || slot == 77;
        if (stored.isEmpty() && !anyText) {
            QVERIFY2(!got, qPrintable(got.value_or(QString())));
            QVERIFY(!SettingRuleText(slot).isEmpty());
        } else {
            QCOMPARE(got, std::optional<QString>(stored));
        }
    }

    void settingRuleTexts()
    {
        QCOMPARE(SettingRuleText(SlotPort), QStringLiteral("takes a whole number from 1 to 65535"));
        QCOMPARE(SettingRuleText(SlotPasvMode), QStringLiteral("takes 0 (off) or 1 (on)"));
        QCOMPARE(
            SettingRuleText(SlotMaxWorkers), QStringLiteral("takes a whole number from 0 to 6"));
        QCOMPARE(SettingRuleText(SlotRetryDelay), QStringLiteral("takes a whole number"));
        QCOMPARE(
            SettingRuleText(SlotCommandTimeout), QStringLiteral("takes a whole number from 1 on"));
        QCOMPARE(SettingRuleText(SlotInitialDir), QString());
    }

    // What a first FTP panel seeds: every row with a default, by its name,
    // the password protected.
    void seededDefaults()
    {
        const TestEnvironment env; // the protection's key goes beside its registry
        const QList<std::pair<QString, QString>> seeded = SiteSettingDefaults();
        QStringList names;
        for (const auto& [name, value] : seeded)
            names << name;
        QCOMPARE(names.first(), QString());
        QVERIFY(names.contains(QStringLiteral("81PORT")));
        QVERIFY(!names.contains(QStringLiteral("40")));
        for (const auto& [name, value] : seeded) {
            if (name == kPasswordValueName)
                QVERIFY(platform::IsProtectedText(value));
            const std::optional<QString> kept = StoredSettingText(LeadingInt(name), value);
            QVERIFY2(name.isEmpty() || kept == value, qPrintable(name));
        }
    }

    void rowsOfTheDefaultSite()
    {
        const RegValueList defaults { { "", "ftp.default.org" }, { "1USER", "anonymous" },
            { "2PASS", "dp1:c2VjcmV0" }, { "43Maximum Workers", "3" } };
        const QList<SiteSettingRow> rows = DefaultSiteRows(defaults);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].label, kHostLabel);
        QCOMPARE(rows[0].tag, QStringLiteral("80"));
        QCOMPARE(rows[2].text, kPasswordMask);
        QCOMPARE(rows[3].tag, QStringLiteral("43"));
        QCOMPARE(rows[3].label, QStringLiteral("Maximum Workers"));
        for (const SiteSettingRow& row : rows)
            QCOMPARE(row.image, kImageDefaultValue);
    }

    void rowsOfASiteOverTheDefaults()
    {
        const RegValueList defaults { { "", "ftp.default.org" }, { "1USER", "anonymous" },
            { "2PASS", "dp1:ZGVmYXVsdA" }, { "43Maximum Workers", "3" }, { "NoSlot", "x" },
            { "44PASV Mode", "1" } };
        const RegValueList site { { "43Maximum Workers", "2" }, { "99Extra", "x" },
            { "2PASS", "dp1:c2l0ZQ" } };
        QString host;
        const QList<SiteSettingRow> rows = SiteRows(defaults, site, &host);
        // The default host stands in when the site has none; no row for a
        // name without a slot or for a site value without a default.
        QCOMPARE(host, QStringLiteral("ftp.default.org"));
        QStringList texts;
        QList<int> images;
        for (const SiteSettingRow& row : rows) {
            texts << row.text;
            images << row.image;
        }
        QCOMPARE(texts, (QStringList { "ftp.default.org", "anonymous", kPasswordMask, "2", "1" }));
        QCOMPARE(images,
            (QList<int> { kImageHostRow, kImageDefaultValue, kImageSiteValue, kImageSiteValue,
                kImageDefaultValue }));

        QString ownHost;
        SiteRows(defaults, { { "", "ftp.site.org" } }, &ownHost);
        QCOMPARE(ownHost, QStringLiteral("ftp.site.org"));
    }
};

QTEST_GUILESS_MAIN(tst_BookmarkRules)
#include "tst_bookmarkrules.moc"
