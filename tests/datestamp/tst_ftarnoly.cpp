// Tarnoly's window on real files in a temp folder, under a fixed time zone
// (Europe/Berlin) and a fixed clock.

#include "datestamp/fTarnoly.h"
#include "datestamp/mDateStamp.h"
#include "datestamp/mFileTimes.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tarnoly;

namespace {

// kNow names no zone and so means local time; it is what the form's clock reports. kOld is in UTC
// and shows in Berlin as 1999-09-09 11:09:09 AM, which marks a file that was not stamped.
const QDateTime kNow(QDate(2026, 12, 16), QTime(14, 5, 9));
const QDateTime kOld(QDate(1999, 9, 9), QTime(9, 9, 9), Qt::UTC);

// Sets a file's accessed and modified times.
void SetTimes(const QString& path, const QDateTime& accessed, const QDateTime& modified)
{
    // utimensat takes the accessed time first and the modified time second. The nanoseconds stay 0
    // from the initialiser.
    timespec ts[2] {};
    ts[0].tv_sec = accessed.toSecsSinceEpoch();
    ts[1].tv_sec = modified.toSecsSinceEpoch();
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, 0) == 0);
}

// Formats with the program's own functions, so a file's time can be compared directly with the
// text typed into a row.
QString Shown(const QDateTime& t)
{
    return FormatDateTimeText(WallClockOf(t.toLocalTime()));
}

QString ModifiedText(const QString& path)
{
    return Shown(QFileInfo(path).fileTime(QFileDevice::FileModificationTime));
}

QString AccessedText(const QString& path)
{
    return Shown(QFileInfo(path).fileTime(QFileDevice::FileAccessTime));
}

} // namespace

// init gives each test a fresh temp folder and a fresh recorder for prompts. The tests open a form
// through makeForm, work its controls as a user would, and then look at the files, the boxes or
// the recorded prompts; cleanup takes folder and recorder away again.
class TstFTarnoly : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modify_data();
    void modify();
    void readOnlyFilesAndFolders_data();
    void readOnlyFilesAndFolders();
    void linksAreNotFollowedAndFailuresReported();
    void dateBoxValidation_data();
    void dateBoxValidation();
    void incrementBoxKeepsANumber();
    void clockLabelFillsRows();
    void listMouse();
    void commandLine_data();
    void commandLine();

private:
    std::unique_ptr<fTarnoly> makeForm(const QStringList& arguments);
    QString makeFile(const QString& name);
    QStringList listedPaths(fTarnoly& form);

    std::unique_ptr<TestEnvironment> m_env;
    QString m_dir;
    // Borrowed: Prompts holds the object from init until cleanup, so this must not be used once
    // another one has been set.
    RecordingPrompts* m_prompts = nullptr;
    QStringList m_opened;
};

void TstFTarnoly::initTestCase()
{
    // Set once for the whole run. It only notes the path, so listMouse can tell that something was
    // to be opened without a program being started.
    PTxShList::setFileOpener([this](const QString& path) {
        m_opened << path;
        return true;
    });
}

void TstFTarnoly::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_dir = m_env->folder("files");
    auto prompts = std::make_unique<RecordingPrompts>();
    // Taken before the move, which leaves the unique_ptr empty.
    m_prompts = prompts.get();
    Prompts::set(std::move(prompts));
    m_opened.clear();
}

