/*
 * Checks how shortcuts are written and read back as desktop entries or symlinks, and how the file
 * dialogs, extension icons and entry icons behave. Most tests save or hand-write a file in a fresh
 * test environment, open it with a second PTxShLink and compare the fields, so a value has to
 * survive the file and not just the object. Dialog tests take their answers from the queue in
 * m_prompts, which must be filled before the dialog is shown. The icon test runs its check in a
 * child process, so a read that blocks can't stall the whole run.
 */
#include "ShellTestEnv.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/NativeName.h"
#include "platform/shell/DesktopIcon.h"
#include "platform/shell/PTxShFolderBrowseDlg.h"
#include "platform/shell/PTxShLink.h"
#include "platform/shell/PTxShOpenSaveDlg.h"
#include "platform/shell/PTxShUtility.h"

#include <QImage>
#include <memory>
#include <sys/stat.h>

#include "tests/support/ChildProbe.h"

class tst_ShLink : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void desktopEntryWithArgumentsRoundTrips_data();
    void desktopEntryWithArgumentsRoundTrips();
    void readsLinkEntriesAndSymlinks();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void readsWhatOtherWritersLeave();
    void quotedArgumentsSplitBackWhole_data();
    void quotedArgumentsSplitBackWhole();
    void fieldCodesOfTheEntry();
    void notAShortcut_data();
    void notAShortcut();
    void dialogsGoThroughPrompts();
    void utilityIcons();
    void iconsOfEntries_data();
    void iconsOfEntries();

private:
    std::unique_ptr<ShellTestEnv> m_env;
    // Filled by init before each test or data row and left as it was by cleanup, so it is
    // meaningful only while a test body runs.
    RecordingPrompts* m_prompts = nullptr;
};

void tst_ShLink::init()
{
    m_env = std::make_unique<ShellTestEnv>();
    m_prompts = installPrompts();
}

// Undoes init in reverse: the recording prompts are taken out of use first, then the environment
// goes.
void tst_ShLink::cleanup()
{
    Prompts::set(nullptr);
    m_env.reset();
}

// "arguments" is the raw text as a user would type it, quotes included; "split" is the list of
// single arguments that text must come apart into.
void tst_ShLink::desktopEntryWithArgumentsRoundTrips_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QStringList>("split");
    QTest::newRow("placeholders") << "/usr/bin/diff"
                                  << "%L %R" << QStringList { "%L", "%R" };
    QTest::newRow("quoted blanks") << "/usr/bin/tool"
                                   << "\"a b\" --x=1" << QStringList { "a b", "--x=1" };
    QTest::newRow("program with a blank") << "/opt/My Tool/run"
                                          << "-v" << QStringList { "-v" };
    // The raw text reads "100%" "say \"hi\"". A percent sign starts a field code in an Exec line,
    // so a lone one has to be escaped on the way out and restored on the way in.
    QTest::newRow("literal percent and quote")
        << "/bin/echo"
        << "\"100%\" \"say \\\"hi\\\"\"" << QStringList { "100%", "say \"hi\"" };
    QTest::newRow("no arguments") << "/usr/bin/xterm"
                                  << "" << QStringList {};
}

