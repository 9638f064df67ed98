// The rules behind the option items and fonts: numbers held as text, choice
// groups, Remember Folders, start with the system, the editor and the font
// dialog's answers. Against a real settings file of the test's own.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "commands/DesktopApplications.h"
#include "commands/FontChoices.h"
#include "commands/OptionNumbers.h"
#include "commands/mMenuItem.h"
#include "commands/mOptions.h"
#include "platform/registry/SettingsStore.h"
#include "tests/support/ChildProbe.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

namespace {

// Checks how answers and clicks on option items become setting values, menu marks, desktop entries
// and fonts, mostly by calling the rule functions directly and reading the result back. Reads of
// the settings key go through a helper whose default is an invalid QVariant, so a value that was
// not written can be told from a stored 0. One prompt recorder serves the whole run, and the font
// tests load its answers before opening the dialog. The tests share one environment folder and one
// settings file, so each keeps to its own value names and subfolders.
QVariant stored(const QString& name)
{
    return RegReadValue(HKEY_CURRENT_USER, kCorvaneSettingsKey, name, QVariant(), true);
}

} // namespace

class tst_optionrules : public QObject {
    Q_OBJECT
    TestEnvironment m_env;
    // Borrowed: Prompts owns the recorder from initTestCase until cleanupTestCase replaces it,
    // after which this pointer must not be used.
    RecordingPrompts* m_prompts = nullptr;

private slots:
    // Checks the environment before anything else. A failure here makes Qt Test skip the test
    // slots, so they don't run without the folder they write to.
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        auto prompts = std::make_unique<RecordingPrompts>();
        m_prompts = prompts.get();
        Prompts::set(std::move(prompts));
    }
    void cleanupTestCase() { Prompts::set(nullptr); }

    // The limit is read leniently: blanks are dropped, the leading number counts and the tail is
    // ignored, so " 40 000.6 bytes" gives 40000.6 and rounds to 40001. Whatever is below 32000 is
    // raised to it, including text without a number. An empty answer, or one too large to hold,
    // changes nothing.
    void textBoxLimit_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("tag"); // "-" : nothing changes
        QTest::newRow("raised to the least") << "100"
                                             << "32000";
        QTest::newRow("no number") << "abc"
                                   << "32000";
        QTest::newRow("exponent") << "1e6"
                                  << "1000000";
        QTest::newRow("rounded, blanks and tail") << " 40 000.6 bytes"
                                                  << "40001";
        // An e with no digits after it belongs to the ignored tail, so the 50000 before it still
        // counts.
        QTest::newRow("exponent without digits") << "50000e"
                                                 << "50000";
        QTest::newRow("negative") << "-70000"
                                  << "32000";
        QTest::newRow("empty") << ""
                               << "-";
        // Above 2147483647, the largest signed 32-bit value, the answer is refused and not cut
        // down to fit.
        QTest::newRow("beyond 32 bits") << "3000000000"
                                        << "-";
        QTest::newRow("beyond a double") << "1e999"
                                         << "-";
    }
    void textBoxLimit()
    {
        QFETCH(QString, answer);
        QFETCH(QString, tag);
        const std::optional<QString> limit = TextBoxLimitFromAnswer(answer);
        // No result is shown as "-", which can't be mistaken for a limit because those are digits.
        QCOMPARE(limit.value_or(QStringLiteral("-")), tag);
    }

    // Stricter than the text box limit: apart from an optional percent sign the answer must be a
    // number and nothing else, so "5 percent" is refused where "40 000.6 bytes" was taken. The
    // result is the hundredth part as text, 5 giving 0.05. Zero is allowed, negative values are
    // not.
    void smallPercent_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("tag"); // "-" : nothing changes
        QTest::newRow("percent sign") << "5%"
                                      << "0.05";
        QTest::newRow("plain") << "5"
                               << "0.05";
        // The division must not leave stray digits in the text: 1.1 becomes 0.011 and not a longer
        // neighbour of it.
        QTest::newRow("single precision") << "1.1"
                                          << "0.011";
        QTest::newRow("decimal comma") << "2,5%"
                                       << "0.025";
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("negative") << "-1"
                                  << "-";
        QTest::newRow("no number") << "abc"
                                   << "-";
        QTest::newRow("empty") << ""
                               << "-";
        QTest::newRow("only the sign") << "%"
                                       << "-";
        QTest::newRow("number and words") << "5 percent"
                                          << "-";
    }
    void smallPercent()
    {
        QFETCH(QString, answer);
        QFETCH(QString, tag);
        QCOMPARE(SmallPercentFromAnswer(answer).value_or(QStringLiteral("-")), tag);
    }

    // SmallPercentDefaultAnswer goes the other way, from the stored fraction to the text offered
    // in the prompt, and accepts a comma as the decimal sign. ReadNumberText allows blanks around
    // the number but refuses a comma and a point together, as well as trailing letters.
    void storedNumberTexts()
    {
        QCOMPARE(SmallPercentDefaultAnswer(QStringLiteral("0.01")), QStringLiteral("1%"));
        QCOMPARE(SmallPercentDefaultAnswer(QStringLiteral("0,05")), QStringLiteral("5%"));
        QCOMPARE(ReadNumberText(QStringLiteral(" 0,12 ")).value_or(-1), 0.12);
        QVERIFY(!ReadNumberText(QStringLiteral("1,000.5")));
        QVERIFY(!ReadNumberText(QStringLiteral("0.1x")));
        QCOMPARE(SingleText(0.12), QStringLiteral("0.12"));
    }

    void choiceGroupKeepsOneMark()
    {
        QAction parent;
        parent.setObjectName(QStringLiteral("mnuFileMRUAddDelay"));
        // One slot more than the group has, so that indexes 1 to 5 match the menu's own. Slot 0
        // stays null in items and lies outside the range passed to SelectChoice.
        QAction children[6];
        QAction* items[6] {};
        for (int i = 1; i <= 5; ++i) {
            children[i].setCheckable(true);
            items[i] = &children[i];
        }
        SetMenuTag(&parent, QStringLiteral("2"));
        children[2].setChecked(true);

        // Moves the mark up and then down, so items on both sides of the new choice have to be
        // cleared. After the loop the choice is 1, which the checks below rely on.
        for (int index : { 4, 1 }) {
            QVERIFY(SelectChoice(&parent, items, 1, 5, index));
            QCOMPARE(MenuTag(&parent), QString::number(index));
            for (int i = 1; i <= 5; ++i)
                QCOMPARE(children[i].isChecked(), i == index);
        }
        // The value is stored under the parent's object name, which is why the parent needs one
        // before SelectChoice is called.
        QCOMPARE(stored(QStringLiteral("mnuFileMRUAddDelay")).toInt(), 1);
        QCOMPARE(MruAddDelayForIndex(1), 500);

        // The current choice again writes nothing.
        RegRemoveValue(
            HKEY_CURRENT_USER, kCorvaneSettingsKey, QStringLiteral("mnuFileMRUAddDelay"));
        // The value was just removed, so if it is still missing after the call, nothing was
        // written. The result false tells the caller that nothing changed.
        QVERIFY(!SelectChoice(&parent, items, 1, 5, 1));
        QVERIFY(children[1].isChecked());
        QVERIFY(!stored(QStringLiteral("mnuFileMRUAddDelay")).isValid());
        // An index outside the group changes nothing.
        QVERIFY(!SelectChoice(&parent, items, 1, 5, 6));
        QCOMPARE(MenuTag(&parent), QStringLiteral("1"));
    }

    void rememberFoldersEnablesItsNeighbours()
    {
        QAction remember, setFolders, rememberFtp;
        remember.setObjectName(QStringLiteral("mnuConfigureRememberFolders"));
        for (QAction* a : { &remember, &rememberFtp })
            a->setCheckable(true);
        remember.setChecked(true);
        rememberFtp.setChecked(true);
        // The rule sets the enabled states from the present mark, without a click and without
        // changing a mark: while folders are remembered, choosing them by hand is off and
        // remembering FTP is available.
        ApplyRememberFoldersRule(&remember, &setFolders, &rememberFtp);
        QVERIFY(!setFolders.isEnabled());
        QVERIFY(rememberFtp.isEnabled());

        // The click flips the mark itself, so the action is passed in with its old state. It then
        // stores the new state and applies the same rule to the neighbours.
        RememberFoldersClick(&remember, &setFolders, &rememberFtp);
        QVERIFY(!remember.isChecked());
        QVERIFY(setFolders.isEnabled());
        QVERIFY(!rememberFtp.isEnabled());
        QVERIFY(!rememberFtp.isChecked()); // cleared, not stored
        QCOMPARE(stored(QStringLiteral("mnuConfigureRememberFolders")).toInt(), 0);
        QVERIFY(!stored(QStringLiteral("mnuConfigureRememberFtp")).isValid());

        // Turning it back on makes the FTP item available again but doesn't bring back the mark
        // the first click cleared.
        RememberFoldersClick(&remember, &setFolders, &rememberFtp);
        QVERIFY(remember.isChecked());
        QVERIFY(!setFolders.isEnabled());
        QVERIFY(rememberFtp.isEnabled());
        QVERIFY(!rememberFtp.isChecked()); // stays off until clicked
        QCOMPARE(stored(QStringLiteral("mnuConfigureRememberFolders")).toInt(), 1);
    }

    void startupWithTheSystem()
    {
        const QString program = QStringLiteral("/opt/corvane dir/bin/corvane");
        const QString entry = platform::AutostartEntryPath(QStringLiteral("Corvane"));
        // Makes sure the entry lies inside the test's own folder before it is written and removed
        // below, so the autostart folder of the user running the tests isn't touched.
        QVERIFY(entry.startsWith(m_env.path()));
        QAction item;
        item.setCheckable(true);
        QVERIFY(!StartupWithSystemOn(program));

        StartupWithSystemClick(&item, program);
        QVERIFY(item.isChecked());
        QVERIFY(StartupWithSystemOn(program));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The program path has a blank, so Exec must hold it in quotes; unquoted it would read as
        // /opt/corvane with an argument.
        QVERIFY(f.readAll().contains("\nExec=\"/opt/corvane dir/bin/corvane\"\n"));
        f.close();
        // Another program's path, or an entry the desktop's settings removed, is off.
        QVERIFY(!StartupWithSystemOn(QStringLiteral("/usr/bin/other")));
        QVERIFY(QFile::remove(entry));
        QVERIFY(!StartupWithSystemOn(program));

        QVERIFY(QDir().mkpath(QFileInfo(entry).absolutePath()));
        // An entry that names no program. The item still carries the mark from the first click, so
        // this click turns the option off and removes the file, whatever the file holds.
        QVERIFY(writeFile(entry, "[Desktop Entry]\n"));
        StartupWithSystemClick(&item, program);
        QVERIFY(!item.isChecked());
        QVERIFY(!QFileInfo::exists(entry));
        // The default is an empty string, so a missing value and an empty one both count as off.
        QVERIFY(
            RegReadValue(HKEY_LOCAL_MACHINE, kRunKey, QStringLiteral("Corvane"), QString(), false)
                .toString()
                .isEmpty());
    }

    // Just the last extension goes, so my.edit.bin gives my.edit. Dots in folder names don't
    // count, and a leading dot starts a hidden name, not an extension: .ed stays whole.
    void editorCaption_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("caption");
        QTest::newRow("program") << "/usr/bin/gedit"
                                 << "gedit";
        QTest::newRow("extension") << "/opt/ed/ed.sh"
                                   << "ed";
        QTest::newRow("dotted folder") << "/opt/v1.2/editor"
                                       << "editor";
        QTest::newRow("two dots") << "/x/my.edit.bin"
                                  << "my.edit";
        QTest::newRow("hidden file") << "/x/.ed"
                                     << ".ed";
    }
    void editorCaption()
    {
        QFETCH(QString, path);
        QFETCH(QString, caption);
        QCOMPARE(EditorCaption(path), caption);
    }

    void defaultApplicationForPlainText()
    {
        const QString config = m_env.folder(QStringLiteral("cfg"));
        const QString user = m_env.folder(QStringLiteral("data1"));
        const QString system = m_env.folder(QStringLiteral("data2"));
        const QStringList data { user, system };
        QVERIFY(QDir().mkpath(user + QStringLiteral("/applications")));
        QVERIFY(QDir().mkpath(system + QStringLiteral("/applications")));
        // Without a list in any of the folders there is no default, and the result is empty.
        QVERIFY(!DefaultApplicationFor(QStringLiteral("text/plain"), { config }, data));

        QVERIFY(writeFile(system + QStringLiteral("/applications/mimeapps.list"),
            "[Default Applications]\ntext/plain=sys.desktop\n"));
        QVERIFY(writeFile(system + QStringLiteral("/applications/sys.desktop"),
            "[Desktop Entry]\nType=Application\nName=Sys\nExec=sysedit %F\n"));
        QVERIFY(writeFile(user + QStringLiteral("/applications/mine.desktop"),
            "[Desktop Entry]\nType=Application\nName=Mine\nExec=\"/opt/my editor\" %f\n"));
        // The config folder has no list yet, so the one in the system's applications folder
        // decides.
        QCOMPARE(DefaultApplicationFor(QStringLiteral("text/plain"), { config }, data)->id,
            QStringLiteral("sys.desktop"));

        // The user's list first; an id that reaches outside applications/ is skipped.
        QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"),
            "[Added Associations]\ntext/plain=sys.desktop\n[Default Applications]\n"
            "text/html=sys.desktop\ntext/plain=../evil.desktop;mine.desktop;\n"));
        const auto app = DefaultApplicationFor(QStringLiteral("text/plain"), { config }, data);
        QVERIFY(app);
        QCOMPARE(app->id, QStringLiteral("mine.desktop"));
        QString program;
        QStringList arguments;
        // An empty file name still yields the program, which is how an editor's path can be had
        // without a file to open.
        QVERIFY(ExecCommandForFile(*app, QString(), QString(), &program, &arguments));
        QCOMPARE(program, QStringLiteral("/opt/my editor"));
    }

    // A pipe as a mime list, as the entry it names, or behind a link in its
    // place is passed over without waiting on it: the next list decides, and
    // the main window's load (which asks for the default editor) goes on.
    void pipesInTheMimeLists_data()
    {
        QTest::addColumn<QString>("pipeAt"); // below the user's config or data folder
        QTest::newRow("mimeapps.list") << "cfg/mimeapps.list";
        QTest::newRow("the entry it names") << "data1/applications/ed.desktop";
        QTest::newRow("a link to a pipe as the entry") << "link:data1/applications/ed.desktop";
    }
    void pipesInTheMimeLists()
    {
        QFETCH(QString, pipeAt);
        const QString root = m_env.folder(QStringLiteral("pipes/") + QTest::currentDataTag());
        const QString config = root + QStringLiteral("/cfg");
        const QString user = root + QStringLiteral("/data1");
        const QString system = root + QStringLiteral("/data2");
        QVERIFY(QDir().mkpath(config));
        QVERIFY(QDir().mkpath(user + QStringLiteral("/applications")));
        QVERIFY(QDir().mkpath(system + QStringLiteral("/applications")));
        // A real executable file, since DefaultEditorPath has to return this very path below.
        const QString editor = root + QStringLiteral("/sysedit");
        QVERIFY(writeFile(editor, "#!/bin/sh\n"));
        QVERIFY(QFile::setPermissions(editor, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(writeFile(system + QStringLiteral("/applications/mimeapps.list"),
            "[Default Applications]\ntext/plain=sys.desktop\n"));
        QVERIFY(writeFile(system + QStringLiteral("/applications/sys.desktop"),
            "[Desktop Entry]\nType=Application\nName=Sys\nExec=\"" + QFile::encodeName(editor)
                + "\" %F\n"));
        // Unless the pipe takes the place of this list, a normal one is written that names
        // ed.desktop. That leads the lookup to the pipe lying where the entry should be.
        if (!pipeAt.startsWith(QLatin1String("cfg")))
            QVERIFY(writeFile(config + QStringLiteral("/mimeapps.list"),
                "[Default Applications]\ntext/plain=ed.desktop;\n"));
        const bool viaLink = pipeAt.startsWith(QLatin1String("link:"));
        // Cuts the five characters of "link:" off the row's text, leaving the path below root
        // where the pipe or the link goes.
        const QString at = root + QLatin1Char('/') + pipeAt.mid(viaLink ? 5 : 0);
        // For a link the pipe itself sits at root/pipe and the link points to it; otherwise the
        // pipe takes the place directly.
        const QByteArray pipe = QFile::encodeName(viaLink ? root + QStringLiteral("/pipe") : at);
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        if (viaLink)
            QCOMPARE(::symlink(pipe.constData(), QFile::encodeName(at).constData()), 0);
        // Run in a child because an open that waits on a pipe would not return. The environment
        // changes made inside also stay there and don't reach later tests.
        const ChildOutcome outcome = RunInChild([&] {
            const auto app
                = DefaultApplicationFor(QStringLiteral("text/plain"), { config }, { user, system });
            // DefaultEditorPath takes no folders, so it is steered through the XDG variables to
            // the ones used above. XDG_CONFIG_DIRS names a folder that isn't created, which keeps
            // the machine's own lists out.
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
            qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/none")));
            qputenv("XDG_DATA_HOME", QFile::encodeName(user));
            qputenv("XDG_DATA_DIRS", QFile::encodeName(system));
            return app && app->id == QLatin1String("sys.desktop") && DefaultEditorPath() == editor;
        });
        QCOMPARE(outcome, ChildOutcome::Passed);
    }

    // Bold means weight 700 exactly; 600 and 800 both count as not bold. Sizes are cut to whole
    // points, so 10.5 gives 10 and not 11.
    void fontDialogAnswers_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bold");
        QTest::newRow("bold") << 12.0 << 700 << 12 << true;
        QTest::newRow("semi-bold is not bold") << 12.0 << 600 << 12 << false;
        QTest::newRow("extra-bold is not bold") << 12.0 << 800 << 12 << false;
        QTest::newRow("tenths toward zero") << 10.5 << 400 << 10 << false;
    }
    void fontDialogAnswers()
    {
        QFETCH(double, points);
        QFETCH(int, weight);
        QFETCH(int, size);
        QFETCH(bool, bold);
        QFont answer(QStringLiteral("DejaVu Sans"));
        answer.setPointSizeF(points);
        answer.setWeight(QFont::Weight(weight));
        m_prompts->fontAnswers = { answer };
        // Differs from the answer in name and size, so the checks can tell the font offered to the
        // dialog from the one it returned.
        FontChoice font { QStringLiteral("Terminal"), 6, true };
        QCOMPARE(ShowFontDialog(nullptr, &font), size);
        QCOMPARE(m_prompts->lastFontOffered.family(), QStringLiteral("Terminal"));
        QVERIFY(m_prompts->lastFontOffered.bold());
        QCOMPARE(font.name, QStringLiteral("DejaVu Sans"));
        QCOMPARE(font.size, float(size));
        QCOMPARE(font.bold, bold);
    }

    // With no answer queued the recorder acts as a cancelled dialog. The result is 0, which can't
    // be a chosen size, and the caller's font keeps its values.
    void fontDialogCancelChangesNothing()
    {
        m_prompts->fontAnswers.clear();
        FontChoice font { QStringLiteral("Terminal"), 6, false };
        QCOMPARE(ShowFontDialog(nullptr, &font), 0);
        QCOMPARE(font.name, QStringLiteral("Terminal"));
        QCOMPARE(font.size, 6.0f);
    }

    void fontsStoredAndReadBack()
    {
        // These first reads expect the defaults, so no earlier test may store a font.
        QCOMPARE(ReadFontChoice(FontKind::File).name, QStringLiteral("MS Sans Serif"));
        QCOMPARE(ReadFontChoice(FontKind::File).size, 8.0f);
        QCOMPARE(ReadFontChoice(FontKind::Viewer).name, QStringLiteral("Terminal"));
        QCOMPARE(ReadFontChoice(FontKind::Tab).size, 6.0f);
        WriteFontChoice(FontKind::Tab, { QStringLiteral("Sans"), 11, true });
        const FontChoice tab = ReadFontChoice(FontKind::Tab);
        QCOMPARE(tab.name, QStringLiteral("Sans"));
        QCOMPARE(tab.size, 11.0f);
        QVERIFY(tab.bold);
        // Bold is stored as the number 1 under a name made for the tab font.
        QCOMPARE(stored(QStringLiteral("g_ConfigureFontsTab_Bold")).toInt(), 1);
    }
};

QTEST_MAIN(tst_optionrules)
#include "tst_optionrules.moc"