void TstFTarnoly::cleanup()
{
    Prompts::set(nullptr);
    m_prompts = nullptr;
    // Read-only folders would stop the temp folder's removal.
    const QString files = m_dir;
    for (const QFileInfo& fi : QDir(files).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        ::chmod(QFile::encodeName(fi.filePath()).constData(), 0755);
    // Comes last, because the loop above still needs the folder to give its entries back their
    // permissions.
    m_env.reset();
}

std::unique_ptr<fTarnoly> TstFTarnoly::makeForm(const QStringList& arguments)
{
    // The lambda holds the clock still at kNow, so the texts the form fills in at the start are
    // known beforehand.
    auto form = std::make_unique<fTarnoly>(arguments, [] { return kNow; });
    return form;
}

// Creates a one-byte file dated kOld and returns its path, or an empty string when it cannot be
// opened for writing. The times are set after the close, because writing would move the modified
// time on.
QString TstFTarnoly::makeFile(const QString& name)
{
    const QString path = m_dir + '/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("x");
    f.close();
    SetTimes(path, kOld, kOld);
    return path;
}

// Gives the paths in list order, which matters because the step a file gets depends on its
// position.
QStringList TstFTarnoly::listedPaths(fTarnoly& form)
{
    QStringList paths;
    for (int i = 0; i < form.ShLD->Items().Count(); ++i)
        paths << form.ShLD->Items().Item(i).PathName();
    return paths;
}

// A checked item is expected to get the row's date plus its position, counted from 0, times the
// increment. With March 23 and 1 day, item 0 keeps March 23 and item 3 gets March 26. An increment
// of 0 gives the same date to them all.
void TstFTarnoly::modify_data()
{
    QTest::addColumn<QStringList>("rows"); // created, accessed, modified
    QTest::addColumn<QList<int>>("inc"); // per row
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QList<int>>("checked"); // list positions
    QTest::addColumn<bool>("ok"); // the answer to the warning
    QTest::addColumn<QStringList>("modified"); // per item; empty: unchanged
    QTest::addColumn<QStringList>("accessed"); // per item; empty: not looked at

    const QString d = QStringLiteral("2001-03-23 10:00:00 AM");
    // The step crosses the change to summer time: the clock time stays.
    QTest::newRow("days, all checked") << QStringList { d, d, d } << QList<int> { 1, 0, 1 }
                                       << "Day(s)" << QList<int> { 0, 1, 2, 3 } << true
                                       << QStringList { d, "2001-03-24 10:00:00 AM",
                                              "2001-03-25 10:00:00 AM", "2001-03-26 10:00:00 AM" }
                                       << QStringList { d, d, d, d };
    // Only items 0 and 3 are checked, yet item 3 still moves three days: the position in the list
    // counts, not the position among the checked items.
    QTest::newRow("days, unchecked items still counted")
        << QStringList { d, d, d } << QList<int> { 1, 0, 1 } << "Day(s)" << QList<int> { 0, 3 }
        << true << QStringList { d, "", "", "2001-03-26 10:00:00 AM" }
        << QStringList { d, "", "", d };
    // Each date is reckoned from January 31, not from the item before: position 1 is clipped to
    // February 29, while position 2 is back at March 31.
    QTest::newRow("months clip to the month's end")
        << QStringList { d, d, "2004-01-31 11:30:00 PM" } << QList<int> { 0, 0, 1 } << "Month(s)"
        << QList<int> { 0, 1, 2, 3 } << true
        << QStringList { "2004-01-31 11:30:00 PM", "2004-02-29 11:30:00 PM",
               "2004-03-31 11:30:00 PM", "2004-04-30 11:30:00 PM" }
        << QStringList();
    QTest::newRow("Feb 28 in a common year")
        << QStringList { d, d, "2003-01-31 08:00:00 AM" } << QList<int> { 0, 0, 1 } << "Month(s)"
        << QList<int> { 0, 1, 2 } << true
        << QStringList { "2003-01-31 08:00:00 AM", "2003-02-28 08:00:00 AM",
               "2003-03-31 08:00:00 AM", "" }
        << QStringList();
    // Only the modified row is unset, so the accessed times are still written while the modified
    // ones keep kOld.
    QTest::newRow("not set leaves that time alone")
        << QStringList { d, d, "(Not Set)" } << QList<int> { 0, 0, 0 } << "Minute(s)"
        << QList<int> { 0, 1, 2, 3 } << true << QStringList { "", "", "", "" }
        << QStringList { d, d, d, d };
    QTest::newRow("cancel changes nothing")
        << QStringList { d, d, d } << QList<int> { 0, 0, 0 } << "Minute(s)"
        << QList<int> { 0, 1, 2, 3 } << false << QStringList { "", "", "", "" } << QStringList();
}

void TstFTarnoly::modify()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, inc);
    QFETCH(QString, unit);
    QFETCH(QList<int>, checked);
    QFETCH(bool, ok);
    QFETCH(QStringList, modified);
    QFETCH(QStringList, accessed);

    for (const char* name : { "f0.txt", "f1.txt", "f2.txt", "f3.txt" })
        QVERIFY(!makeFile(QLatin1String(name)).isEmpty());
    auto form = makeForm({ m_dir });
    // Runs the event loop until the four items are there or the wait times out, so the list may
    // fill after the constructor returns.
    QTRY_COMPARE(form->ShLD->Items().Count(), 4);
    const QStringList paths = listedPaths(*form);
    // The expected values go by position, so the list must be in name order.
    QCOMPARE(QFileInfo(paths.at(2)).fileName(), QStringLiteral("f2.txt"));
    const QString untouched = Shown(kOld);

    for (int r = 0; r < 3; ++r) {
        form->txtChange[r]->setText(rows.at(r));
        form->txtInc[r]->setText(QString::number(inc.at(r)));
    }
    form->cboInc->setCurrentText(unit);
    for (int i : checked)
        form->ShLD->Items().Item(i).setChecked(true);

    // The answer has to be queued before the click, since the question comes up while click() is
    // still running.
    m_prompts->buttonAnswers << (ok ? QMessageBox::Ok : QMessageBox::Cancel);
    form->cmdChange->click();
    // One message and no more: the question itself, with no report of failed files after it.
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    QCOMPARE(m_prompts->asked.at(0).text,
        QStringLiteral("Warning: Do you wish to alter the checked items in the following "
                       "folder?\n\n%1\n")
            .arg(m_dir));

    for (int i = 0; i < 4; ++i) {
        // An empty entry stands for kOld, the date makeFile gave the file.
        const QString want = modified.at(i).isEmpty() ? untouched : modified.at(i);
        QCOMPARE(ModifiedText(paths.at(i)), want);
        if (!accessed.isEmpty() && !accessed.at(i).isEmpty())
            QCOMPARE(AccessedText(paths.at(i)), accessed.at(i));
    }

    // The created time cannot be set: said once in the caption when it was asked for.
    const bool createdAsked = ok && rows.at(0) != QLatin1String("(Not Set)");
    // The caption must differ from kCaption exactly when the change went ahead with a created
    // date. Each row of the table gives one, so here it comes down to the answer.
    QCOMPARE(form->windowTitle() != fTarnoly::kCaption, createdAsked);
}

