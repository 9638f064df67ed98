/*
 * Checks how the base folder for application data is worked out from the environment, and which
 * folders below it are named, created or refused. The first slot points the settings at one
 * temporary root. The later tests then set or unset CORVANE_HOME themselves before calling a
 * helper, because the environment belongs to the whole process and still holds the value of the
 * previous row. Rows write "@" for the temporary root, whose path is known only at run time, and
 * the test bodies replace it.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/helpers/WorkingFolders.h"
#include "platform/helpers/mAppPaths.h"

#include <sys/stat.h>
#include <unistd.h>

class tst_AppPaths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void appDataPath_data();
    void appDataPath();
    void appDataFolder_data();
    void appDataFolder();
    void madeFoldersArePrivate();
    void aFolderThatIsNotOursIsNotUsed_data();
    void aFolderThatIsNotOursIsNotUsed();

private:
    // Removed with its contents when the test object goes, so folders made by one row are still
    // there for the next.
    QTemporaryDir m_root;
};

void tst_AppPaths::initTestCase()
{
    // Stops here if no folder could be made, as the paths below are built on this root.
    QVERIFY(m_root.isValid());
    qputenv("CORVANE_REGISTRY", (m_root.path() + "/registry.db").toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_root.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_root.path() + "/data").toUtf8());
    // The row "relative made absolute" depends on this: "rel" is resolved against the current
    // folder and must give "@/rel".
    QDir::setCurrent(m_root.path());
}

void tst_AppPaths::appDataPath_data()
{
    QTest::addColumn<QString>("home"); // CORVANE_HOME; "<unset>" unsets it
    QTest::addColumn<QString>("expected"); // relative to the temp root; "" = unresolved
    QTest::newRow("CORVANE_HOME") << "@/home"
                                  << "@/home";
    QTest::newRow("trailing slash dropped") << "@/home/"
                                            << "@/home";
    QTest::newRow("dots cleaned") << "@/a/../home"
                                  << "@/home";
    QTest::newRow("relative made absolute") << "rel"
                                            << "@/rel";
    QTest::newRow("unset: data home") << "<unset>"
                                      << "@/data/corvane";
    QTest::newRow("empty: data home") << ""
                                      << "@/data/corvane";
    QTest::newRow("root is never a working folder") << "/"
                                                    << "";
    // Cleaning turns "/tmp/.." into "/", so the refusal has to look at the cleaned path and not at
    // the text as given.
    QTest::newRow("root spelt otherwise") << "/tmp/.."
                                          << "";
}

void tst_AppPaths::appDataPath()
{
    QFETCH(QString, home);
    QFETCH(QString, expected);
    if (home == "<unset>")
        qunsetenv("CORVANE_HOME");
    else
        qputenv("CORVANE_HOME", home.replace("@", m_root.path()).toUtf8());
    QCOMPARE(AppDataPath(), expected.replace("@", m_root.path()));
}

void tst_AppPaths::appDataFolder_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("working folder") << "@/home"
                                    << "FtpTmpB"
                                    << "@/home/FtpTmpB";
    QTest::newRow("empty name") << "@/home"
                                << ""
                                << "";
    QTest::newRow("parent") << "@/home"
                            << ".."
                            << "";
    QTest::newRow("itself") << "@/home"
                            << "."
                            << "";
    // A name with a separator is refused outright, not joined to the base as "@/home/etc".
    QTest::newRow("nested or absolute") << "@/home"
                                        << "/etc"
                                        << "";
    // Without a usable base the result is empty; joining anyway would give "/Tmp".
    QTest::newRow("unresolved base") << "/"
                                     << "Tmp"
                                     << "";
}

void tst_AppPaths::appDataFolder()
{
    QFETCH(QString, home);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    qputenv("CORVANE_HOME", home.replace("@", m_root.path()).toUtf8());
    QCOMPARE(AppDataFolder(name), expected.replace("@", m_root.path()));
}

// Made fresh or found open to others, the base and the folder end up 0700.
void tst_AppPaths::madeFoldersArePrivate()
{
    auto modeOf = [](const QString& path) {
        struct stat st;
        // 01000 lies outside the 0777 mask, so a failed stat can never equal an expected mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 01000u;
    };
    const QString fresh = m_root.path() + "/fresh/corvane";
    qputenv("CORVANE_HOME", fresh.toUtf8());
    QCOMPARE(MakeAppDataFolder(QStringLiteral("Tmp")), fresh + "/Tmp");
    QCOMPARE(modeOf(fresh), 0700u);
    QCOMPARE(modeOf(fresh + "/Tmp"), 0700u);

    const QString open = m_root.path() + "/open";
    QVERIFY(QDir().mkpath(open + "/Tmp"));
    // Unlike mkpath, chmod is not subject to the umask, so the starting modes are exactly 0755 and
    // 0777 wherever the test runs.
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(open + "/Tmp").constData(), 0777) == 0);
    qputenv("CORVANE_HOME", open.toUtf8());
    // An empty name means the base itself here, while AppDataFolder answers it with an empty
    // result.
    QCOMPARE(MakeAppDataFolder(QString()), open);
    QCOMPARE(modeOf(open), 0700u);
    QCOMPARE(MakeAppDataFolder(QStringLiteral("Tmp")), open + "/Tmp");
    QCOMPARE(modeOf(open + "/Tmp"), 0700u);
    QCOMPARE(MakeAppDataFolder(QStringLiteral("..")), QString());
}

// A working folder that is a link, a file or another user's folder is not
// made private, nor used: what it leads to keeps its mode and content.
void tst_AppPaths::aFolderThatIsNotOursIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a folder outside") << "link";
    QTest::newRow("file") << "file";
    // Giving a folder to another user takes root, so the row exists only then.
    if (::geteuid() == 0)
        QTest::newRow("another user's folder") << "foreign";
}

void tst_AppPaths::aFolderThatIsNotOursIsNotUsed()
{
    QFETCH(QString, kind);
    // The temporary root outlives a row, so the kind in both names keeps the folders of the rows
    // apart.
    const QString base = m_root.path() + "/notours-" + kind;
    const QString outside = m_root.path() + "/outside-" + kind;
    QVERIFY(QDir().mkpath(base) && QDir().mkpath(outside));
    QFile theirs(outside + "/theirs");
    QVERIFY(theirs.open(QIODevice::WriteOnly));
    theirs.close();
    QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0755) == 0);
    // Asking for the name puts the obstacle exactly where MakeWorkingFolder will look.
    const QString name = WorkingFolderName(WorkingFolder::KeptEdits);
    const QByteArray at = QFile::encodeName(base + "/" + name);
    if (kind == "link") {
        QVERIFY(::symlink(QFile::encodeName(outside).constData(), at.constData()) == 0);
    } else if (kind == "file") {
        QFile f(base + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(::mkdir(at.constData(), 0755) == 0);
        QVERIFY(::chown(at.constData(), 65534, 65534) == 0);
    }
    struct stat before { };
    // lstat describes a link itself; stat would follow it to the outside folder and miss a
    // replaced link.
    QVERIFY(::lstat(at.constData(), &before) == 0);
    qputenv("CORVANE_HOME", base.toUtf8());
    QCOMPARE(MakeWorkingFolder(WorkingFolder::KeptEdits), QString());
    struct stat after { };
    QVERIFY(::lstat(at.constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    // chmod follows links, so a helper that tightened the path without checking it first would
    // show up here as 0700 on the outside folder.
    struct stat out { };
    QVERIFY(::stat(QFile::encodeName(outside).constData(), &out) == 0);
    QCOMPARE(out.st_mode & 07777, mode_t(0755));
    QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList { "theirs" });
}

QTEST_GUILESS_MAIN(tst_AppPaths)
#include "tst_apppaths.moc"
