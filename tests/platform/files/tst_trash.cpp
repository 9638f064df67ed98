// The trash by the items' own bytes, in the form other programs of the
// desktop read: the home trash with names that are not UTF-8 and names that
// collide with earlier entries, the info file taken back when the move
// fails, and each volume's own trash (a tmpfs mounted in a mount namespace of
// the test's own, so nothing outside the test sees it).

#include "platform/files/FolderNames.h"
#include "platform/files/NativeName.h"
#include "platform/files/Trash.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A failed QVERIFY2 returns from this helper only; the calling test is marked as failed but runs
// on.
void writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    QVERIFY2(writeFileNamed(DecodeFileName(path), bytes), path.constData());
}

QByteArray readRaw(const QByteArray& path)
{
    return readFileNamed(DecodeFileName(path));
}

// Uses lstat so that a link counts as an item itself, even when what it leads to is missing.
bool exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Gives the info file up to the date, which a test cannot know beforehand, so callers compare only
// the start. The path must come in already percent-encoded.
QByteArray infoText(const QByteArray& encodedPath)
{
    return "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=";
}

// Run in its own mount namespace as root: a fresh tmpfs at mountDir holding
// dir/f\xe9.txt and what `kind` asks for beside it; the file goes to the
// trash and what became of it is printed, one fact a line.
int volumeProbe(const QByteArray& mountDir, const QByteArray& kind)
{
    // Exit code 77 tells the calling test that mounting is not possible here, and the printed line
    // becomes part of its skip message.
    if (::mount("tmpfs", mountDir.constData(), "tmpfs", 0, "size=8m,mode=0755") != 0) {
        std::printf("no mount: %s\n", std::strerror(errno));
        return 77;
    }
    const QByteArray top = mountDir + '/';
    ::mkdir(top + "dir", 0755);
    // The file lies one folder below the top, so that Path=dir/f%E9.txt shows the path to be
    // relative to the volume.
    const QByteArray file = top + "dir/f\xe9.txt";
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::write(fd, "volume", 6) != 6)
        return 2;
    ::close(fd);
    // The umask cuts the mode given to mkdir: with 022, 0777 becomes 0755. The chmod after it sets
    // the exact mode, with the sticky bit (01000) where the case wants it.
    if (kind == "shared") {
        ::mkdir(top + ".Trash", 0777);
        ::chmod(top + ".Trash", 01777);
    } else if (kind == "shared without sticky bit") {
        ::mkdir(top + ".Trash", 0777);
        ::chmod(top + ".Trash", 0777);
    } else if (kind == "shared as a link") {
        ::mkdir(top + "elsewhere", 0777);
        ::chmod(top + "elsewhere", 01777);
        // The target has the same mode as a proper shared trash, so being a link is the only thing
        // that rules it out.
        if (::symlink("elsewhere", top + ".Trash") != 0)
            return 2;
    } else if (kind == "own folder taken by another user") {
        ::mkdir(top + ".Trash-" + QByteArray::number(::geteuid()), 0700);
        // The name and mode are those of the user's own trash folder; only the owner is wrong.
        if (::chown(top + ".Trash-" + QByteArray::number(::geteuid()), 65534, 65534) != 0)
            return 2;
    }
    Trash trash;
    QString why, entry;
    if (trash.Put(DecodeFileName(file), &why, &entry)) {
        const QByteArray native = EncodeFileName(entry);
        // The top path ends in a slash, so cutting off its length leaves an entry such as
        // .Trash-0/files/f\xe9.txt, which does not depend on where the volume is mounted.
        std::printf("entry %s\n", native.mid(top.size()).constData());
        QByteArray info = native;
        // Only the last "/files/", 7 bytes long, is replaced, as a folder higher up could have the
        // same name. The result is the info file's path without its suffix.
        info.replace(info.lastIndexOf("/files/"), 7, "/info/");
        std::printf("info %s\n", readRaw(info + ".trashinfo").split('\n').value(1).constData());
        std::printf("holds %s\n", readRaw(native).constData());
    } else {
        std::printf("refused %s\n", qPrintable(why));
    }
    // Printed for both outcomes. A refusal is also a result to compare, so the probe still returns
    // 0.
    std::printf("source %s\n", exists(file) ? "stays" : "gone");
    return 0;
}

} // namespace