void TstFTarnoly::readOnlyFilesAndFolders_data()
{
    QTest::addColumn<bool>("includeReadOnly");
    QTest::newRow("read-only skipped") << false;
    QTest::newRow("include if readonly") << true;
}

void TstFTarnoly::readOnlyFilesAndFolders()
{
    QFETCH(bool, includeReadOnly);

    const QString ro = makeFile(QStringLiteral("b-readonly.txt"));
    const QString rw = makeFile(QStringLiteral("c-writable.txt"));
    const QString folder = m_dir + "/a-folder";
    QVERIFY(QDir().mkdir(folder));
    SetTimes(folder, kOld, kOld);
    QVERIFY(::chmod(QFile::encodeName(ro).constData(), 0444) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);

    auto form = makeForm({ m_dir });
    QTRY_COMPARE(form->ShLD->Items().Count(), 3);
    form->chkClrRO->setChecked(includeReadOnly);
    const QString d = QStringLiteral("2010-06-01 12:00:00 PM");
    for (QLineEdit* box : form->txtChange)
        box->setText(d);
    form->cmdCheck[1]->click(); // Check All
    for (int i = 0; i < 3; ++i)
        QVERIFY(form->ShLD->Items().Item(i).Checked());
    // No answer is queued here, so the test counts on the recorder's own default letting the
    // change go ahead.
    form->cmdChange->click();

    QCOMPARE(ModifiedText(rw), d);
    QCOMPARE(ModifiedText(ro), includeReadOnly ? d : Shown(kOld));
    // The file must still be read-only afterwards in both rows: a write permission needed for the
    // stamping must not be left behind.
    QCOMPARE(QFileInfo(ro).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(ro).permissions() & QFileDevice::ReadOwner, QFileDevice::ReadOwner);
    // Folders are never changed, read-only or not.
    QCOMPARE(ModifiedText(folder), Shown(kOld));
    QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());

    form->cmdCheck[0]->click(); // Uncheck All
    for (int i = 0; i < 3; ++i)
        QVERIFY(!form->ShLD->Items().Item(i).Checked());
}