void tst_ShLink::desktopEntryWithArgumentsRoundTrips()
{
    QFETCH(QString, target);
    QFETCH(QString, arguments);
    QFETCH(QStringList, split);
    const QString file = m_env->path(QStringLiteral("tool.desktop"));
    PTxShLink link;
    link.setTarget(target);
    link.setArguments(arguments);
    link.setDescription(QStringLiteral("Compare\tthe panels"));
    link.setWorkingDirectory(QStringLiteral("/tmp"));
    QVERIFY(link.Save(file));
    link.Release();
    // Release empties the object, so nothing checked below can come from the first link's memory.
    QVERIFY(link.Target().isEmpty());

    PTxShLink back;
    QVERIFY(back.Open(file));
    QVERIFY(back.IsShortcut());
    QCOMPARE(back.Target(), target);
    // Two views of the same data: Arguments gives back the raw text with its quotes, ArgumentList
    // the parsed pieces without them.
    QCOMPARE(back.Arguments(), arguments);
    QCOMPARE(back.ArgumentList(), split);
    QCOMPARE(back.Description(), QStringLiteral("Compare\tthe panels"));
    QCOMPARE(back.WorkingDirectory(), QStringLiteral("/tmp"));
    // Saved again under another name with new arguments, as a tool run does.
    back.setArguments(QStringLiteral("/home/x \"/a b\""));
    QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("Tmp"))));
    QVERIFY(back.Save(m_env->path(QStringLiteral("Tmp/~tmp.lnk"))));
    PTxShLink again;
    QVERIFY(again.Open(m_env->path(QStringLiteral("Tmp/~tmp.lnk"))));
    QCOMPARE(again.ArgumentList(), (QStringList { "/home/x", "/a b" }));
    // The target was not set again on this path; it came in with Open and has to go out unchanged
    // with Save.
    QCOMPARE(again.Target(), target);

    // Paths with blanks, quotes or shell characters stay one argument each.
    const QStringList hostile { "/x y/it's \"q\"", "$(rm -rf ~)", "%F", "a;b|c", "" };
    // setArgumentList does the quoting itself, while setArguments above takes text that is already
    // quoted. The empty last argument must come back as an element of its own, so the list still
    // has five entries.
    again.setArgumentList(hostile);
    QVERIFY(again.Save(m_env->path(QStringLiteral("Tmp/~tmp.lnk"))));
    PTxShLink third;
    QVERIFY(third.Open(m_env->path(QStringLiteral("Tmp/~tmp.lnk"))));
    QCOMPARE(third.ArgumentList(), hostile);
}

// One PTxShLink object is opened on three different kinds of file in turn, so every Open also has
// to replace what the one before it left behind.
void tst_ShLink::readsLinkEntriesAndSymlinks()
{
    const QString folder = m_env->path(QStringLiteral("docs"));
    QDir().mkpath(folder);
    writeFile(m_env->path(QStringLiteral("docs.desktop")),
        "[Desktop Entry]\nType=Link\nName=Docs\nComment=My documents\nURL=file://" + folder.toUtf8()
            + "\n");
    PTxShLink link;
    QVERIFY(link.Open(m_env->path(QStringLiteral("docs.desktop"))));
    QVERIFY(link.IsShortcut());
    QCOMPARE(link.Target(), folder);
    QCOMPARE(link.Description(), QStringLiteral("My documents"));
    QVERIFY(link.Arguments().isEmpty());

    QVERIFY(QFile::link(folder, m_env->path(QStringLiteral("docs.lnk"))));
    QVERIFY(link.Open(m_env->path(QStringLiteral("docs.lnk"))));
    QVERIFY(link.IsShortcut());
    QVERIFY(link.IsSymLink());
    QCOMPARE(link.Target(), folder);
    // A symlink saved with nothing else set stays a symlink.
    QVERIFY(link.Save(m_env->path(QStringLiteral("copy.lnk"))));
    // Reading the link target through QFileInfo shows that Save made a real symlink and not a
    // desktop entry under a .lnk name.
    QCOMPARE(QFileInfo(m_env->path(QStringLiteral("copy.lnk"))).symLinkTarget(), folder);

    // Exec with field codes and an escaped value, as other programs write them.
    writeFile(m_env->path(QStringLiteral("ed.desktop")),
        "# comment\n[Desktop Entry]\nType=Application\nExec=\"/usr/bin/my editor\" --new "
        "%F\nName=Ed\n[Other]\nExec=ignored\n");
    // The quoted program, blank included, becomes the target without its quotes; the rest of the
    // line stays as argument text. The Exec in the [Other] group comes later in the file and must
    // not replace the first.
    QVERIFY(link.Open(m_env->path(QStringLiteral("ed.desktop"))));
    QCOMPARE(link.Target(), QStringLiteral("/usr/bin/my editor"));
    QCOMPARE(link.Arguments(), QStringLiteral("--new %F"));
}

