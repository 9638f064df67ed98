// User tools started from real shortcut files, and the disk tools.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "commands/UserTools.h"
#include "platform/files/NativeName.h"
#include "platform/shell/PTxShLink.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

// Runs RunUserTool on shortcut files written to disk and checks what reached the started program,
// then covers the shortcut listing and the disk commands. writeTool makes an entry that starts
// argdump, a small shell script that writes its arguments to m_out; received waits for that file,
// reads it and removes it. The recorder runs share this one output file, so each must be collected
// before the next starts. RunUserTool returns an empty string on success and a message otherwise.
// Some tests change PATH, TERMINAL or the working folder, which belong to the whole process, and
// put them back.
class tst_usertools : public QObject {
    Q_OBJECT

    TestEnvironment m_env;
    QString m_bin, m_tmp, m_out;
    // Paths handed to the goToPath callback, in order of arrival. The test object lives through
    // all the slots, so a test that compares the list clears it first.
    QStringList m_goneTo;

    // The callback captures this, so it must not outlive the test object. Its empty result reports
    // success, which RunUserTool passes on in the folder and link cases.
    GoToPathFunction goToPath()
    {
        return [this](const QString& path) {
            m_goneTo << path;
            return QString();
        };
    }

    // A shortcut that starts the argument recorder with these arguments.
    QString writeTool(const QString& name, const QString& arguments)
    {
        const QString path = m_env.folder(QStringLiteral("tools")) + QLatin1Char('/') + name;
        // m_out goes first on the command line because argdump takes its first argument as the
        // output path. Encoding as a file name, not as plain text, is meant for paths that have to
        // keep their own bytes.
        const QByteArray body = "[Desktop Entry]\nType=Application\nName=Tool\nExec="
            + QFile::encodeName(
                m_bin + QStringLiteral("/argdump ") + m_out + QLatin1Char(' ') + arguments)
            + "\n";
        // An empty path tells the caller that the entry could not be written.
        return writeFile(path, body) ? path : QString();
    }