// A checked link is not followed out of the folder; it and a file that cannot
// be opened for writing are named to the user, the rest is stamped.
void TstFTarnoly::linksAreNotFollowedAndFailuresReported()
{
    const QString plain = makeFile(QStringLiteral("a-plain.txt"));
    const QString outside = m_env->path() + QStringLiteral("/outside.txt");
    // The copy lies outside the listed folder and gets new times from the copying, so it is dated
    // kOld again to make a later change visible.
    QFile(plain).copy(outside);
    SetTimes(outside, kOld, kOld);
    QVERIFY(QFile::link(outside, m_dir + QStringLiteral("/b-link")));
    // Root opens any file for writing unless it is immutable.
    const QString locked = makeFile(QStringLiteral("c-locked.txt"));
    // Stays false where the flag or the mode cannot be set; the checks on the locked file are then
    // left out.
    bool lockedMade = false;
    if (::geteuid() == 0) {
        const int fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
        int flags = 0;
        // The present flags are read first so that adding one keeps the others.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            lockedMade = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    } else {
        lockedMade = ::chmod(QFile::encodeName(locked).constData(), 0) == 0;
    }

    auto form = makeForm({ m_dir });
    QTRY_COMPARE(form->ShLD->Items().Count(), 3);
    const QString d = QStringLiteral("2010-06-01 12:00:00 PM");
    for (QLineEdit* box : form->txtChange)
        box->setText(d);
    form->cmdCheck[1]->click();
    const int before = m_prompts->count(QStringLiteral("message"));
    form->cmdChange->click();

    QCOMPARE(ModifiedText(plain), d);
    QCOMPARE(ModifiedText(outside), Shown(kOld));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), before + 2); // the question, the report
    const QString report = m_prompts->asked.last().text;
    QVERIFY2(report.contains(QLatin1String("b-link: a link")), qPrintable(report));
    QVERIFY(!report.contains(QLatin1String("a-plain.txt")));
    if (lockedMade) {
        QVERIFY2(
            report.contains(QLatin1String("c-locked.txt: cannot be opened")), qPrintable(report));
        QCOMPARE(ModifiedText(locked), Shown(kOld));
    }
    // An immutable file can be neither deleted nor given a new mode, so the chmod in cleanup would
    // not help. The flag has to go before the temp folder is removed.
    if (::geteuid() == 0 && lockedMade) {
        const int fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
        int flags = 0;
        QVERIFY(fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0);
        flags &= ~FS_IMMUTABLE_FL;
        QVERIFY(::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
    }
}

void TstFTarnoly::dateBoxValidation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left"); // the box's text after leaving it
    QTest::addColumn<int>("beeps");

    // The box starts with the form's clock, kNow, and refused text must bring this date back.
    const QString before = QStringLiteral("2026-12-16 02:05:09 PM");
    QTest::newRow("a word") << "yesterday" << before << 1;
    QTest::newRow("no such day") << "2001-02-30" << before << 1;
    QTest::newRow("short 24-hour") << "2001-2-3 13:04"
                                   << "2001-02-03 01:04:00 PM" << 0;
    // No date either, but accepted as it stands, without a beep.
    QTest::newRow("not set stays") << "(Not Set)"
                                   << "(Not Set)" << 0;
}

void TstFTarnoly::dateBoxValidation()
{
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QFETCH(int, beeps);

    auto form = makeForm({ m_dir });
    form->show();
    // Keyboard focus needs an active window; without one, hasFocus would not become true.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QLineEdit* box = form->txtChange[2];
    box->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(box->hasFocus());
    // The selection makes the typing replace the old date. The text is then compared while the box
    // still has the focus, which shows that nothing is corrected during typing.
    box->selectAll();
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), typed);
    // Moving the focus away is what starts the check of the text.
    form->txtChange[1]->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(form->txtChange[1]->hasFocus());

    QCOMPARE(box->text(), left);
    QCOMPARE(m_prompts->count(QStringLiteral("beep")), beeps);
}

void TstFTarnoly::incrementBoxKeepsANumber()
{
    auto form = makeForm({ m_dir });
    QLineEdit* box = form->txtInc[0];
    QCOMPARE(box->text(), QStringLiteral("0"));
    // Each change is rewritten at once to the number the text starts with, so empty text or a word
    // becomes 0 and 12abc becomes 12.
    box->clear();
    QCOMPARE(box->text(), QStringLiteral("0"));
    box->setText(QStringLiteral("12abc"));
    QCOMPARE(box->text(), QStringLiteral("12"));
    box->setText(QStringLiteral("x"));
    QCOMPARE(box->text(), QStringLiteral("0"));
}

void TstFTarnoly::clockLabelFillsRows()
{
    QDateTime now = kNow;
    // The clock reads now by reference, so the test moves time on by assigning to it. now is
    // declared first and so outlives the form.
    fTarnoly form({ m_dir }, [&now] { return now; });
    QCOMPARE(form.lblST->text(), QStringLiteral(" 2026-12-16 02:05:09 PM"));
    QCOMPARE(form.cboInc->currentText(), QStringLiteral("Minute(s)"));
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(form.txtChange[r]->text(), QStringLiteral("2026-12-16 02:05:09 PM"));
        QCOMPARE(form.txtChangeTag(r), form.txtChange[r]->text());
    }

    now = QDateTime(QDate(2027, 1, 2), QTime(0, 0, 1));
    // One row is changed by hand to show that the click on the label overwrites it too, not just
    // rows that still hold the old clock time.
    form.txtChange[1]->setText(QStringLiteral("2001-01-01 12:00:00 AM"));
    // Called directly, so the test need not wait for the timer to fire.
    form.tmrST_Timer();
    QCOMPARE(form.lblST->text(), QStringLiteral(" 2027-01-02 12:00:01 AM"));
    QTest::mouseClick(form.lblST, Qt::LeftButton);
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(form.txtChange[r]->text(), QStringLiteral("2027-01-02 12:00:01 AM"));
        QCOMPARE(form.txtChangeTag(r), QStringLiteral("2027-01-02 12:00:01 AM"));
    }
}