// Most checks run in this process against the home trash. The volume cases start this same program
// again as a probe and compare the lines it prints.
class tst_Trash : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void homeTrashTakesAnyName_data();
    void homeTrashTakesAnyName();
    void infoIsTakenBackWhenTheMoveFails();
    void eachVolumeHasItsOwnTrash_data();
    void eachVolumeHasItsOwnTrash();

private:
    std::unique_ptr<TestEnvironment> m_env;
    QByteArray m_folder; // where the items are
    QByteArray m_trash; // the home trash
};

void tst_Trash::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_folder = QFile::encodeName(m_env->folder(QStringLiteral("items")));
    // Only the path is worked out here. The trash lies directly in the data folder, as it does
    // under XDG_DATA_HOME.
    m_trash = QFile::encodeName(m_env->filePath(QStringLiteral("data/Trash")));
}

void tst_Trash::cleanup()
{
    m_env.reset();
}

void tst_Trash::homeTrashTakesAnyName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArrayList>("earlierInfo"); // entries already in info/
    QTest::addColumn<QByteArrayList>("earlierFiles"); // items in files/ without their info
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("path"); // Path= after the folder and "/"

    const QByteArrayList none;
    QTest::newRow("UTF-8") << QByteArray("plain.txt") << none << none << QByteArray("plain.txt")
                           << QByteArray("plain.txt");
    QTest::newRow("a Latin-1 byte") << QByteArray("caf\xe9.txt") << none << none
                                    << QByteArray("caf\xe9.txt") << QByteArray("caf%E9.txt");
    QTest::newRow("bytes that are no text")
        << QByteArray("\xff\xfe\x01 x") << none << none << QByteArray("\xff\xfe\x01 x")
        << QByteArray("%FF%FE%01%20x");
    // A raw line break would end the Path= line early, and a bare percent sign would be read back
    // as the start of an escape, so both are encoded in the path while the entry keeps them.
    QTest::newRow("a line break and a percent sign")
        << QByteArray("a\nb%.txt") << none << none << QByteArray("a\nb%.txt")
        << QByteArray("a%0Ab%25.txt");
    // The number goes into the entry's name only; Path= keeps the original name, to which the item
    // would be restored.
    QTest::newRow("an earlier entry of the name")
        << QByteArray("caf\xe9.txt") << QByteArrayList { "caf\xe9.txt" } << none
        << QByteArray("caf\xe9.2.txt") << QByteArray("caf%E9.txt");
    // The number goes before the first dot, so the whole ".tar.gz" is kept, and counting goes on
    // past the taken 2 to 3.
    QTest::newRow("two earlier entries")
        << QByteArray("n.tar.gz") << QByteArrayList { "n.tar.gz", "n.2.tar.gz" } << none
        << QByteArray("n.3.tar.gz") << QByteArray("n.tar.gz");
    // A free name in info/ is not enough: files/x.txt is already there and must not be
    // overwritten.
    QTest::newRow("an item left without its info")
        << QByteArray("x.txt") << none << QByteArrayList { "x.txt" } << QByteArray("x.2.txt")
        << QByteArray("x.txt");
    // The leading dot does not start an extension, so the number goes at the end.
    QTest::newRow("a dot-name") << QByteArray(".profile") << QByteArrayList { ".profile" } << none
                                << QByteArray(".profile.2") << QByteArray(".profile");
    // A file name can have 255 bytes, and ".trashinfo" takes 10 of them, which leaves 245 for the
    // entry. When that name is taken, ".2" needs two more: 243 + 2 + 10 = 255. Path= still carries
    // all 255 bytes of the original.
    const QByteArray longest(255, 'l');
    QTest::newRow("the longest name") << longest << none << none << QByteArray(245, 'l') << longest;
    QTest::newRow("the longest name, taken") << longest << QByteArrayList { QByteArray(245, 'l') }
                                             << none << QByteArray(243, 'l') + ".2" << longest;
}

