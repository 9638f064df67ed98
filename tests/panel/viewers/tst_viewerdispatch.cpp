// Which viewer a file goes to, by its extension and the three lists.
#include <QtTest>

#include "panel/viewers/ViewerDispatch.h"

// Table-driven checks of ChooseViewer, which turns a path, two comma-separated extension lists and
// an as-text flag into a viewer kind and an extension. Qt Test runs route() once per row built by
// route_data(), pairing them by the _data suffix. A separate slot pins the default archive list,
// since the rows pass their own. The metatype declaration lets ViewerKind travel through the
// QVariant-based table.
Q_DECLARE_METATYPE(ViewerKind)

class tst_ViewerDispatch : public QObject {
    Q_OBJECT
private slots:
    void route_data();
    void route();
    void defaultArchiveListNamesEveryFormat();
};

void tst_ViewerDispatch::route_data()
{
    // Rows must stream their values in this column order and with these types; plain string
    // literals are stored as QString.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<ViewerKind>("kind");
    QTest::addColumn<QString>("extension");

    const QString htm = QStringLiteral("htm");
    const QString zips = QStringLiteral("zip,z,arj,ace,rar");
    QTest::newRow("no extension: text")
        << "/d/readme" << htm << zips << false << ViewerKind::Text << "";
    QTest::newRow("dot in a folder name only")
        << "/d/v1.2/readme" << htm << zips << false << ViewerKind::Text << "";
    QTest::newRow("dot-file is a name like any other")
        << "/d/.profile" << htm << zips << false << ViewerKind::Picture << "profile";
    // Same empty extension as "/d/readme", yet a different kind: the presence of a dot in the file
    // name decides, not the extension's text.
    QTest::newRow("trailing dot: empty extension")
        << "/d/notes." << htm << zips << false << ViewerKind::Picture << "";
    QTest::newRow(".HTM lowered to the web viewer")
        << "/d/page.HTM" << htm << zips << false << ViewerKind::Web << "htm";
    QTest::newRow(".html not in the default list")
        << "/d/page.html" << htm << zips << false << ViewerKind::Picture << "html";
    // The second entry is " html" with its leading blank, so "html" does not equal it and the file
    // falls through to Picture.
    QTest::newRow("blank after the comma is part of the entry")
        << "/d/page.html"
        << "htm, html" << zips << false << ViewerKind::Picture << "html";
    QTest::newRow("blank list entry still matches htm")
        << "/d/page.htm"
        << "htm, html" << zips << false << ViewerKind::Web << "htm";
    // Only the path's extension is lowered, so an upper-case list entry cannot match.
    QTest::newRow("list compared case-sensitively")
        << "/d/page.htm"
        << "HTM" << zips << false << ViewerKind::Picture << "htm";
    // Both lists hold "scr", so a list lookup made first would give Web or Archive.
    QTest::newRow("scr before every list") << "/d/x.scr"
                                           << "scr"
                                           << "scr" << false << ViewerKind::ScreenSaver << "scr";
    QTest::newRow("browser list before the archive list")
        << "/d/a.zip"
        << "zip" << zips << false << ViewerKind::Web << "zip";
    QTest::newRow("zip") << "/d/a.zip" << htm << zips << false << ViewerKind::Archive << "zip";
    QTest::newRow("z") << "/d/a.Z" << htm << zips << false << ViewerKind::Archive << "z";
    QTest::newRow("movie") << "/d/m.avi" << htm << zips << false << ViewerKind::Movie << "avi";
    QTest::newRow("rtf") << "/d/letter.rtf" << htm << zips << false << ViewerKind::RichText
                         << "rtf";
    // The flag overrides the kind only; the extension is still reported.
    QTest::newRow("html as text: a picture is text")
        << "/d/photo.jpg" << htm << zips << true << ViewerKind::Text << "jpg";
    QTest::newRow("clean view once: an archive is text")
        << "/d/a.zip" << htm << zips << true << ViewerKind::Text << "zip";
}

void tst_ViewerDispatch::route()
{
    QFETCH(QString, path);
    QFETCH(QString, browser);
    QFETCH(QString, archive);
    QFETCH(bool, asText);
    ViewerLists lists;
    lists.browser = browser;
    lists.archive = archive;
    const ViewerRoute r = ChooseViewer(path, lists, asText);
    // A mismatch here leaves the slot at once, so the extension is compared only when the kind is
    // right.
    QTEST(r.kind, "kind");
    QTEST(r.extension, "extension");
}

void tst_ViewerDispatch::defaultArchiveListNamesEveryFormat()
{
    QCOMPARE(ViewerLists().archive, QStringLiteral("zip,z,arj,ace,rar"));
}

QTEST_GUILESS_MAIN(tst_ViewerDispatch)
#include "tst_viewerdispatch.moc"