// Every value the program writes into an entry reads back as it was, its
// blanks at either end included: a working folder that ends in a blank is
// that folder, not another one.
void tst_ShLink::valuesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("trailing space") << QStringLiteral("/tmp/dir ");
    QTest::newRow("leading space") << QStringLiteral(" /tmp/dir");
    QTest::newRow("spaces at both ends") << QStringLiteral("  both  ");
    QTest::newRow("only spaces") << QStringLiteral("   ");
    QTest::newRow("tabs at the ends") << QStringLiteral("\tdir\t");
    QTest::newRow("no-break spaces at the ends") << QStringLiteral("\u00a0dir\u00a0");
    QTest::newRow("ideographic spaces at the ends") << QStringLiteral("\u3000dir\u3000");
    QTest::newRow("em space and line separator") << QStringLiteral("\u2003dir\u2028");
    QTest::newRow("CR, LF, VT and FF") << QStringLiteral("\ra\nb\vc\f");
    QTest::newRow("backslashes and escapes as text") << QStringLiteral("C:\\s\\n \\\\ \\");
    QTest::newRow("an equals sign and a hash") << QStringLiteral("=a=b #c");
    // DecodeFileName carries the bytes FF and FE through a QString in a form that EncodeFileName
    // can turn back into the same bytes.
    QTest::newRow("bytes that are no UTF-8") << DecodeFileName("/d/\xff\xfe ");
}

void tst_ShLink::valuesReadBackAsWritten()
{
    QFETCH(QString, value);
    const QString file = m_env->path(QStringLiteral("value.desktop"));
    // The file is built by hand first, so escaping and ReadDesktopEntry are checked without
    // PTxShLink in between. EncodeFileName does the encoding so that a value with undecodable
    // bytes reaches the disk as those bytes.
    writeFile(file,
        EncodeFileName(QStringLiteral("[Desktop Entry]\nType=Link\nName=") + EscapeEntryValue(value)
            + QStringLiteral("\nComment=") + EscapeEntryValue(value)
            + QStringLiteral("\nURL=file:///tmp\n")));
    const std::optional<DesktopEntry> entry = ReadDesktopEntry(file);
    QVERIFY(entry);
    QCOMPARE(entry->value(QStringLiteral("Name")), value);
    QCOMPARE(entry->value(QStringLiteral("Comment")), value);

    // Through a link the program saves and opens again.
    PTxShLink link;
    link.setTarget(QStringLiteral("/usr/bin/tool"));
    link.setWorkingDirectory(value);
    link.setDescription(value);
    // Overwrites the hand-written entry under the same name, so the Type=Link content must be gone
    // when the file is opened again.
    QVERIFY(link.Save(file));
    PTxShLink back;
    QVERIFY(back.Open(file));
    QCOMPARE(back.WorkingDirectory(), value);
    QCOMPARE(back.Description(), value);
    QCOMPARE(back.Target(), QStringLiteral("/usr/bin/tool"));
}