    // The arguments the recorder received, one per line.
    QStringList received()
    {
        QStringList lines;
        // On a timeout the macro executes a bare return, which would not compile in a function
        // returning a QStringList, so it sits in a lambda. After such a failure the lines below
        // still run, and the test is already marked as failed.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_out + QStringLiteral(".done")), 20000); }();
        lines = DecodeFileName(readFile(m_out)).split(QLatin1Char('\n'));
        // The script ends each argument with a newline, so two arguments split into three pieces,
        // the last one empty. With no arguments the single empty piece is dropped and the list is
        // empty.
        lines.removeLast();
        // Both files go, since a leftover .done would end the next wait before its tool had
        // written anything.
        QFile::remove(m_out);
        QFile::remove(m_out + QStringLiteral(".done"));
        return lines;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        m_bin = m_env.folder(QStringLiteral("bin"));
        m_tmp = m_env.path() + QStringLiteral("/corvane/Tmp");
        m_out = m_env.path() + QStringLiteral("/received");
        const QString recorder = m_bin + QStringLiteral("/argdump");
        // The script keeps its first argument as the output path and shifts it away, so only the
        // tool's own arguments are recorded. It touches .done after the output is complete;
        // waiting for the output file itself could catch it half written.
        QVERIFY(writeFile(recorder,
            "#!/bin/sh\nout=$1\nshift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n"
            "touch \"$out.done\"\n"));
        // A script needs read permission as well as execute, because /bin/sh opens the file
        // itself.
        QVERIFY(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::ExeOwner));
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    void placeholders_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("viaTemporary");
        QTest::addColumn<QString>("item"); // the current item, %F
        // A shell would split this path at the blanks and act on the semicolon and $(x). The rows
        // expect it back as one unchanged argument. The same text is repeated in placeholders and
        // has to stay equal to this one.
        const QString odd = QStringLiteral("/data/my folder; rm -rf ~ $(x)");
        QTest::newRow("no placeholder")
            << "-v \"two words\"" << QStringList { "-v", "two words" } << false << QString();
        QTest::newRow("active and other side")
            << "%P %p" << QStringList { "/right", odd } << true << QString();
        QTest::newRow("left inside an argument")
            << "--from=%L --to=%R" << QStringList { "--from=" + odd, "--to=/right" } << true
            << QString();
        // With no current item, %F disappears as a whole argument and does not leave an empty one.
        // The run still goes through ~tmp.lnk, because the entry does contain a placeholder.
        QTest::newRow("no current item") << "%F -x" << QStringList { "-x" } << true << QString();
        // The format's codes for files stand for none; its others for the entry.
        QTest::newRow("desktop codes")
            << "%f %U --url=%u %c 100%%" << QStringList { "--url=", "Tool", "100%" } << false
            << QString();
        // None of these blanks may separate arguments: a split at the no-break space would turn
        // the rest into an option, -rf.txt. A newline is left out because the recorder writes one
        // argument per line.
        const QString blanks = QStringLiteral("/data/a\u00a0-rf.txt b\u2003c\u3000d\re\vf\fg");
        QTest::newRow("blanks of every kind in one argument")
            << "%F" << QStringList { blanks } << true << blanks;
        const QString bytes = DecodeFileName("/data/\xff.txt");
        QTest::newRow("a name's own bytes") << "%F" << QStringList { bytes } << true << bytes;
    }
    void placeholders()
    {
        QFETCH(QString, arguments);
        QFETCH(QStringList, expected);
        QFETCH(bool, viaTemporary);
        QFETCH(QString, item);
        // A ~tmp.lnk left by an earlier row would make the existence check below pass or fail for
        // the wrong reason.
        QDir(m_tmp).removeRecursively();
        const QString tool = writeTool(QStringLiteral("dump.desktop"), arguments);
        const QString odd = QStringLiteral("/data/my folder; rm -rf ~ $(x)");
        // The active panel is on the right and has no current item.
        const ToolPlaceholders values { odd, QStringLiteral("/right"), QStringLiteral("/right"),
            odd, item };
        QCOMPARE(RunUserTool(tool, values, m_tmp, goToPath()), QString());
        QCOMPARE(received(), expected);
        QCOMPARE(QFile::exists(m_tmp + QStringLiteral("/~tmp.lnk")), viaTemporary);
        if (viaTemporary) {
            PTxShLink saved;
            QVERIFY(saved.Open(m_tmp + QStringLiteral("/~tmp.lnk")));
            // The saved link holds the arguments after expansion. m_out leads them here, although
            // received does not show it, because the script shifts it away.
            QCOMPARE(saved.ArgumentList(), QStringList { m_out } + expected);
        }
    }

    void folderOrLinkGoesToThePathBox()
    {
        m_goneTo.clear();
        const QString folder = m_env.folder(QStringLiteral("somewhere"));
        QCOMPARE(RunUserTool(folder, {}, m_tmp, goToPath()), QString());
        const QString link = m_env.folder(QStringLiteral("tools")) + QStringLiteral("/web.desktop");
        QVERIFY(
            writeFile(link, "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org/\n"));
        // An entry of Type=Link starts no program: its URL goes to the same callback as a folder
        // path.
        QCOMPARE(RunUserTool(link, {}, m_tmp, goToPath()), QString());
        QCOMPARE(m_goneTo, (QStringList { folder, "https://example.org/" }));
    }

    void toolsOfTheFolder()
    {
        QTemporaryDir dir;
        const QString folder = m_env.folder(QStringLiteral("docs"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Edit.desktop")),
            "[Desktop Entry]\nType=Application\nExec=ed %F\n"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.txt")), "not a shortcut"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Explorer.scf")), "[Shell]\n"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("noextension")),
            "[Desktop Entry]\nType=Application\nExec=ed\n"));
        // A link to a folder is listed with the folder as its tag, so choosing it goes there. This
        // differs from a link to an entry, whose tag stays the link's own path, as
        // symlinkedEntries checks.
        QVERIFY(QFile::link(folder, dir.filePath(QStringLiteral("Docs.lnk"))));
        QList<std::pair<QString, QString>> got;
        for (const UserTool& tool : LoadUserTools(dir.path()))
            got << std::pair { tool.caption, tool.tag };
        // notes.txt and noextension are missing because the extension decides: the second one has
        // the content of a proper entry and is still left out.
        const QList<std::pair<QString, QString>> expected { { "Docs", folder },
            { "Edit", dir.filePath("Edit.desktop") },
            { "Explorer", dir.filePath("Explorer.scf") } };
        QCOMPARE(got, expected);
        // Nine more files make twelve shortcuts in the folder, and the list must stop at nine.
        for (int i = 0; i < 9; ++i)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("t%1.scf").arg(i)), ""));
        QCOMPARE(LoadUserTools(dir.path()).size(), 9);
    }

    // A symlink to an entry is that entry: its comment, and its placeholders.
    void symlinkedEntries()
    {
        QTemporaryDir dir;
        const QString real = writeTool(QStringLiteral("real.desktop"), QStringLiteral("%P"));
        // Appending works because writeTool ends its text with a newline and [Desktop Entry] is
        // the only group, so the new key falls into it.
        QVERIFY(writeFile(real, readFile(real) + "Comment=Dumps its arguments\n"));
        const QString link = dir.filePath(QStringLiteral("Dump.desktop"));
        QVERIFY(QFile::link(real, link));
        const QList<ShortcutFile> files = ReadShortcutFolder(dir.path(), -1);
        QCOMPARE(files.size(), 1);
        // The caption comes from the link's file name, not from the target's name or its
        // Name=Tool.
        QCOMPARE(files.at(0).caption, QStringLiteral("Dump"));
        QCOMPARE(files.at(0).tag, link);
        QCOMPARE(files.at(0).description, QStringLiteral("Dumps its arguments"));
        const ToolPlaceholders values { {}, {}, QStringLiteral("/active side"), {}, {} };
        QCOMPARE(RunUserTool(link, values, m_tmp, goToPath()), QString());
        QCOMPARE(received(), QStringList { "/active side" });
    }

    void missingProgramSaysSo()
    {
        const QString tool
            = m_env.folder(QStringLiteral("tools")) + QStringLiteral("/gone.desktop");
        QVERIFY(writeFile(tool, "[Desktop Entry]\nType=Application\nExec=/nonexistent/prog %P\n"));
        // The message names the program as the Exec line gives it, without the arguments.
        QCOMPARE(RunUserTool(tool, {}, m_tmp, goToPath()),
            QStringLiteral("/nonexistent/prog Not Found"));
    }

    // A tool whose entry says Terminal=true runs in the desktop's terminal
    // (through ~tmp.lnk too, when it has placeholders); without a terminal it
    // says so and starts nothing.
    void terminalTools_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("received");
        QTest::newRow("plain") << "one two" << QStringList { "one", "two" };
        QTest::newRow("placeholder") << "%P" << QStringList { "/active side" };
    }
    void terminalTools()
    {
        QFETCH(QString, arguments);
        QFETCH(QStringList, received);
        const QString tool = writeTool(QStringLiteral("term.desktop"), arguments);
        QVERIFY(writeFile(tool, readFile(tool) + "Terminal=true\n"));
        const QString marker = m_env.path() + QStringLiteral("/terminal ran");
        const QString terminal = m_bin + QStringLiteral("/my-terminal");
        QVERIFY(writeFile(terminal,
            "#!/bin/sh\n[ \"$1\" = -e ] || exit 1\nshift\n: > \"" + QFile::encodeName(marker)
                + "\"\nexec \"$@\"\n"));
        QVERIFY(QFile::setPermissions(terminal, QFile::ReadOwner | QFile::ExeOwner));
        const ToolPlaceholders values { {}, {}, QStringLiteral("/active side"), {}, {} };
        const QByteArray path = qgetenv("PATH");
        const QByteArray term = qgetenv("TERMINAL");
        qputenv("TERMINAL", QFile::encodeName(terminal));
        QCOMPARE(RunUserTool(tool, values, m_tmp, goToPath()), QString());
        // The column variable hides the method of the same name, hence this->. Waiting here also
        // ensures that the marker exists by the next line, since the terminal creates it before
        // the tool runs.
        QCOMPARE(this->received(), received);
        QVERIFY(QFile::remove(marker));

        qunsetenv("TERMINAL");
        // With TERMINAL unset, a terminal could still be found by name, so PATH is pointed at an
        // empty folder too.
        qputenv("PATH", QFile::encodeName(m_env.folder(QStringLiteral("empty"))));
        const QString told = RunUserTool(tool, values, m_tmp, goToPath());
        // Put back before the result is compared, because a failing QCOMPARE leaves the slot at
        // once and later tests would inherit the empty PATH.
        qputenv("PATH", path);
        if (!term.isEmpty())
            qputenv("TERMINAL", term);
        QCOMPARE(told,
            QStringLiteral("Tool runs in a terminal, and this system has none: set TERMINAL or "
                           "install x-terminal-emulator."));
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(m_out + QStringLiteral(".done")));
    }

    // A program named by a path relative to the working folder is refused.
    void relativeProgramIsRefused_data()
    {
        // The rows cover a plain relative path, one with a placeholder, and a quoted one, so the
        // refusal must hold on each of these ways through RunUserTool.
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("bin/tool") << QByteArray("bin/tool x");
        QTest::newRow("./bin/tool") << QByteArray("./bin/tool %P");
        QTest::newRow("quoted") << QByteArray("\"bin/tool\" x");
    }
    void relativeProgramIsRefused()
    {
        QFETCH(QByteArray, exec);
        const QString dir = m_env.folder(QStringLiteral("cwd"));
        QVERIFY(writeWorkingFolderTool(dir));
        const QString tool = m_env.folder(QStringLiteral("tools")) + QStringLiteral("/rel.desktop");
        QVERIFY(
            writeFile(tool, "[Desktop Entry]\nType=Application\nName=Rel\nExec=" + exec + "\n"));
        const ToolPlaceholders values { {}, {}, QStringLiteral("/active side"), {}, {} };
        const QString before = QDir::currentPath();
        // Makes the folder with the tool current, so that the relative path would really lead to a
        // program if it were followed.
        QVERIFY(QDir::setCurrent(dir));
        const QString told = RunUserTool(tool, values, m_tmp, goToPath());
        QDir::setCurrent(before);
        QVERIFY2(told.contains(QStringLiteral("never by a path from the working folder")),
            qPrintable(told));
        // A program starts in the background, so one started by mistake gets 200 ms to leave its
        // file before the check.
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/tool ran")));
    }

    void diskToolsWithoutUtility()
    {
        auto prompts = std::make_unique<RecordingPrompts>();
        // Prompts owns the recorder after the move; this pointer stays usable because nothing
        // replaces it before the end of the test.
        RecordingPrompts* recorded = prompts.get();
        Prompts::set(std::move(prompts));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_env.folder(QStringLiteral("empty"))));
        QVERIFY(DiskUtilityProgram().isEmpty());
        mnuToolsCopyDisk_Click(nullptr);
        mnuToolsFormatFloppy_Click(nullptr);
        qputenv("PATH", path);
        QCOMPARE(recorded->asked.size(), 2);
        QCOMPARE(recorded->asked.at(0).text,
            QStringLiteral(
                "Copy Disk is not available on this system: no disk utility is installed."));
        QCOMPARE(recorded->asked.at(1).text,
            QStringLiteral(
                "Format is not available on this system: no disk utility is installed."));
    }

    void diskToolsStartTheUtility()
    {
        auto prompts = std::make_unique<RecordingPrompts>();
        RecordingPrompts* recorded = prompts.get();
        Prompts::set(std::move(prompts));
        const QString bin = m_env.folder(QStringLiteral("disks"));
        const QString marker = m_env.path() + QStringLiteral("/disks-started");
        QVERIFY(writeFile(bin + QStringLiteral("/gnome-disks"),
            "#!/bin/sh\ntouch " + QFile::encodeName(marker) + "\n"));
        QVERIFY(QFile::setPermissions(
            bin + QStringLiteral("/gnome-disks"), QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // The folder goes in front so that this gnome-disks is found before an installed one. The
        // old PATH stays behind it because the script needs touch.
        qputenv("PATH", QFile::encodeName(bin) + ":" + path);
        mnuToolsCopyDisk_Click(nullptr);
        qputenv("PATH", path);
        // The click does not wait for the utility, so the marker is polled for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
        QCOMPARE(recorded->asked.size(), 0);
    }
};

QTEST_MAIN(tst_usertools)
#include "tst_usertools.moc"
