// The menu commands with logic of their own, on real shell lists over temp
// folders.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/DesktopApplications.h"
#include "commands/OpenWithDialog.h"
#include "commands/mMenuCommands.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/shell/PTxShLink.h"
#include "platform/shell/PTxShList.h"
#include "tests/support/ChildProbe.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

// Runs the menu click handlers and the desktop entry helpers on real files and checks what they
// return, create, start or ask. A slot ending in _data fills the rows its partner fetches by
// column name. Two handler tests pass lambdas as shell starters, so launches are recorded instead
// of made, and tests that look at prompts first call installPrompts for a fresh recorder. Tests
// that change the process's PATH, TERMINAL or working folder put the old value back before they
// end, because later slots run in the same process.
class tst_menucommands : public QObject {
    Q_OBJECT

    TestEnvironment m_env;

    // Hands ownership to Prompts and keeps a plain pointer so the test can read what was asked.
    // That pointer is good until the next Prompts::set, so take a new one per test and don't keep
    // it across calls.
    RecordingPrompts* installPrompts()
    {
        auto p = std::make_unique<RecordingPrompts>();
        RecordingPrompts* raw = p.get();
        Prompts::set(std::move(p));
        return raw;
    }

private slots:
    // Runs once after the last test, so the recorder is no longer installed when the program shuts
    // down.
    void cleanupTestCase() { Prompts::set(nullptr); }

