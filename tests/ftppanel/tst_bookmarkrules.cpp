// The pure rules behind the bookmark tree and the settings list: what a new
// site takes from an address on the clipboard, what an edit of each slot
// stores, and the rows a site shows over the default site.
#include "ftppanel/FtpClipboardAddress.h"
#include "ftppanel/SiteSettingRules.h"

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

    void storedSettingText_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("workers above 6") << 43 << "9"
                                         << "6";
        QTest::newRow("workers in range") << 43 << "2"
                                          << "2";
        QTest::newRow("workers negative") << 43 << "-7"
                                          << "6";
        QTest::newRow("workers empty") << 43 << ""
                                       << "0";
        QTest::newRow("port negative fraction") << 81 << "-4.7"
                                                << "4";
        QTest::newRow("port not a number") << 81 << "abc"
                                           << "0";
        QTest::newRow("port with blanks between digits") << 81 << " 2 1"
                                                         << "21";
        QTest::newRow("port huge") << 81 << "99999999999999999999"
                                   << "2147483647";
        QTest::newRow("retries fraction") << 41 << "3.9"
                                          << "3";
        QTest::newRow("timeout with trailing text") << 46 << "60s"
                                                    << "60";
        QTest::newRow("pasv yes") << 44 << "yes"
                                  << "0";
        QTest::newRow("pasv 5") << 44 << "5"
                                << "1";
        QTest::newRow("reconnect -1") << 94 << "-1"
                                      << "1";
        QTest::newRow("reconnect 0.0") << 94 << "0.0"
                                       << "0";
        QTest::newRow("host unchanged") << 80 << " Host "
                                        << " Host ";
        QTest::newRow("keep-alive unchanged") << 47 << ""
                                              << "";
        QTest::newRow("resume mode unchanged") << 15 << "2.5"
                                               << "2.5";
    }

    void storedSettingText()
    {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QTEST(StoredSettingText(slot, typed), "stored");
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