// What the format lets writers put around a value (blanks about the "=",
// indented lines, CR LF line ends) is no part of it; a type or a switch
// with a blank after it still counts.
void tst_ShLink::readsWhatOtherWritersLeave()
{
    const QString file = m_env->path(QStringLiteral("other.desktop"));
    writeFile(file,
        "  # indented comment\r\n [Desktop Entry] \r\nType = Application \r\n"
        "\tName\t=\tMy Tool\r\nExec= /usr/bin/tool --x\r\nTerminal=true \r\n"
        "Comment=ends in a blank \n");
    const std::optional<DesktopEntry> entry = ReadDesktopEntry(file);
    QVERIFY(entry);
    QVERIFY(entry->hasEntryGroup);
    QCOMPARE(entry->value(QStringLiteral("Name")), QStringLiteral("My Tool"));
    QCOMPARE(entry->value(QStringLiteral("Exec")), QStringLiteral("/usr/bin/tool --x"));
    // Blanks before a value are dropped but blanks after it are kept, for they may belong to it.
    // That is why Type and Terminal, read as keywords, have to allow for the blank behind them on
    // their own.
    QCOMPARE(entry->value(QStringLiteral("Comment")), QStringLiteral("ends in a blank "));
    QVERIFY(entry->isTrue(QStringLiteral("Terminal")));
    PTxShLink link;
    QVERIFY(link.Open(file));
    QVERIFY(link.IsShortcut());
    QCOMPARE(link.Target(), QStringLiteral("/usr/bin/tool"));
    QCOMPARE(link.Arguments(), QStringLiteral("--x"));
}

// Whatever blank or byte an argument holds, quoting and splitting agree: it
// comes back as one argument.
void tst_ShLink::quotedArgumentsSplitBackWhole_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("no-break space") << QStringLiteral("/d/a\u00a0-rf.txt");
    QTest::newRow("em space") << QStringLiteral("/d/a\u2003b");
    QTest::newRow("ideographic space") << QStringLiteral("/d/a\u3000b");
    QTest::newRow("CR VT FF") << QStringLiteral("/d/a\rb\vc\fd");
    QTest::newRow("bytes that are no UTF-8") << DecodeFileName("/d/\xff"
                                                               ".txt");
}

void tst_ShLink::quotedArgumentsSplitBackWhole()
{
    QFETCH(QString, argument);
    // Checks the pair of functions directly, with no file involved, so a failure here points at
    // quoting or splitting and one further down at the saved entry.
    QCOMPARE(SplitExec(QuoteExecArgument(argument)), QStringList { argument });
    // Through the saved file as well, as a tool run goes.
    PTxShLink link;
    link.setTarget(QStringLiteral("/bin/echo"));
    link.setArgumentList({ QStringLiteral("-n"), argument });
    QVERIFY(link.Save(m_env->path(QStringLiteral("round.desktop"))));
    PTxShLink back;
    QVERIFY(back.Open(m_env->path(QStringLiteral("round.desktop"))));
    QCOMPARE(back.ArgumentList(), (QStringList { "-n", argument }));
}

// The format's own codes are filled in from the entry (a shortcut names no
// file); the tools' own %F %L %R %P %p stay for their placeholders. A
// symlink to an entry reads as that entry.
void tst_ShLink::fieldCodesOfTheEntry()
{
    const QString entry = m_env->path(QStringLiteral("real/tool.desktop"));
    writeFile(entry,
        "[Desktop Entry]\nType=Application\nName=Tool\nComment=Does things\nIcon=tool-icon\n"
        "Exec=/usr/bin/tool %f %U --u=%u %i %c %k %d %D %n %N %v %m 100%% %F %L %R %P %p\n");
    const QString link = m_env->path(QStringLiteral("Toolbar/tool.desktop"));
    QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("Toolbar"))));
    // The link target is relative and resolves from the Toolbar folder, where the link stands, not
    // from the working directory.
    QVERIFY(QFile::link(QStringLiteral("../real/tool.desktop"), link));
    for (const QString& path : { entry, link }) {
        PTxShLink shortcut;
        QVERIFY(shortcut.Open(path));
        QVERIFY(shortcut.IsShortcut());
        // An entry reached through a symlink counts as the entry: its own Exec, Comment and Icon
        // are read, and the symlink is not reported.
        QVERIFY(!shortcut.IsSymLink());
        QCOMPARE(shortcut.Target(), QStringLiteral("/usr/bin/tool"));
        QCOMPARE(shortcut.Description(), QStringLiteral("Does things"));
        QCOMPARE(shortcut.IconName(), QStringLiteral("tool-icon"));
        // Traced through the Exec line: %f and %U vanish as whole arguments, --u=%u keeps its text
        // as "--u=", %i becomes two arguments, %c gives the Name, and %k the path that was opened,
        // so the link's own path in the second round. The codes from %d to %m are dropped, and
        // 100%% becomes 100%.
        QCOMPARE(shortcut.ArgumentList(),
            (QStringList { "--u=", "--icon", "tool-icon", "Tool", path, "100%", "%F", "%L", "%R",
                "%P", "%p" }));
    }
}