    // A taken name gets its number before the extension: report.doc becomes report (2).doc. A text
    // without an extension gets .txt. A text that can't serve as a name falls back to New
    // File.txt, and the fallback is numbered in the same way when it is taken.
    void newFile_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("created");
        QTest::newRow("report.doc taken") << QStringList { "report.doc" } << "report.doc"
                                          << "report (2).doc";
        QTest::newRow("notes") << QStringList() << "notes"
                               << "notes.txt";
        QTest::newRow("too long") << QStringList() << "/x/a-name-of-21-chars.txt"
                                  << "New File.txt";
        QTest::newRow("not a name, first taken") << QStringList { "New File.txt" } << "a:b"
                                                 << "New File (2).txt";
    }
    void newFile()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, clipboard);
        QFETCH(QString, created);
        QTemporaryDir dir;
        for (const QString& name : existing)
            QVERIFY(writeFile(dir.filePath(name), "kept"));
        PTxShList list;
        // The folder is set with a trailing slash, yet the path returned below must have a single
        // slash between folder and name.
        QVERIFY(list.Folder()->setPathName(dir.path() + QLatin1Char('/')));
        bool marked = false;
        QCOMPARE(mnuFileNewFile_Click(&list, clipboard, &marked), dir.filePath(created));
        QVERIFY(marked);
        QCOMPARE(QFileInfo(dir.filePath(created)).size(), 0);
        // The files that were there first must still hold their bytes, which shows that a taken
        // name was stepped around and not overwritten.
        for (const QString& name : existing)
            QCOMPARE(readFile(dir.filePath(name)), QByteArray("kept"));
    }

    // A folder whose name is no UTF-8, beside the U+FFFD twin Qt would reach:
    // both new items land in the folder shown, the twin stays empty.
    void newItemsInAFolderWithATwin()
    {
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path());
        // Qt cannot remove names that are no UTF-8; the bytes can.
        const struct RemoveByBytes {
            QByteArray path;
            // Declared after dir, this guard is destroyed before it and so empties the tree before
            // QTemporaryDir does its own cleanup. Being a destructor, it also runs when a failed
            // check returns early.
            ~RemoveByBytes() { std::filesystem::remove_all(path.toStdString()); }
        } remove { base };
        // The byte 0xff can't occur in valid UTF-8, and ef bf bd is the encoding of U+FFFD, the
        // character a lossy decode puts in its place. A path that went through such a decode and
        // back would therefore name the second folder.
        QCOMPARE(::mkdir((base + "/\xff").constData(), 0755), 0);
        QCOMPARE(::mkdir((base + "/\xef\xbf\xbd").constData(), 0755), 0);
        // DecodeFileName has to keep the odd byte recoverable, since the check on file below
        // encodes the returned path again and expects 0xff in it.
        const QString shown = DecodeFileName(base + "/\xff");
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(shown));
        bool marked = false;
        const QString file = mnuFileNewFile_Click(&list, QStringLiteral("x"), &marked);
        QCOMPARE(EncodeFileName(file), base + "/\xff/x.txt");
        mnuFileNewFolder_Click(&list, &marked);
        struct stat st;
        // lstat takes the raw bytes, so these checks reach the folder that was meant without
        // passing through Qt's name conversion.
        QCOMPARE(::lstat((base + "/\xff/x.txt").constData(), &st), 0);
        QCOMPARE(::lstat((base + "/\xff/New Folder").constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QVERIFY(QDir(QFile::decodeName(base + "/\xef\xbf\xbd")).isEmpty());
    }

    // With no folder path there is nowhere to create anything: the file handler returns an empty
    // string and neither handler sets marked. A null list also gives an empty string, so callers
    // can take an empty result as "nothing made".
    void newItemsNeedAFolderPath()
    {
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(QString())); // the computer's top folder
        QVERIFY(list.Folder()->PathName().isEmpty());
        bool marked = false;
        QCOMPARE(mnuFileNewFile_Click(&list, QStringLiteral("x"), &marked), QString());
        mnuFileNewFolder_Click(&list, &marked);
        QVERIFY(!marked);
        QCOMPARE(mnuFileNewFile_Click(nullptr, QString(), &marked), QString());
    }

    // Indexes from 4 up sort descending on the column four lower: 5 gives column 1 descending and
    // 7 gives column 3 descending. Below 4 the index is the column itself, ascending.
    void sortBy_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ascending");
        QTest::newRow("Name") << 0 << 0 << true;
        QTest::newRow("Date") << 3 << 3 << true;
        QTest::newRow("|emaN") << 4 << 0 << false;
        QTest::newRow("eziS") << 5 << 1 << false;
        QTest::newRow("etaD") << 7 << 3 << false;
    }
    void sortBy()
    {
        QFETCH(int, index);
        QFETCH(int, column);
        QFETCH(bool, ascending);
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(m_env.path()));
        // Starts from a column no row expects and from the opposite direction, so a click that
        // changed nothing, or only one of the two, fails.
        list.SortByColumn(2, !ascending);
        mnuPRMS_Click(&list, index);
        QCOMPARE(list.SortColumn(), column);
        QCOMPARE(list.SortAscending(), ascending);
    }

    // Each part between semicolons is wrapped in stars, so jpg;png becomes *jpg*;*png*. One star
    // anywhere means the user wrote a pattern, and the whole text stays as typed: the a in *.txt;a
    // is not wrapped. Empty text stays empty and doesn't turn into a pair of stars.
    void filterPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one part") << "mp3"
                                  << "*mp3*";
        QTest::newRow("parts") << "jpg;png"
                               << "*jpg*;*png*";
        QTest::newRow("has a star") << "*.txt;a"
                                    << "*.txt;a";
    }
    void filterPattern()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QCOMPARE(FileFilterPattern(text), pattern);
    }

    // With nothing selected the editor itself is opened through the first starter and the count is
    // 0. With files selected the second starter runs once per file and the count covers the
    // successful starts: three selected, c.txt fails, so 2. One failure doesn't stop the others,
    // and the unselected d.txt is not passed on.
    void editFile()
    {
        QTemporaryDir dir;
        for (const char* name : { "a.txt", "b.txt", "c.txt", "d.txt" })
            QVERIFY(writeFile(dir.filePath(QLatin1String(name)), "x"));
        PTxShList list;
        QVERIFY(list.Folder()->setPathName(dir.path()));
        QStringList started, opened;
        // Both starters answer with an error text, where empty means success. The handler shows
        // the text in a prompt, so the wording returned for c.txt is what the last check looks
        // for.
        const ShellStarters shell {
            [&](const QString& file, const QString&) {
                opened << file;
                return QString();
            },
            [&](const QString& editor, const QString& file) {
                started << editor + QLatin1Char(' ') + QFileInfo(file).fileName();
                return file.endsWith(QLatin1String("c.txt")) ? QStringLiteral("Editor not found")
                                                             : QString();
            },
        };
        RecordingPrompts* prompts = installPrompts();
        // Nothing selected: the editor alone.
        QCOMPARE(mnuEditEditFile_Click(&list, QStringLiteral("/bin/ed"), shell, nullptr), 0);
        QCOMPARE(opened, QStringList { "/bin/ed" });
        for (const char* name : { "a.txt", "b.txt", "c.txt" })
            list.ItemByPath(dir.filePath(QLatin1String(name))).setSelected(true);
        // Drops the editor's own launch from the first call, so the later isEmpty check speaks for
        // the second call alone.
        opened.clear();
        QCOMPARE(mnuEditEditFile_Click(&list, QStringLiteral("/bin/ed"), shell, nullptr), 2);
        QCOMPARE(started, (QStringList { "/bin/ed a.txt", "/bin/ed b.txt", "/bin/ed c.txt" }));
        QVERIFY(opened.isEmpty());
        QCOMPARE(prompts->asked.size(), 1);
        QCOMPARE(prompts->asked.at(0).title, QStringLiteral("Problem with the Editor"));
        QCOMPARE(prompts->asked.at(0).text, QStringLiteral("Editor not found"));
    }

    // Both states are needed: a handler that always cleared the flag would pass the first row, and
    // one that always set it would pass the second.
    void selectAllTextKeepsTheModifiedFlag_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("clean") << false;
        QTest::newRow("modified") << true;
    }
    void selectAllTextKeepsTheModifiedFlag()
    {
        QFETCH(bool, modified);
        QTextEdit viewer;
        viewer.setPlainText(QStringLiteral("some text"));
        // Set after the text, because setPlainText resets the flag.
        viewer.document()->setModified(modified);
        mnuViewerSelectAll_Click(&viewer, true, Qt::red);
        QCOMPARE(viewer.textCursor().selectedText(), QStringLiteral("some text"));
        QCOMPARE(viewer.document()->isModified(), modified);
        // The second argument false stands for a viewer that isn't showing; the click must then
        // leave the selection alone.
        QTextEdit hidden;
        hidden.setPlainText(QStringLiteral("x"));
        mnuViewerSelectAll_Click(&hidden, false, Qt::red);
        QVERIFY(!hidden.textCursor().hasSelection());
    }

    // Select All gives the passed colour to the characters that were selected before the click,
    // then selects the whole text without recolouring the rest. In "plain locked green" the red
    // word starts at 6 and the green one at 13, which is where the positions below come from.
    void selectAllTextColoursOnlyTheOldSelection()
    {
        QTextEdit viewer;
        viewer.setHtml(QStringLiteral("plain <span style=\"color:#ff0000\">locked</span> "
                                      "<span style=\"color:#008000\">green</span>"));
        const auto colourAt = [&](int pos) {
            // charFormat describes the character before the cursor, so the cursor is put one past
            // pos to read the character at pos.
            QTextCursor c(viewer.document());
            c.setPosition(pos + 1);
            return c.charFormat().foreground().color();
        };
        const QColor red = colourAt(6);
        const QColor green = colourAt(13);
        QTextCursor old(viewer.document());
        old.setPosition(0);
        old.setPosition(2, QTextCursor::KeepAnchor); // "pl"
        viewer.setTextCursor(old);
        mnuViewerSelectAll_Click(&viewer, true, Qt::blue);
        QCOMPARE(colourAt(0), QColor(Qt::blue));
        QCOMPARE(colourAt(1), QColor(Qt::blue));
        // Position 3 is in the same word as the old selection but outside it, so it catches
        // colouring that spreads past the selected range.
        QVERIFY(colourAt(3) != QColor(Qt::blue));
        QCOMPARE(colourAt(6), red);
        QCOMPARE(colourAt(13), green);
        // The two strings can be compared directly because the text is one paragraph; across
        // paragraphs selectedText has U+2029 where toPlainText has a newline.
        QCOMPARE(viewer.textCursor().selectedText(), viewer.toPlainText());

        // No selection before: no colour changes at all.
        viewer.setHtml(QStringLiteral("<span style=\"color:#ff0000\">locked</span>"));
        const QColor before = colourAt(0);
        // A new cursor has no selection, so there is no old range for the click to colour.
        QTextCursor none(viewer.document());
        viewer.setTextCursor(none);
        mnuViewerSelectAll_Click(&viewer, true, Qt::blue);
        QCOMPARE(colourAt(0), before);
    }

    // The same path is used twice, first without a file and then with one. The first click must
    // prompt and open nothing; the second must open the file and add no prompt, so the count stays
    // at 1.
    void helpFile()
    {
        RecordingPrompts* prompts = installPrompts();
        QStringList opened;
        const ShellStarters shell { [&](const QString& file, const QString&) {
                                       opened << file;
                                       return QString();
                                   },
            {} };
        const QString missing = m_env.path() + QStringLiteral("/Dizazadava.hlp");
        mnuHelpHelp_Click(missing, shell, nullptr);
        QCOMPARE(prompts->asked.size(), 1);
        QCOMPARE(prompts->asked.at(0).text, missing + QStringLiteral(" Not Found"));
        QVERIFY(writeFile(missing, "help"));
        mnuHelpHelp_Click(missing, shell, nullptr);
        QCOMPARE(opened, QStringList { missing });
        QCOMPARE(prompts->asked.size(), 1);
        mnuFileMapNetworkDrive_Click(nullptr);
        // Index 1, because the prompt about the missing help file is still first in the same
        // recorder.
        QVERIFY(prompts->asked.at(1).text.startsWith(
            QLatin1String("Map Network Drive is not available on this system")));
    }

    // Each row gives an Exec line and the program and arguments it must split into. %f and %F put
    // in the plain path, %U its URL.
    void execForOneFile_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("terminal"); // Terminal=true
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // The blank, the semicolon and the $( ) would each mean something to a shell. The name
        // must arrive as one untouched argument.
        const QString file = QStringLiteral("/tmp/my file; $(x).txt");
        const QString url = QString::fromLatin1(FileUrlOf(file));
        QTest::newRow("%f") << "viewer --new %f" << false << "viewer"
                            << QStringList { "--new", file };
        QTest::newRow("%U") << "\"/opt/My App/run\" %U" << false << "/opt/My App/run"
                            << QStringList { url };
        // %i turns into two arguments, --icon and the icon's name, while %c and %k are replaced in
        // place, the latter here inside a longer word.
        QTest::newRow("icon, name, entry")
            << "app %i %c --from=%k %F" << false << "app"
            << QStringList { "--icon", "ed-icon", "Ed", "--from=/apps/ed.desktop", file };
        // These codes vanish together with their words, leaving no empty arguments before the
        // file.
        QTest::newRow("old codes go")
            << "app %d %D %n %N %v %m %F" << false << "app" << QStringList { file };
        QTest::newRow("%% is a percent")
            << "app 100%% --x=%f" << false << "app" << QStringList { "100%", "--x=" + file };
        // The terminal becomes the program, and the entry's own program moves into the arguments
        // after -e.
        QTest::newRow("in the terminal")
            << "vim %F" << true << "/usr/bin/term" << QStringList { "-e", "vim", file };
    }
    void execForOneFile()
    {
        QFETCH(QString, exec);
        QFETCH(bool, terminal);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        DesktopApplication app;
        app.exec = exec;
        app.name = QStringLiteral("Ed");
        app.icon = QStringLiteral("ed-icon");
        app.path = QStringLiteral("/apps/ed.desktop");
        app.terminal = terminal;
        QString gotProgram;
        QStringList gotArguments;
        QVERIFY(ExecCommandForFile(app, QStringLiteral("/tmp/my file; $(x).txt"),
            QStringLiteral("/usr/bin/term"), &gotProgram, &gotArguments));
        QCOMPARE(gotProgram, program);
        QCOMPARE(gotArguments, arguments);
        // Without a terminal such an entry cannot start.
        QCOMPARE(
            ExecCommandForFile(app, QStringLiteral("/f"), QString(), &gotProgram, &gotArguments),
            !terminal);
    }

    // Open With runs a Terminal=true entry in the desktop's terminal, and
    // leaves it out when there is none.
    void openWithTerminalEntries()
    {
        const QString bin = m_env.folder(QStringLiteral("bin"));
        const QString out = m_env.filePath(QStringLiteral("terminal-args"));
        const QString terminal = bin + QStringLiteral("/x-terminal-emulator");
        QVERIFY(writeFile(terminal,
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out.toUtf8()
                + ".part\" && mv \"" + out.toUtf8() + ".part\" \"" + out.toUtf8() + "\"\n"));
        QVERIFY(QFile::setPermissions(terminal, QFile::ReadOwner | QFile::ExeOwner));
        // Kept so the process's environment can be put back at the end of the test.
        const QByteArray path = qgetenv("PATH");
        const QByteArray term = qgetenv("TERMINAL");
        // The test's folder comes first, so its script is found ahead of an installed terminal.
        // The system folders stay because the script needs mv.
        qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
        // Removed so that a value from the session running the tests has no part in the choice.
        qunsetenv("TERMINAL");
        QCOMPARE(TerminalProgram(), terminal);
        DesktopApplication vim;
        vim.name = QStringLiteral("Vim");
        vim.exec = QStringLiteral("vim %F");
        vim.terminal = true;
        StartApplicationFor(vim, QStringLiteral("/tmp/a b.txt"), TerminalProgram(), nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 20000);
        // The path with a blank stands on one line, so it reached the terminal as a single
        // argument.
        QCOMPARE(readFile(out), QByteArray("-e\nvim\n/tmp/a b.txt\n"));
        // A PATH without programs leaves no terminal to find, and the answer must be an empty
        // string, which is what ExecCommandForFile is given for "no terminal" in the test above.
        qputenv("PATH", "/nonexistent");
        QCOMPARE(TerminalProgram(), QString());
        qputenv("PATH", path);
        // qgetenv gives an empty array for an unset variable, so in that case TERMINAL stays
        // unset.
        if (!term.isEmpty())
            qputenv("TERMINAL", term);
    }

    // Exec as the file holds it: the string escapes are undone first, then
    // Exec's quoting, the same way for Open With and for the shortcut reader.
    void execEscapesOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("exec"); // as written in the file
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments"); // before the file
        // The raw string holds the bytes as they stand in the file. The first pass turns \\" into
        // \", and the quoting pass turns that into a bare quote inside the argument.
        QTest::newRow("quote") << QByteArray(R"(/opt/app "say \\"hi\\"" %f)") << "/opt/app"
                               << QStringList { "say \"hi\"" };
        QTest::newRow("backtick") << QByteArray(R"(/opt/app "a\\`b" %f)") << "/opt/app"
                                  << QStringList { "a`b" };
        // The dollar sign comes out as text: \\$HOME becomes \$HOME and then $HOME, with no
        // variable put in.
        QTest::newRow("dollar") << QByteArray(R"(/opt/app "\\$HOME" %f)") << "/opt/app"
                                << QStringList { "$HOME" };
        // Four backslashes are needed for one: the first pass leaves two, the second leaves one.
        QTest::newRow("backslash")
            << QByteArray(R"(/opt/app "c:\\\\dir" %f)") << "/opt/app" << QStringList { "c:\\dir" };
        // Here the first pass does the work: \t becomes a real tab, which the quotes then keep
        // inside the argument.
        QTest::newRow("tab") << QByteArray(R"(/opt/app "a\tb" %f)") << "/opt/app"
                             << QStringList { "a\tb" };
        QTest::newRow("in the program")
            << QByteArray(R"("/opt/my \\$app" -x %f)") << "/opt/my $app" << QStringList { "-x" };
    }
    void execEscapesOfTheFile()
    {
        QFETCH(QByteArray, exec);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // Each row has a folder of its own, named by its tag, so the search below finds exactly
        // one entry.
        const QString data = m_env.folder(QStringLiteral("escapes/") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(data + QStringLiteral("/applications")));
        const QString entry = data + QStringLiteral("/applications/esc.desktop");
        QVERIFY(writeFile(entry,
            "[Desktop Entry]\nType=Application\nName=Esc\nMimeType=text/plain;\nExec=" + exec
                + "\n"));
        const QList<DesktopApplication> apps
            = ApplicationsForMimeType(QStringLiteral("text/plain"), { data });
        QCOMPARE(apps.size(), 1);
        QString gotProgram;
        QStringList gotArguments;
        QVERIFY(ExecCommandForFile(
            apps.first(), QStringLiteral("/f"), QString(), &gotProgram, &gotArguments));
        QCOMPARE(gotProgram, program);
        // Open With puts the file where %f stood. The shortcut reader below has no file to add, so
        // its list must end before it.
        QCOMPARE(gotArguments, arguments + QStringList { "/f" });
        PTxShLink link;
        QVERIFY(link.Open(entry) && link.IsShortcut());
        QCOMPARE(link.Target(), program);
        QCOMPARE(link.ArgumentList(), arguments);
    }

    // Exec names its program by a full path or a name on PATH; a relative
    // path would run what the working folder holds.
    void relativeExecIsRefused_data()
    {
        // What matters is a slash in a program name that doesn't begin with one. A bare name has
        // no slash and goes through PATH, so it is accepted, as is a full path. Quotes don't hide
        // a relative path.
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("starts");
        QTest::newRow("bin/tool") << "bin/tool %f" << false;
        QTest::newRow("./tool") << "./tool %f" << false;
        QTest::newRow("../tool") << "../up/tool %f" << false;
        QTest::newRow("quoted, with a blank") << "\"sub dir/tool\" %f" << false;
        QTest::newRow("bare name") << "tool %f" << true;
        QTest::newRow("full path") << "/opt/tool %f" << true;
    }
    void relativeExecIsRefused()
    {
        QFETCH(QString, exec);
        QFETCH(bool, starts);
        DesktopApplication app;
        app.name = QStringLiteral("Tool");
        app.exec = exec;
        QString program, error;
        QStringList arguments;
        QCOMPARE(
            ExecCommandForFile(app, QStringLiteral("/f"), QString(), &program, &arguments, &error),
            starts);
        // The error text has to name the working folder for refused entries and must not mention
        // it for accepted ones.
        QCOMPARE(error.contains(QStringLiteral("working folder")), !starts);
    }

    // Chosen in Open With, such an entry says why it does not start, and the
    // working folder's program never runs.
    void openWithRefusesTheWorkingFolder()
    {
        RecordingPrompts* prompts = installPrompts();
        const QString dir = m_env.folder(QStringLiteral("cwd"));
        QVERIFY(writeWorkingFolderTool(dir));
        DesktopApplication app;
        app.name = QStringLiteral("Tool");
        app.exec = QStringLiteral("bin/tool %f");
        const QString before = QDir::currentPath();
        // Makes bin/tool a path that would resolve from here, so it is the refusal that keeps it
        // from running.
        QVERIFY(QDir::setCurrent(dir));
        StartApplicationFor(app, QStringLiteral("/tmp/x.txt"), QString(), nullptr);
        // Put back before the checks, since a failed check returns at once and would leave later
        // tests in this folder.
        QDir::setCurrent(before);
        QCOMPARE(prompts->asked.size(), 1);
        QVERIFY2(prompts->asked.first().text.startsWith(
                     QStringLiteral("Tool could not be started: bin/tool was not started")),
            qPrintable(prompts->asked.first().text));
        // A started program runs beside the test, so it gets a moment to leave its mark before the
        // absence of that mark is checked.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/tool ran")));
    }

    // Pipes among the entries (a link to one, one named .desktop) are passed
    // over without waiting on them.
    void applicationsBesidePipes()
    {
        const QString data = m_env.folder(QStringLiteral("pipes"));
        const QString apps = data + QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(apps));
        const QByteArray pipe = QFile::encodeName(data + QStringLiteral("/pipe"));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Two ways to meet a pipe: x.desktop is a link whose target is one, raw.desktop is one
        // itself. Looking at the name, or at the link without following it, isn't enough to tell.
        QCOMPARE(
            ::symlink(pipe.constData(), QFile::encodeName(apps + "/x.desktop").constData()), 0);
        QCOMPARE(::mkfifo(QFile::encodeName(apps + "/raw.desktop").constData(), 0600), 0);
        QVERIFY(writeFile(apps + QStringLiteral("/good.desktop"),
            "[Desktop Entry]\nType=Application\nName=Good\nExec=good %f\nMimeType=text/plain;\n"));
        // Opening a pipe for reading blocks until someone opens it for writing, and nobody does
        // here. The search runs in a child so that a blocked open can't hold up the test program
        // itself.
        const ChildOutcome outcome = RunInChild([&] {
            const QList<DesktopApplication> found
                = ApplicationsForMimeType(QStringLiteral("text/plain"), { data });
            return found.size() == 1 && found.first().name == QLatin1String("Good");
        });
        QCOMPARE(outcome, ChildOutcome::Passed);
    }

    // Five ids are offered and two names must come back. Images is for another type, Hidden says
    // NoDisplay, and mine.desktop drops out as explained by the user's copy.
    void applicationsForMimeType()
    {
        const QString user = m_env.folder(QStringLiteral("user"));
        const QString system = m_env.folder(QStringLiteral("system"));
        QVERIFY(QDir().mkpath(user + QStringLiteral("/applications")));
        QVERIFY(QDir().mkpath(system + QStringLiteral("/applications")));
        auto entry = [](const QString& dir, const char* file, const QByteArray& body) {
            return writeFile(dir + QStringLiteral("/applications/") + QLatin1String(file),
                "[Desktop Entry]\nType=Application\n" + body);
        };
        QVERIFY(entry(system, "zed.desktop", "Name=Zed\nExec=zed %f\nMimeType=text/plain;\n"));
        // application/octet-stream counts as the base of other file types, so an entry that names
        // it is offered for text too.
        QVERIFY(entry(system, "anytext.desktop",
            "Name=Any Text\nExec=anytext %f\nMimeType=application/octet-stream;\n"));
        QVERIFY(entry(system, "images.desktop", "Name=Images\nExec=img %f\nMimeType=image/png;\n"));
        QVERIFY(entry(system, "hidden.desktop",
            "Name=Hidden\nExec=h %f\nNoDisplay=true\nMimeType=text/plain;\n"));
        // The user's own entry of the same id wins.
        QVERIFY(entry(system, "mine.desktop", "Name=Old\nExec=old %f\nMimeType=text/plain;\n"));
        // This copy hides the system one even though it doesn't list text. So neither Mine nor Old
        // may appear, whereas a search that filtered by type before comparing ids would still
        // offer Old.
        QVERIFY(entry(user, "mine.desktop", "Name=Mine\nExec=mine %f\nMimeType=image/png;\n"));
        QStringList names;
        for (const DesktopApplication& app :
            ApplicationsForMimeType(QStringLiteral("text/x-csrc"), { user, system }))
            names << app.name;
        // text/x-csrc is text/plain underneath.
        QCOMPARE(names, (QStringList { "Any Text", "Zed" }));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output must be included
// after it.
QTEST_MAIN(tst_menucommands)
#include "tst_menucommands.moc"
