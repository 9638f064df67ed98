// The name rules of the commands: Filename Functions, New File, and the
// placeholders of the user tools.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "commands/FilenameRules.h"
#include "commands/NewFileRule.h"
#include "commands/ToolPlaceholders.h"
#include "tests/support/TestFiles.h"

#include <sys/stat.h>
#include <unistd.h>

// Lets QVariant hold a FilenameRule, since QTest columns and QFETCH carry their values that way.
Q_DECLARE_METATYPE(FilenameRule)

class tst_commandrules : public QObject {
    Q_OBJECT

private slots:
    // Each row applies a single rule to a single name. For a file the rule works on the part
    // before the last dot and the extension stays as it is; a folder's name is treated as a whole.
    void renameRule_data()
    {
        QTest::addColumn<FilenameRule>("rule");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QString>("expected");
        using R = FilenameRule;
        // The literals are read as UTF-8, so the accented row reaches the rule with its letters
        // intact.
        auto row = [](const char* tag, R rule, const char* name, bool folder, const char* want) {
            QTest::newRow(tag) << rule << QString::fromUtf8(name) << folder
                               << QString::fromUtf8(want);
        };
        // The letters after a blank, a dash, an opening parenthesis, an opening bracket and an
        // ampersand all rise, while the one after the dot stays small.
        row("capitalize after the eight marks", R::Capitalize,
            "my file-name (part one)[old]&more.txt", false,
            "My File-Name (Part One)[Old]&More.txt");
        row("capitalize never lowers", R::Capitalize, "ALL CAPS.TXT", false, "ALL CAPS.TXT");
        row("capitalize leaves the extension", R::Capitalize, "notes.txt", false, "Notes.txt");
        row("capitalize after underscore", R::Capitalize, "a_b.c", false, "A_B.c");
        // The last dot splits this into a.b and .c. The b stays small because a dot inside the
        // base starts no new word.
        row("capitalize not after a dot", R::Capitalize, "a.b.c", false, "A.b.c");
        row("capitalize beyond latin", R::Capitalize, "élan vital", false, "Élan Vital");
        row("capitalize dot file unchanged", R::Capitalize, ".profile", false, ".profile");
        row("lowercase keeps the extension", R::Lowercase, "Report.TXT", false, "report.TXT");
        row("underscores", R::UnderscoreToSpace, "a_b__c_d.txt", false, "a b  c d.txt");
        row("dash spaced", R::SpaceAroundDash, "a-b", false, "a - b");
        row("dash already spaced", R::SpaceAroundDash, "a - b", false, "a - b");
        row("ampersand spaced", R::SpaceAroundDash, "rock&roll.mp3", false, "rock & roll.mp3");
        row("five blanks", R::CollapseSpaces, "a     b", false, "a b");
        row("nine blanks", R::CollapseSpaces, "a         b.txt", false, "a b.txt");
        row("remove spaces", R::RemoveSpaces, "a b c.txt", false, "abc.txt");
        // Lowercase itself does not touch blanks, so the trimmed result shows that trimming
        // follows every rule. Only the ends of the base are trimmed.
        row("blanks trimmed whatever the rule", R::Lowercase, " x .txt", false, "x.txt");
        // The rule first turns _x_ into x with a blank on each side, and the trim then leaves x.
        // Trimming before the rule would miss these blanks.
        row("blanks trimmed, no extension", R::UnderscoreToSpace, "_x_", false, "x");
        // Both blanks go, also the one behind the dot, because a folder has no extension to spare.
        row("folder is all base", R::RemoveSpaces, "a b.c d", true, "ab.cd");
        row("folder lowercase", R::Lowercase, "Old.DIR", true, "old.dir");
        // Removing the blanks would leave nothing before .txt, so the name comes back unchanged,
        // blanks included.
        row("no name of blanks", R::RemoveSpaces, "   .txt", false, "   .txt");
        // The underscores become two blanks, which trim to nothing; the original name is returned
        // instead of an empty one.
        row("no empty folder name", R::UnderscoreToSpace, "__", true, "__");
    }
    void renameRule()
    {
        QFETCH(FilenameRule, rule);
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        QFETCH(QString, expected);
        QCOMPARE(RenamedFileName(rule, name, isFolder), expected);
    }

    void mostOfTheAboveOrder()
    {
        // Underscores first, then blanks collapsed, dashes spaced, words capitalised.
        QString name = QStringLiteral("my__old-file_name.txt");
        // Each result feeds the next rule: my__old-file_name.txt gets a double blank after my,
        // which is then collapsed, the dash becomes " - ", and last the words rise. Collapsing
        // before the underscores are replaced would leave the double blank in.
        for (const FilenameRule rule : kMostOfTheAbove)
            name = RenamedFileName(rule, name, false);
        QCOMPARE(name, QStringLiteral("My Old - File Name.txt"));
    }