void tst_Trash::homeTrashTakesAnyName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArrayList, earlierInfo);
    QFETCH(QByteArrayList, earlierFiles);
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, path);
    QVERIFY(QDir().mkpath(QFile::decodeName(m_trash + "/files")));
    QVERIFY(QDir().mkpath(QFile::decodeName(m_trash + "/info")));
    for (const QByteArray& e : earlierInfo) {
        // The text differs from what Put writes, so an overwritten entry would show in the
        // comparison at the end.
        writeRaw(m_trash + "/info/" + e + ".trashinfo", "[Trash Info]\nPath=/earlier\n");
        writeRaw(m_trash + "/files/" + e, "earlier");
    }
    for (const QByteArray& e : earlierFiles)
        writeRaw(m_trash + "/files/" + e, "stray");
    const QByteArray item = m_folder + '/' + name;
    writeRaw(item, "mine");

    Trash trash;
    QString why, where;
    QVERIFY2(trash.Put(DecodeFileName(item), &why, &where), qPrintable(why));
    QCOMPARE(EncodeFileName(where), m_trash + "/files/" + entry);
    QVERIFY(!exists(item));
    QCOMPARE(readRaw(m_trash + "/files/" + entry), QByteArray("mine"));
    const QByteArray info = readRaw(m_trash + "/info/" + entry + ".trashinfo");
    QVERIFY2(info.startsWith(infoText(m_folder + '/' + path)), info.constData());
    // Latin-1 turns every byte into one character, so no byte can upset the match. The pattern
    // asks for a date and time without a zone and for a line break at the very end.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"))
                 .match(QString::fromLatin1(info))
                 .hasMatch(),
        info.constData());
    // What was there before is as it was; no info of a failed try is left.
    for (const QByteArray& e : earlierInfo) {
        QCOMPARE(readRaw(m_trash + "/files/" + e), QByteArray("earlier"));
        QCOMPARE(readRaw(m_trash + "/info/" + e + ".trashinfo"),
            QByteArray("[Trash Info]\nPath=/earlier\n"));
    }
    for (const QByteArray& e : earlierFiles) {
        QCOMPARE(readRaw(m_trash + "/files/" + e), QByteArray("stray"));
        // A try at the plain name may write its info before it finds the file name taken; that
        // info must not stay behind.
        QVERIFY(!exists(m_trash + "/info/" + e + ".trashinfo"));
    }
    // Exactly one info file is added: with two earlier entries the folder holds three.
    QCOMPARE(FolderNames(DecodeFileName(m_trash + "/info")).size(), earlierInfo.size() + 1);
}

void tst_Trash::infoIsTakenBackWhenTheMoveFails()
{
    // The folder that holds the home trash cannot move into it (EINVAL):
    // its entry is written and taken back.
    const QByteArray data = QFile::encodeName(m_env->folder(QStringLiteral("data")));
    Trash trash;
    QString why;
    QVERIFY(!trash.Put(DecodeFileName(data), &why));
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EINVAL)));
    // The folder has not moved and still holds the trash. The two lists after this show that
    // neither an info file nor an item was left in it.
    QVERIFY(exists(data + "/Trash"));
    QCOMPARE(FolderNames(DecodeFileName(m_trash + "/info")), QStringList());
    QCOMPARE(FolderNames(DecodeFileName(m_trash + "/files")), QStringList());

    // No trash can be made where the data folder should be: the reason names it.
    const QByteArray blocker = QFile::encodeName(m_env->filePath(QStringLiteral("blocker")));
    writeRaw(blocker, "a file, not a folder");
    // A path that leads through a regular file cannot be created, which gives ENOTDIR. The second
    // Trash object is made after this change, so it does not matter whether the variable is read
    // at construction or in Put.
    qputenv("XDG_DATA_HOME", blocker + "/share");
    const QByteArray item = m_folder + "/caf\xe9.txt";
    writeRaw(item, "stays");
    Trash blocked;
    QVERIFY(!blocked.Put(DecodeFileName(item), &why));
    QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))), qPrintable(why));
    QVERIFY2(why.contains(QLatin1String("blocker/share/Trash")), qPrintable(why));
    QCOMPARE(readRaw(item), QByteArray("stays"));
}

