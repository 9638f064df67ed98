// Tools > Filename Functions on a real temp folder shown in a shell list.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "commands/FilenameFunctions.h"
#include "platform/shell/PTxShList.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Builds a new QDir on each call, so the listing is read from disk after the renames. Hidden is
// needed for names such as .profile to appear, and the name sort lets callers compare against a
// fixed order.
QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// Qt Test runs each private slot as a test. The slots share only m_env and m_prompts; each one
// builds its own list and FilenameFunctions, so no test relies on another's files.
class tst_filenamefunctions : public QObject {
    Q_OBJECT

    TestEnvironment m_env;
    // Borrowed: ownership goes to Prompts::set, so read it only for the recorder that the latest
    // answer() installed.
    RecordingPrompts* m_prompts = nullptr;

    // Call this before the click it serves. Each call installs a fresh recorder, so the asked list
    // counts only the prompts since then.
    void answer(std::initializer_list<QMessageBox::StandardButton> buttons)
    {
        auto p = std::make_unique<RecordingPrompts>();
        // Taken before the move, which leaves p null.
        m_prompts = p.get();
        m_prompts->buttonAnswers = buttons;
        Prompts::set(std::move(p));
    }

private slots:
    void cleanupTestCase() { Prompts::set(nullptr); }

    void capitalizesFilesAndFolders()
    {
        QTemporaryDir dir;
        // Each file holds its own original name as content, so a renamed file can still be traced
        // to its source.
        for (const char* name :
            { "my file-name (part one)[old]&more.txt", "ALL CAPS.TXT", ".profile" })
            QVERIFY(writeFile(dir.filePath(QString::fromUtf8(name)), name));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("old photos.2020")));
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(dir.path()));
        answer({ QMessageBox::Yes });
        FilenameFunctions functions;
        functions.mnuToolsFilenameFunctionsi_Click(0, &list, nullptr);
        QCOMPARE(Names(dir.path()),
            (QStringList { ".profile", "ALL CAPS.TXT", "My File-Name (Part One)[Old]&More.txt",
                "Old Photos.2020" }));
        // One confirmation covers all four entries, including the two whose names stay the same.
        QCOMPARE(m_prompts->asked.size(), 1);
        QCOMPARE(m_prompts->asked.at(0).text,
            QStringLiteral("Are you sure you want to modify the file names in %1/?")
                .arg(dir.path()));
        // The list shows the new names.
        QVERIFY(!list.ItemByPath(dir.filePath(QStringLiteral("Old Photos.2020"))).isNull());
        QCOMPARE(readFile(dir.filePath(QStringLiteral("My File-Name (Part One)[Old]&More.txt"))),
            QByteArray("my file-name (part one)[old]&more.txt"));
    }

    void noAnswerChangesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a b.txt")), "x"));
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(dir.path()));
        answer({ QMessageBox::No });
        FilenameFunctions functions;
        functions.mnuToolsFilenameFunctionsi_Click(5, &list, nullptr);
        QCOMPARE(Names(dir.path()), QStringList { "a b.txt" });
        // The next run asks again.
        answer({ QMessageBox::Yes });
        // Same object as the refused run: the No must not be remembered. Function 5 drops the
        // space, giving ab.txt.
        functions.mnuToolsFilenameFunctionsi_Click(5, &list, nullptr);
        QCOMPARE(Names(dir.path()), QStringList { "ab.txt" });
        QCOMPARE(m_prompts->asked.size(), 1);
    }

    void mostOfTheAboveAsksOnce()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("my__old-file_name.txt")), "x"));
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(dir.path()));
        answer({ QMessageBox::Yes });
        FilenameFunctions functions;
        functions.mnuToolsFilenameFunctionsi_Click(6, &list, nullptr);
        // The double underscore ends up as one space, the hyphen gains a space on each side and
        // every word is capitalized, all under a single confirmation.
        QCOMPARE(Names(dir.path()), QStringList { "My Old - File Name.txt" });
        QCOMPARE(m_prompts->asked.size(), 1);
    }

    // An existing name is never replaced: OK goes on, Cancel ends the pass.
    void existingTargetLeftIntact_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("onFailure");
        QTest::addColumn<int>("failures");
        // Two lower-case names collide with existing capitalized ones, so going on reports both,
        // while Cancel stops after the first.
        QTest::newRow("OK goes on") << QMessageBox::Ok << 2;
        QTest::newRow("Cancel ends the pass") << QMessageBox::Cancel << 1;
    }
    void existingTargetLeftIntact()
    {
        QFETCH(QMessageBox::StandardButton, onFailure);
        QFETCH(int, failures);
        QTemporaryDir dir;
        // Pairs differing only in case need a case-sensitive file system; elsewhere the second
        // write would overwrite the first.
        const QList<std::pair<const char*, const char*>> files { { "notes.txt", "lower" },
            { "Notes.txt", "upper" }, { "plan.odt", "plan" }, { "Plan.odt", "Plan" } };
        for (const auto& [name, bytes] : files)
            QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), bytes));
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(dir.path()));
        // Yes confirms the run and the other two answer the failure messages; the Cancel row uses
        // just one of them.
        answer({ QMessageBox::Yes, onFailure, onFailure });
        FilenameFunctions functions;
        functions.mnuToolsFilenameFunctionsi_Click(0, &list, nullptr);
        // The confirmation comes first, so the rows expect 3 and 2 prompts, and index 1 is the
        // first failure.
        QCOMPARE(m_prompts->asked.size(), 1 + failures);
        QVERIFY(m_prompts->asked.at(1).text.endsWith(QLatin1String(" already exists.")));
        // Comparing contents as well as names exposes an overwrite: Notes.txt must still read
        // "upper", not "lower".
        for (const auto& [name, bytes] : files)
            QCOMPARE(readFile(dir.filePath(QString::fromLatin1(name))), QByteArray(bytes));
    }

    void refusedAtTheRoot()
    {
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(QStringLiteral("/")));
        answer({ QMessageBox::Yes });
        FilenameFunctions functions;
        functions.mnuToolsFilenameFunctionsi_Click(1, &list, nullptr);
        // A single prompt, the refusal itself, shows that no confirmation was asked.
        QCOMPARE(m_prompts->asked.size(), 1);
        QCOMPARE(m_prompts->asked.at(0).text, QStringLiteral("Action is not allowed in ROOT"));
        // An empty path counts as a root too.
        QVERIFY(IsVolumeRoot(QString()));
        QVERIFY(!IsVolumeRoot(m_env.path()));
    }

    void nameThatIsNoTextIsLeft()
    {
        QTemporaryDir dir;
        // The byte 0xff never occurs in valid UTF-8. The space after it also ends the hex escape;
        // a letter from a to f there would be read as part of it.
        const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff name.txt";
        // Plain POSIX calls take the raw bytes, with no QString conversion that could alter the
        // name.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(dir.path()));
        answer({ QMessageBox::Yes });
        FilenameFunctions functions;
        functions.mnuToolsFilenameFunctionsi_Click(5, &list, nullptr);
        // Function 5 would otherwise remove the space, so finding the exact original bytes proves
        // the entry was skipped.
        QVERIFY(::access(raw.constData(), F_OK) == 0);
    }
};

QTEST_MAIN(tst_filenamefunctions)
#include "tst_filenamefunctions.moc"