void tst_ShLink::notAShortcut_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("plain text") << QByteArray("hello\n");
    QTest::newRow("other group only") << QByteArray("[Other]\nType=Application\nExec=x\n");
    QTest::newRow("application without exec") << QByteArray("[Desktop Entry]\nType=Application\n");
    QTest::newRow("directory entry") << QByteArray("[Desktop Entry]\nType=Directory\nName=x\n");
}

void tst_ShLink::notAShortcut()
{
    QFETCH(QByteArray, content);
    writeFile(m_env->path(QStringLiteral("thing.scf")), content);
    PTxShLink link;
    // Open answers whether the file could be read, IsShortcut whether its content is a shortcut.
    // Readable text therefore gives true and then false, and a missing file gives false for both.
    QVERIFY(link.Open(m_env->path(QStringLiteral("thing.scf"))));
    QVERIFY(!link.IsShortcut());
    QVERIFY(!link.Open(m_env->path(QStringLiteral("missing.lnk"))));
    QVERIFY(!link.IsShortcut());
}

void tst_ShLink::dialogsGoThroughPrompts()
{
    PTxShOpenSaveDlg open;
    open.Title = QStringLiteral("Select Editor");
    open.Filter = QStringLiteral("Executables|*.exe");
    open.DefaultExt = QStringLiteral("exe");
    // "Name|pattern" pairs become Qt's "Name (pattern)". A name that already ends in its pattern,
    // as in the next check, does not get it a second time, and the trailing bar adds no empty
    // filter.
    QCOMPARE(PTxShOpenSaveDlg::QtFilter(open.Filter), QStringLiteral("Executables (*.exe)"));
    QCOMPARE(PTxShOpenSaveDlg::QtFilter(QStringLiteral("All files (*)|*|")),
        QStringLiteral("All files (*)"));
    QVERIFY(!open.ShowOpen()); // no answer: cancelled
    // The answer has no extension, so DefaultExt is added to it: "editor" comes back as
    // "editor.exe". That file does not exist, which is accepted while FileMustExist is off.
    m_prompts->textAnswers << m_env->path(QStringLiteral("editor"));
    QVERIFY(open.ShowOpen());
    QCOMPARE(open.FileName, m_env->path(QStringLiteral("editor.exe")));
    // A file that must exist and does not: told so, asked again.
    open.FileMustExist = true;
    writeFile(m_env->path(QStringLiteral("real.exe")), "x");
    // Two answers for a single ShowOpen: the first names a missing file and costs one message, the
    // second is taken when the dialog asks again.
    m_prompts->textAnswers << m_env->path(QStringLiteral("gone.exe"))
                           << m_env->path(QStringLiteral("real.exe"));
    QVERIFY(open.ShowOpen());
    QCOMPARE(open.FileName, m_env->path(QStringLiteral("real.exe")));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.first().title, QStringLiteral("Select Editor"));

    PTxShFolderBrowseDlg browse;
    browse.setTitle(QStringLiteral("Select the start up Folder"));
    QVERIFY(browse.Folder()->setCSIDL(PTxShFolder::kCsidlDrives));
    QVERIFY(!browse.Show());
    // A cancelled dialog leaves the folder it was given as it was.
    QCOMPARE(browse.Folder()->CSIDL(), PTxShFolder::kCsidlDrives);
    m_prompts->textAnswers << m_env->path(QStringLiteral("home"));
    QVERIFY(browse.Show());
    QCOMPARE(browse.Folder()->PathName(), m_env->path(QStringLiteral("home")));
    // An answer that names no existing folder makes Show fail, just as a cancel does.
    m_prompts->textAnswers << QStringLiteral("/no/such/place");
    QVERIFY(!browse.Show());
}

