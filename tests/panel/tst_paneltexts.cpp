// Small rules of the panel: menu captions, selection after a delete, start folder.
#include <QtTest>

#include "panel/PanelTexts.h"

// Runs the panel's text and selection rules through tables of inputs and expected results, without
// building a panel. The start folder rules take their questions about the file system as
// functions: the table test answers them from a fixed list, while the last test uses the default
// ones on a real temporary folder and file.
class tst_PanelTexts : public QObject {
    Q_OBJECT
private slots:
    void lastFolderCaption_data();
    void lastFolderCaption();
    void selectionAfterDelete_data();
    void selectionAfterDelete();
    void startFolder_data();
    void startFolder();
    void startFolderTakesOnlyAFolderFromTheClipboard();
};

void tst_PanelTexts::lastFolderCaption_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty") << ""
                           << "My Computer";
    // Twenty characters is the longest path shown whole. One more, and the caption is ".."
    // followed by the last 20 characters, so the cut path loses its leading slash.
    QTest::newRow("20 characters") << "/home/abcdefghijklmn"
                                   << "/home/abcdefghijklmn";
    QTest::newRow("21 characters") << "/home/abcdefghijklmno"
                                   << "..home/abcdefghijklmno";
}

void tst_PanelTexts::lastFolderCaption()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    QCOMPARE(LastFolderCaption(path), caption);
}

void tst_PanelTexts::selectionAfterDelete_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("select");
    QTest::newRow("first of three: the one below") << 3 << 0 << 1;
    // The result counts rows as they were before the delete: of rows 0 to 2, removing 1 selects 2,
    // a row number that no longer exists once the item is gone.
    QTest::newRow("middle: the one below") << 3 << 1 << 2;
    QTest::newRow("last: the one above") << 3 << 2 << 1;
    // With nothing left to select the result is -1, which callers must not use as a row.
    QTest::newRow("only item: none") << 1 << 0 << -1;
}

void tst_PanelTexts::selectionAfterDelete()
{
    QFETCH(int, count);
    QFETCH(int, removed);
    QFETCH(int, select);
    QCOMPARE(SelectionAfterDelete(count, removed), select);
}

void tst_PanelTexts::startFolder_data()
{
    QTest::addColumn<int>("panelCount");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("start");
    QTest::newRow("remembered") << 1 << ""
                                << "/data/a"
                                << "/data/a";
    QTest::newRow("clipboard path, only panel") << 1 << "/data/b"
                                                << "/data/a"
                                                << "/data/b";
    // The clipboard counts for the only panel. With two panels open the same text is passed over,
    // although /data/b exists.
    QTest::newRow("clipboard path, second panel") << 2 << "/data/b"
                                                  << "/data/a"
                                                  << "/data/a";
    QTest::newRow("clipboard path missing") << 1 << "/data/none"
                                            << "/data/a"
                                            << "/data/a";
    QTest::newRow("clipboard relative text") << 1 << "data/b"
                                             << "/data/a"
                                             << "/data/a";
    QTest::newRow("clipboard one character") << 1 << "/"
                                             << "/data/a"
                                             << "/data/a";
    // A remembered folder on such a volume is not replaced by another one; the start folder is
    // then empty.
    QTest::newRow("remembered on network volume") << 1 << ""
                                                  << "/net/share"
                                                  << "";
    // The volume is judged after the choice between clipboard and remembered folder: /media/stick
    // wins first and is then turned down, and "Desktop" does not step in for it.
    QTest::newRow("clipboard on removable volume") << 1 << "/media/stick"
                                                   << "Desktop"
                                                   << "";
    // "Desktop" is not in the list of existing folders, so this row also shows that the remembered
    // text is returned without asking isFolder to confirm it.
    QTest::newRow("desktop") << 1 << ""
                             << "Desktop"
                             << "Desktop";
}

void tst_PanelTexts::startFolder()
{
    QFETCH(int, panelCount);
    QFETCH(QString, clipboard);
    QFETCH(QString, remembered);
    QFETCH(QString, start);
    StartFolderRules rules;
    // The network and removable folders are listed as existing, so their rows fail because of the
    // volume and not because the folder is missing. The function below refers to this list, which
    // therefore has to live until the call is made.
    const QStringList existing = { "/data/a", "/data/b", "/net/share", "/media/stick" };
    rules.isFolder = [&](const QString& p) { return existing.contains(p); };
    rules.isRemovableOrNetwork
        = [](const QString& p) { return p.startsWith("/net/") || p.startsWith("/media/"); };
    QCOMPARE(ChooseStartFolder(panelCount, clipboard, remembered, rules), start);
}

void tst_PanelTexts::startFolderTakesOnlyAFolderFromTheClipboard()
{
    // A copied file leaves its path as the clipboard's text: that is no folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("copied.txt"));
    QFile f(file);
    // The file has to exist, or its path would be refused merely as missing.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const StartFolderRules rules = DefaultStartFolderRules();
    QCOMPARE(
        ChooseStartFolder(1, file, QStringLiteral("Desktop"), rules), QStringLiteral("Desktop"));
    // The counterpart to the check above: under the same rules the folder around the file is
    // accepted, so it is being a file that made the difference.
    QCOMPARE(ChooseStartFolder(1, dir.path(), QStringLiteral("Desktop"), rules), dir.path());
}

// No application object is created, as these rules work on strings and the file system alone.
QTEST_APPLESS_MAIN(tst_PanelTexts)
#include "tst_paneltexts.moc"