    // The clipboard text serves as a file name only if its last path part is usable; otherwise the
    // default New File.txt is expected.
    void newFileName_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no text") << QString() << "New File.txt";
        QTest::newRow("a name") << "report.doc"
                                << "report.doc";
        QTest::newRow("no dot gets .txt") << "notes"
                                          << "notes.txt";
        // The whole text has 27 characters, more than the 20 allowed, so the limit must be
        // measured after the folders are cut off.
        QTest::newRow("part after the last slash") << "/home/me/letters/report.doc"
                                                   << "report.doc";
        QTest::newRow("part after the last backslash") << "C:\\docs\\plan.odt"
                                                       << "plan.odt";
        // Sixteen letters and .txt make exactly 20, the longest name accepted; the next row has
        // one letter more and falls back to the default.
        QTest::newRow("20 characters") << "abcdefghijklmnop.txt"
                                       << "abcdefghijklmnop.txt";
        QTest::newRow("21 characters") << "abcdefghijklmnopq.txt"
                                       << "New File.txt";
        QTest::newRow("not allowed in names") << "what?.txt"
                                              << "New File.txt";
        QTest::newRow("line break") << "two\nlines"
                                    << "New File.txt";
        // Nothing follows the last slash, and an empty part gives the default name.
        QTest::newRow("trailing slash") << "/tmp/"
                                        << "New File.txt";
        // This text has a dot, so the rule that adds .txt would not rescue it, and as a name it
        // means the parent folder.
        QTest::newRow("dot dot") << ".."
                                 << "New File.txt";
    }
    void newFileName()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, expected);
        QCOMPARE(NewFileName(clipboard), expected);
    }

    // Entries of the existing column are created in a temporary folder first; one that ends in a
    // slash becomes a folder.
    void newFileCandidate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "report.doc" << QStringList() << "report.doc";
        QTest::newRow("taken") << "report.doc" << QStringList { "report.doc" } << "report (2).doc";
        // Numbering starts at 2 and moves up past each taken name, so 2 is skipped here and 3 is
        // the answer.
        QTest::newRow("two taken")
            << "New File.txt" << QStringList { "New File.txt", "New File (2).txt" }
            << "New File (3).txt";
        QTest::newRow("a folder counts")
            << "notes.txt" << QStringList { "notes.txt/" } << "notes (2).txt";
        // The number goes before the last dot only, which gives a.tar (2).gz and not a (2).tar.gz.
        QTest::newRow("last dot splits")
            << "a.tar.gz" << QStringList { "a.tar.gz" } << "a.tar (2).gz";
        // The plain name and the numbers 2 to 101 are all taken. The search still answers with
        // 101, so a returned candidate is no proof that the name is free; the exclusive creation
        // has to settle that.
        QStringList all { "x.txt" };
        for (int n = 2; n <= 101; ++n)
            all << QStringLiteral("x (%1).txt").arg(n);
        QTest::newRow("101 without a test") << "x.txt" << all << "x (101).txt";
    }
    void newFileCandidate()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& e : existing) {
            if (e.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(dir.path()).mkdir(e.chopped(1)));
            else
                QVERIFY(writeFile(dir.filePath(e), "x"));
        }
        // PathIsTaken is handed in as the test for a taken name, so the search runs against the
        // real folder.
        QCOMPARE(NewFileCandidate(dir.path(), name, PathIsTaken), dir.filePath(expected));
    }

    void createFileNeverTouchesWhatExists()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("kept.txt"));
        QVERIFY(writeFile(existing, "contents"));
        // Creation must fail on a taken name and leave the contents alone; an open that truncates
        // would empty the file.
        QVERIFY(!CreateFileExclusive(existing));
        QCOMPARE(readFile(existing), QByteArray("contents"));
        // A link pointing elsewhere is not followed.
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString link = dir.filePath(QStringLiteral("link.txt"));
        // The target does not exist, so the link dangles. QFile::exists follows links and would
        // call this name free, whereas PathIsTaken must report it as taken.
        QVERIFY(QFile::link(target, link));
        QVERIFY(PathIsTaken(link));
        QVERIFY(!CreateFileExclusive(link));
        // A creation that followed the link would have made the target file.
        QVERIFY(!QFile::exists(target));

        const QString fresh = dir.filePath(QStringLiteral("fresh.txt"));
        QVERIFY(CreateFileExclusive(fresh));
        QCOMPARE(QFileInfo(fresh).size(), 0);
    }

    void placeholders_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("expected");
        // Blanks, a semicolon and a tilde would be split or interpreted by a shell; here the value
        // has to come through as one list element, unchanged.
        const QString odd = QStringLiteral("/data/my folder; rm -rf ~");
        QTest::newRow("none") << QStringList { "-v", "file" } << "/f"
                              << QStringList { "-v", "file" };
        QTest::newRow("left and right")
            << QStringList { "%L", "%R" } << "" << QStringList { odd, "/right" };
        QTest::newRow("active then other")
            << QStringList { "%P", "%p" } << "" << QStringList { "/right", odd };
        QTest::newRow("inside an argument") << QStringList { "--dir=%P/sub", "-x%F" } << "/c/f.txt"
                                            << QStringList { "--dir=/right/sub", "-x/c/f.txt" };
        // With no current item an argument that was only %F disappears, while a%Fb keeps its
        // remaining text ab.
        QTest::newRow("no current item")
            << QStringList { "a%Fb", "%F", "z" } << "" << QStringList { "ab", "z" };
        // Small f, l and r are not placeholders, although p is one in both cases, and a lone
        // percent sign at the end stays.
        QTest::newRow("case matters")
            << QStringList { "%f", "%l%r", "100%" } << "/c" << QStringList { "%f", "%l%r", "100%" };
        // A path that itself contains %R must not be expanded a second time.
        QTest::newRow("inserted text not read again")
            << QStringList { "%F" } << "/x/%R" << QStringList { "/x/%R" };
        // An argument that was empty from the start stays, unlike one emptied by %F.
        QTest::newRow("empty argument kept") << QStringList { "" } << "" << QStringList { "" };
    }
    void placeholders()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, current);
        QFETCH(QStringList, expected);
        // The active panel is on the right.
        const ToolPlaceholders values { QStringLiteral("/data/my folder; rm -rf ~"),
            QStringLiteral("/right"), QStringLiteral("/right"),
            QStringLiteral("/data/my folder; rm -rf ~"), current };
        // The values stand in the order left, right, active, other, current, so %P gives the right
        // folder and %p the left one.
        QCOMPARE(ExpandPlaceholders(arguments, values), expected);
    }
};

// No widgets are used, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(tst_commandrules)
#include "tst_commandrules.moc"