void TstFTarnoly::listMouse()
{
    const QString path = makeFile(QStringLiteral("stamp.txt"));
    // 03:04:05 UTC in January is 04:04:05 in Berlin, and 09:10:11 UTC in July is 11:10:11, so the
    // texts expected below cover both offsets.
    SetTimes(path, QDateTime(QDate(2002, 1, 2), QTime(3, 4, 5), Qt::UTC),
        QDateTime(QDate(2002, 7, 8), QTime(9, 10, 11), Qt::UTC));
    // The test cannot choose the created time, so it is read from the file and put into the
    // expected texts.
    const std::optional<FileTimes> times = ReadFileTimes(path);
    QVERIFY(times.has_value());

    auto form = makeForm({ m_dir });
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_COMPARE(form->ShLD->Items().Count(), 1);
    auto* view = qobject_cast<QAbstractItemView*>(form->ShLD->ViewWidget());
    QVERIFY(view);
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
    // An empty rectangle has its centre no further right than 0, and the clicks would then miss
    // the row.
    QVERIFY(at.x() > 0);

    // A click shows the file's own dates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(form->txtFileName->text(), path);
    // Accessed is shown as a date without a time, unlike the other two.
    QCOMPARE(form->lblOriginal->text(),
        QStringLiteral("Created  : %1\nModified : 2002-07-08 11:10:11 AM\nAccessed : 2002-01-02")
            .arg(FileTimeToText(times->created, false)));

    // A right click puts them into the rows.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(form->txtChange[RowCreated]->text(), FileTimeToText(times->created, false));
    QCOMPARE(form->txtChange[RowAccessed]->text(), QStringLiteral("2002-01-02 04:04:05 AM"));
    QCOMPARE(form->txtChange[RowWritten]->text(), QStringLiteral("2002-07-08 11:10:11 AM"));
    QCOMPARE(form->txtChangeTag(RowWritten), QStringLiteral("2002-07-08 11:10:11 AM"));

    // A double click toggles the check mark and opens nothing.
    PTxShListItem item = form->ShLD->Items().Item(0);
    QVERIFY(!item.Checked());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(item.Checked());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(!item.Checked());
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(form->ShLD->Folder()->PathName(), m_dir);
}

// The rows are built before init has made the temp folder, so they hold placeholders that the test
// fills in.
void TstFTarnoly::commandLine_data()
{
    QTest::addColumn<QStringList>("args"); // %1 is the temp folder
    QTest::addColumn<QString>("folder"); // %1 is the temp folder, %2 home

    QTest::newRow("quoted, with a blank") << QStringList { "\"%1/a b\"" } << "%1/a b";
    QTest::newRow("quoted, split by a shell") << QStringList { "\"%1/a", "b\"" } << "%1/a b";
    QTest::newRow("plain") << QStringList { "%1/a b" } << "%1/a b";
    QTest::newRow("none: home") << QStringList() << "%2";
    QTest::newRow("missing: home") << QStringList { "%1/none" } << "%2";
}

void TstFTarnoly::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QVERIFY(QDir().mkpath(m_dir + "/a b"));
    for (QString& a : args)
        a.replace(QLatin1String("%1"), m_dir);
    folder.replace(QLatin1String("%1"), m_dir).replace(QLatin1String("%2"), QDir::homePath());

    auto form = makeForm(args);
    QCOMPARE(form->ShLD->Folder()->PathName(), folder);
    // Only a folder that cannot be shown says so.
    const bool missing = folder == QDir::homePath() && !args.isEmpty();
    QCOMPARE(m_prompts->count(QStringLiteral("message")), missing ? 1 : 0);
}

int main(int argc, char** argv)
{
    // Done before the form and the tests exist, so that file times and typed dates are converted
    // with Berlin's offsets throughout, whatever zone the machine is set to.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    TstFTarnoly test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ftarnoly.moc"