void tst_ShLink::utilityIcons()
{
    PTxShUtility& u = PTxShUtility::instance();
    const int txt = u.GetSmallIconIndexForExtension(QStringLiteral("txt"));
    // Index 0 is the answer for "no icon known", as the empty extension and the missing file below
    // show, so a real type has to be above it.
    QVERIFY(txt > 0);
    // A whole file name is reduced to its extension and shares the index of the bare "txt".
    QCOMPARE(u.GetSmallIconIndexForExtension(QStringLiteral("notes.txt")), txt);
    QCOMPARE(u.GetSmallIconIndexForExtension(QString()), 0);
    writeFile(m_env->path(QStringLiteral("a.txt")), "x");
    QCOMPARE(u.GetSmallIconIndex(m_env->path(QStringLiteral("a.txt"))), txt);
    QCOMPARE(u.GetSmallIconIndex(m_env->path(QStringLiteral("missing.txt"))), 0);
    const int folder = u.GetSmallIconIndex(m_env->path(QStringLiteral("home")));
    QVERIFY(folder > 0 && folder != txt);
    QVERIFY(u.SystemIcon(0).isNull());
    QVERIFY(!ShellSystemInfo::IsWin95Family());
    QVERIFY(!ShellSystemInfo::IsWinNTFamily());
    QVERIFY(!ShellSystemInfo::IsWin95OSR2OrLater());
    QVERIFY(ShellSystemInfo::CommonControlsVersion() >= 6.0f);
}

// An Icon by path is read as bytes and decoded; a pipe, a non-image or a
// relative name gives no icon (in a child: a wait on the pipe fails by its
// time-out).
void tst_ShLink::iconsOfEntries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("shown");
    QTest::newRow("picture by path") << "png" << true;
    QTest::newRow("pipe") << "fifo" << false;
    QTest::newRow("link to a pipe") << "fifo link" << false;
    QTest::newRow("not a picture") << "text" << false;
    QTest::newRow("relative path") << "relative" << false;
    QTest::newRow("missing") << "missing" << false;
}

void tst_ShLink::iconsOfEntries()
{
    QFETCH(QString, kind);
    QFETCH(bool, shown);
    QString icon = m_env->path(QStringLiteral("icon"));
    if (kind == QLatin1String("png")) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // The file name has no extension, so the format must be given here, and DesktopIcon has to
        // recognise the picture by its content.
        QVERIFY(image.save(icon, "PNG"));
    } else if (kind.startsWith(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(QFile::encodeName(icon).constData(), 0600), 0);
    } else if (kind == QLatin1String("text")) {
        writeFile(icon, "not a picture");
    } else if (kind == QLatin1String("relative")) {
        icon = QStringLiteral("../icon");
    }
    // The kind "fifo link" matches both tests: the branch above makes the pipe and this one puts a
    // symlink named like a picture in front of it. The kind "missing" matches none, so the path
    // stays without a file.
    if (kind.endsWith(QLatin1String("link"))) {
        const QString link = m_env->path(QStringLiteral("icon.png"));
        QVERIFY(QFile::link(icon, link));
        icon = link;
    }
    // The child passes when the lambda returns true: a null icon where none is expected (true !=
    // false), or a real one where a picture is shown (false != true).
    const ChildOutcome outcome = RunInChild([&] { return DesktopIcon(icon).isNull() != shown; });
    QCOMPARE(outcome, ChildOutcome::Passed);
}

QTEST_MAIN(tst_ShLink)
#include "tst_shlink.moc"