void tst_Trash::eachVolumeHasItsOwnTrash_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArrayList>("lines");
    // The probe runs under the same user id, so its folder names carry this number: for uid 1000,
    // .Trash-1000 or .Trash/1000.
    const QByteArray uid = QByteArray::number(::geteuid());
    // Paths in a volume's trash start at the volume's top folder.
    const QByteArrayList taken { "entry .Trash-" + uid + "/files/f\xe9.txt",
        "info Path=dir/f%E9.txt", "holds volume", "source gone" };
    QTest::newRow("no trash yet: one of the user's own") << QByteArray("none") << taken;
    QTest::newRow("a shared trash with the sticky bit")
        << QByteArray("shared")
        << QByteArrayList { "entry .Trash/" + uid + "/files/f\xe9.txt", "info Path=dir/f%E9.txt",
               "holds volume", "source gone" };
    QTest::newRow("a shared trash without the sticky bit is not used")
        << QByteArray("shared without sticky bit") << taken;
    QTest::newRow("a shared trash that is a link is not used")
        << QByteArray("shared as a link") << taken;
    // The %1 stands for the volume's path, which is known only once the test has its environment;
    // the test function fills it in.
    QTest::newRow("the user's trash folder owned by another")
        << QByteArray("own folder taken by another user")
        << QByteArrayList { "refused the volume at %1 has no trash, and none can be made there: "
                   + QByteArray(std::strerror(EPERM)),
               "source stays" };
}

void tst_Trash::eachVolumeHasItsOwnTrash()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArrayList, lines);
    const QString volume = m_env->folder(QStringLiteral("volume"));
    QProcess probe;
    // Starts this program again inside a new mount namespace, where main hands over to
    // volumeProbe. Private propagation keeps the tmpfs from showing up in the namespace of the
    // running test.
    probe.start(QStringLiteral("unshare"),
        { QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
            QCoreApplication::applicationFilePath(), QStringLiteral("--probe-volume"), volume,
            QString::fromLatin1(kind) });
    QVERIFY(probe.waitForFinished(60000));
    const QByteArray out = probe.readAllStandardOutput();
    // Where unshare is not permitted it fails with a message on standard error and nothing on
    // standard output, so the case is skipped.
    if (probe.exitCode() == 77 || (probe.exitCode() != 0 && out.isEmpty()))
        QSKIP(qPrintable(QStringLiteral("no mount namespace of our own here: ")
            + QString::fromLocal8Bit(out + probe.readAllStandardError()).trimmed()));
    QCOMPARE(probe.exitCode(), 0);
    QByteArrayList expected;
    // Each line is copied because replace changes the array in place.
    for (QByteArray line : lines)
        expected << line.replace("%1", QFile::encodeName(volume));
    // Without trimming, the last line break would give one more, empty element and the lists would
    // differ in length.
    QCOMPARE(out.trimmed().split('\n'), expected);
    // Nothing of it reached the home trash.
    QVERIFY(!exists(m_trash + "/files/f\xe9.txt"));
}

// Written by hand because the probe option must be seen before QtTest reads the arguments, which
// would not know it. The four arguments are the program, the option, the mount folder and the
// kind.
int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--probe-volume") == 0) {
        QCoreApplication app(argc, argv);
        return volumeProbe(argv[2], argv[3]);
    }
    QCoreApplication app(argc, argv);
    tst_Trash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trash.moc"
