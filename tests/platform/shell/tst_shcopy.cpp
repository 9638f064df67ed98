// Copies and moves on the real file system, driven as Paste drives them,
// with another program changing the source while a question is open, small
// volumes mounted for the test, and a copy killed in the middle. Every
// result is held against what `cp -a` makes of the same source.
#include "ShellTestEnv.h"

#include "platform/files/NativeName.h"
#include "platform/shell/OperationProgress.h"
#include "platform/shell/ShellVerbs.h"
#include "tests/support/ChildProbe.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Paths cross from Qt strings to raw bytes here. The helpers below make system calls on those
// bytes, so a name that is not valid UTF-8 survives, as the "not UTF-8" shape needs.
QByteArray nat(const QString& p)
{
    return EncodeFileName(p);
}

// Writes a whole file, making it or emptying the one that is there. An existing file keeps its
// inode, so code that needs a new identity has to make a second file and rename it over the first.
// The mode is set once more with fchmod because the umask trims the mode given to open, and open
// ignores it for a file that exists.
void put(const QByteArray& path, const QByteArray& bytes, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    QVERIFY2(fd >= 0, path.constData());
    // One call must take all the bytes. The largest file made here is 256 MiB, well below what
    // Linux accepts in a single write.
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::fchmod(fd, mode);
    ::close(fd);
}

// A file that cannot be opened reads as "<missing>", which tells it from an empty one.
// mergeIsAskedOnce compares against that very text.
QByteArray get(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// Sets access and modification time alike, and on a link itself instead of its target. Stamp a
// folder after its entries are made, as each new entry renews the folder's time.
void stamp(const QByteArray& path, qint64 sec, long nsec)
{
    const struct timespec t[2] = { { sec, nsec }, { sec, nsec } };
    QCOMPARE(::utimensat(AT_FDCWD, path.constData(), t, AT_SYMLINK_NOFOLLOW), 0);
}

// By the path's bytes: Qt's own would make the U+FFFD twin of a name.
void mkdirs(const QByteArray& path, mode_t mode = 0755)
{
    // The search starts at 1 to pass the leading slash. For "/a/b" it finds no later slash than
    // the one before b, so the loop makes "/a", then the full path, and ends. Failures of mkdir
    // are ignored because the upper folders mostly exist already; the stat below decides.
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        ::mkdir((slash < 0 ? path : path.left(slash)).constData(), 0755);
        if (slash < 0)
            break;
    }
    // Only the last folder gets the wanted mode, and it gets it even when it was there before.
    // Folders made on the way have 0755 less the umask.
    struct stat st { };
    QVERIFY2(::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode), path.constData());
    ::chmod(path.constData(), mode);
}

// Names in a folder by their bytes, hidden ones too.
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> out;
    DIR* d = ::opendir(folder.constData());
    // A folder that cannot be opened gives the same empty list as an empty folder.
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            out << n;
    }
    ::closedir(d);
    // readdir gives no fixed order. Sorting lets callers compare with a literal list, and makes
    // shapeOf meet the names of two equal trees in the same order.
    std::sort(out.begin(), out.end());
    return out;
}

// One entry of a tree as a copy must keep it.
struct Shape {
    // linkedTo holds the path of the first name met for the same inode. It stays empty for that
    // first name and for a file with a single name.
    QByteArray kind, target, content, linkedTo;
    uint mode = 0;
    // Times are in nanoseconds, so a copy that keeps whole seconds only is noticed. allocated is
    // the space taken on the disk, which for a file with holes is less than size.
    qint64 mtimeNs = 0, size = 0, allocated = 0;
    bool operator==(const Shape& o) const
    {
        // allocated is left out on purpose of equality, since two good copies may take slightly
        // different space. differences() looks at it separately and with some slack.
        return kind == o.kind && target == o.target && content == o.content
            && linkedTo == o.linkedTo && mode == o.mode && mtimeNs == o.mtimeNs && size == o.size;
    }
};

// Walks the tree depth first. root stays fixed while below grows, so keys look like "/t/sub/b" and
// do not depend on where the tree lies. The inode map is shared by the whole walk, which is how
// two names of one file are matched even across folders.
void shapeOf(const QByteArray& root, const QByteArray& below, QMap<QByteArray, Shape>* out,
    QMap<QPair<quint64, quint64>, QByteArray>* inodes)
{
    for (const QByteArray& name : namesIn(root + below)) {
        const QByteArray rel = below + '/' + name;
        const QByteArray path = root + rel;
        // lstat, not stat: a link is recorded as a link, and one that points nowhere still gets
        // its entry.
        struct stat st { };
        if (::lstat(path.constData(), &st) != 0)
            continue;
        Shape s;
        s.mode = st.st_mode & 07777;
        s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (S_ISDIR(st.st_mode)) {
            s.kind = "folder";
            shapeOf(root, rel, out, inodes);
        } else if (S_ISLNK(st.st_mode)) {
            s.kind = "link";
            char t[4096];
            const ssize_t n = ::readlink(path.constData(), t, sizeof t);
            // readlink adds no terminating zero, so the length must come from its result. A
            // failure returns -1, which is raised to 0 and gives an empty target.
            s.target = QByteArray(t, int(std::max<ssize_t>(n, 0)));
            // The permission bits of a link have no effect on Linux, so they are kept out of the
            // comparison.
            s.mode = 0;
            s.mtimeNs = 0; // not every volume keeps a link's time as set
        } else if (S_ISREG(st.st_mode)) {
            s.kind = "file";
            s.size = st.st_size;
            // st_blocks counts units of 512 bytes, whatever block size the volume uses.
            s.allocated = qint64(st.st_blocks) * 512;
            s.content = QCryptographicHash::hash(get(path), QCryptographicHash::Sha1).toHex();
            const QPair<quint64, quint64> key { st.st_dev, st.st_ino };
            // With h1 and h2 as two names of one file, h1 is met first and goes into the map, and
            // h2 gets linkedTo "/t/h1". A copy that made two separate files would leave linkedTo
            // empty for both and so differ at h2.
            if (st.st_nlink > 1) {
                if (inodes->contains(key))
                    s.linkedTo = inodes->value(key);
                else
                    inodes->insert(key, rel);
            }
        } else {
            s.kind = "other";
        }
        out->insert(rel, s);
    }
}

// Starts with an empty inode map for each tree, so inode numbers of one tree cannot be matched
// with those of another. The root has no entry of its own; only what lies below it is described.
QMap<QByteArray, Shape> shapeOf(const QByteArray& root)
{
    QMap<QByteArray, Shape> out;
    QMap<QPair<quint64, quint64>, QByteArray> inodes;
    shapeOf(root, {}, &out, &inodes);
    return out;
}

// Lists how our tree departs from the one cp made, one line for each entry; an empty string means
// they agree. Names are percent-encoded so that odd bytes stay readable in the output: the raw
// name in the "not UTF-8" shape shows as "/t/%FF%FE.bin".
QString differences(const QMap<QByteArray, Shape>& ours, const QMap<QByteArray, Shape>& cp)
{
    QStringList out;
    // Space is judged in one direction only: ours may take less than cp's, or up to 8192 bytes
    // more. In the "holes" shape, a copy that filled the holes would take 64 MiB where 2 MiB of
    // data exist, far past that slack.
    for (auto it = cp.cbegin(); it != cp.cend(); ++it) {
        if (!ours.contains(it.key()))
            out << QStringLiteral("missing ")
                    + QString::fromLatin1(it.key().toPercentEncoding("/"));
        else if (!(ours.value(it.key()) == it.value()))
            out << QStringLiteral("differs ")
                    + QString::fromLatin1(it.key().toPercentEncoding("/"));
        else if (ours.value(it.key()).allocated > it.value().allocated + 8192)
            out << QStringLiteral("holes filled ")
                    + QString::fromLatin1(it.key().toPercentEncoding("/"));
    }
    // The loop above goes by cp's names, so entries that only our tree has, such as a temporary
    // file left behind, need this second pass.
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        if (!cp.contains(it.key()))
            out << QStringLiteral("extra ") + QString::fromLatin1(it.key().toPercentEncoding("/"));
    }
    return out.join(QLatin1Char('\n'));
}

// A tmpfs of its own for one test: another volume, a small one.
class Tmpfs {
public:
    // Mounting needs rights the test run may not have. A failure is only remembered, and the tests
    // ask mounted() and skip.
    Tmpfs(const QString& where, const QByteArray& size)
        : m_where(nat(where))
    {
        ::mkdir(m_where.constData(), 0755);
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0,
                        ("size=" + size + ",mode=0755").constData())
            == 0;
    }
    // A detaching unmount works even while a file on the volume is still open. The tests hold the
    // volume as a local, so it is gone before cleanup() removes the temp home around it.
    ~Tmpfs()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Counts the blocks taken on the volume, whether or not a name leads to them. That is how
    // killedCopyLeavesNothing sees the data of a file that is in no folder. f_blocks and f_bfree
    // are in units of f_frsize.
    qint64 used() const
    {
        struct statvfs v { };
        ::statvfs(m_where.constData(), &v);
        return qint64(v.f_blocks - v.f_bfree) * qint64(v.f_frsize);
    }

private:
    QByteArray m_where;
    bool m_mounted = false;
};

// The trees of the shapes table, below root/t.
void makeShape(const QString& shape, const QByteArray& root)
{
    const QByteArray t = root + "/t";
    // mkdirs gives its mode to t itself; root, if new, gets the default one.
    mkdirs(t, 0750);
    if (shape == QLatin1String("plain") || shape == QLatin1String("merge")) {
        put(t + "/a", "alpha\n", 0640);
        mkdirs(t + "/sub/deeper", 0700);
        put(t + "/sub/b", QByteArray(5000, 'b'), 0600);
        // Multiplied by 7 and cut to a byte, the values run 0, 7, 14 and so on to 252, then 3, and
        // pass through all 256 before they repeat. A block lost or put in the wrong place would
        // mostly change the hash, which a file of zeros would not show.
        QByteArray bin(100000, 0);
        for (int i = 0; i < bin.size(); ++i)
            bin[i] = char(i * 7);
        put(t + "/sub/deeper/c", bin, 0755);
        // Times are set once the contents are in place, because making c renews the time of
        // deeper, and making deeper that of sub. The odd nanoseconds show whether a copy keeps the
        // full precision.
        stamp(t + "/sub/deeper/c", 1500000000, 123456789);
        stamp(t + "/sub/deeper", 1400000000, 5);
        stamp(t + "/sub", 1300000000, 0);
    } else if (shape == QLatin1String("empty folders")) {
        mkdirs(t + "/e1", 0700);
        // e3 carries no write permission and e2 keeps the default mode. Both are otherwise bare,
        // so their modes and times are all a copy can get wrong.
        mkdirs(t + "/e2/e3", 0555);
        stamp(t + "/e2/e3", 1200000000, 42);
        stamp(t + "/e2", 1200000001, 0);
    } else if (shape == QLatin1String("links")) {
        put(t + "/f", "target\n");
        // Both links are relative and must arrive with their text unchanged. The second leads
        // nowhere, so a copy that followed links would fail on it.
        QCOMPARE(::symlink("f", (t + "/l").constData()), 0);
        QCOMPARE(::symlink("../nowhere", (t + "/dangling").constData()), 0);
        // Two names of one file: the copy must again be one file with two names.
        put(t + "/h1", "twice\n");
        QCOMPARE(::link((t + "/h1").constData(), (t + "/h2").constData()), 0);
    } else if (shape == QLatin1String("not UTF-8")) {
        put(t + "/\xff\xfe.bin", "raw");
        mkdirs(t + "/dir\xe9");
        put(t + "/dir\xe9/x\x80", "inner");
    } else if (shape == QLatin1String("holes")) {
        const int fd = ::open((t + "/sparse").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // 1 MiB of data at the start and 1 MiB at 40 MiB leave one hole from 1 to 40 MiB and
        // another from 41 to 64 MiB.
        const QByteArray data(1 << 20, 'd');
        QCOMPARE(::pwrite(fd, data.constData(), size_t(data.size()), 0), ssize_t(data.size()));
        QCOMPARE(
            ::pwrite(fd, data.constData(), size_t(data.size()), 40 << 20), ssize_t(data.size()));
        // Extends the file without writing, so it ends in a hole. No data follow that hole, so a
        // copy that only carries data over would come out at 41 MiB instead of 64.
        QCOMPARE(::ftruncate(fd, 64 << 20), 0);
        ::close(fd);
    }
    // Must stay last: every entry made above renewed the time of t.
    stamp(t, 1100000000, 7);
}

// What a merge finds at its target first.
void makeMergeTarget(const QByteArray& root)
{
    // Called once for our target and once for cp's, so both start alike. "a" clashes with a file
    // of the source, while "only-there" has no counterpart and must survive the merge.
    mkdirs(root + "/t/sub");
    put(root + "/t/a", "theirs, older\n");
    put(root + "/t/sub/only-there", "stays\n");
    // The two targets are filled at different moments. Without a fixed time this file would differ
    // between the trees through no fault of the copy.
    stamp(root + "/t/sub/only-there", 1000000000, 0);
}

} // namespace

// QtTest runs init() before and cleanup() after every data row, so each row begins with an empty
// work folder and a fresh recorder. The slots ending in _data fill the rows for the test of the
// same name.
class tst_ShCopy : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treesMatchCpA_data();
    void treesMatchCpA();
    void moveLeavesWhatChangedOrAppeared_data();
    void moveLeavesWhatChangedOrAppeared();
    void movedFolderReplacedMeanwhileStays();
    void sourceTurnedPipeOrDeviceIsNamed_data();
    void sourceTurnedPipeOrDeviceIsNamed();
    void sparseFileFitsASmallVolume();
    void killedCopyLeavesNothing();
    void secondNameLinksOnlyToItsCopy();
    void mergeIsAskedOnce_data();
    void mergeIsAskedOnce();
    void replaceAnswersHoldForTheRest_data();
    void replaceAnswersHoldForTheRest();
    void progressTellsItCounts();
    void screenshots();

private:
    std::unique_ptr<ShellTestEnv> m_env;
    // Borrowed: installPrompts() hands the ownership to Prompts, so this pointer must not be used
    // after another Prompts::set().
    RecordingPrompts* m_prompts = nullptr;
    // The work folder as native bytes. It goes through DecodeFileName wherever a call wants a
    // QString.
    QByteArray m_base;
};

void tst_ShCopy::init()
{
    // The environment comes first, since the path of the work folder below is taken from it.
    m_env = std::make_unique<ShellTestEnv>();
    m_prompts = installPrompts();
    m_base = nat(m_env->path(QStringLiteral("work")));
    mkdirs(m_base);
}

void tst_ShCopy::cleanup()
{
    // Takes the recorder out again, so that its answers and its whileOpen hook, which may refer to
    // locals of the finished test, do not outlive the row.
    Prompts::set(nullptr);
    m_env.reset();
}

void tst_ShCopy::treesMatchCpA_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("across"); // onto another volume
    // Six shapes in three ways give 18 rows, and the two moves within one volume below make 20.
    for (const char* shape : { "plain", "merge", "empty folders", "links", "not UTF-8", "holes" }) {
        QTest::addRow("%s, copy", shape) << shape << false << false;
        QTest::addRow("%s, copy across volumes", shape) << shape << false << true;
        QTest::addRow("%s, move across volumes", shape) << shape << true << true;
    }
    QTest::newRow("merge, move") << "merge" << true << false;
    QTest::newRow("plain, move") << "plain" << true << false;
}

// The same source is copied by cp and by CopyOrMove into two sibling folders, and the results are
// compared entry by entry. For a move, the source must also be gone; for a copy, it must be
// unchanged.
void tst_ShCopy::treesMatchCpA()
{
    QFETCH(QString, shape);
    QFETCH(bool, move);
    QFETCH(bool, across);
    const QByteArray src = m_base + "/src";
    makeShape(shape, src);
    // Declared at this level so the volume stays mounted until both trees have been compared.
    std::unique_ptr<Tmpfs> volume;
    QByteArray target = m_base;
    if (across) {
        volume = std::make_unique<Tmpfs>(DecodeFileName(m_base + "/vol"), "256m");
        if (!volume->mounted())
            QSKIP("no tmpfs can be mounted here");
        target = m_base + "/vol";
    }
    // Both results lie on the same volume, so what that volume can or cannot store affects them
    // equally.
    const QByteArray ours = target + "/ours", cp = target + "/cp";
    mkdirs(ours);
    mkdirs(cp);
    if (shape == QLatin1String("merge")) {
        makeMergeTarget(ours);
        makeMergeTarget(cp);
        // Two questions are due: the merge of t, and the replacing of t/a, the only file that
        // clashes. The nested folder sub is merged without asking.
        m_prompts->buttonAnswers << QMessageBox::YesToAll << QMessageBox::YesToAll;
    }
    // cp has to run first, as a move leaves it no source to read.
    QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                 { QStringLiteral("-a"), QStringLiteral("--"), DecodeFileName(src + "/t"),
                     DecodeFileName(cp + '/') }),
        0);
    // Taken after cp and before our run, so a change in the source can only come from CopyOrMove.
    const auto before = shapeOf(src);
    const VerbResult result = ShellVerbs::CopyOrMove(
        nullptr, { DecodeFileName(src + "/t") }, DecodeFileName(ours), move);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    const QString diff = differences(shapeOf(ours), shapeOf(cp));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    if (move)
        QCOMPARE(namesIn(src), QList<QByteArray>());
    else
        QVERIFY(shapeOf(src) == before);
}

// The case: while a replace question is open another program adds
// an item and appends to one already copied. Only what was copied leaves.
// Two items clash: whatever order the folder gives, the one asked about
// first is copied by the time the second question is open.
void tst_ShCopy::moveLeavesWhatChangedOrAppeared_data()
{
    QTest::addColumn<bool>("across");
    QTest::newRow("within one volume") << false;
    QTest::newRow("across volumes") << true;
}

void tst_ShCopy::moveLeavesWhatChangedOrAppeared()
{
    QFETCH(bool, across);
    const QByteArray src = m_base + "/src";
    mkdirs(src + "/t");
    // The lengths matter: the question about b is expected to tell 6 bytes ("old b\n") from 7 ("b,
    // new\n").
    put(src + "/t/a", "a1\n");
    put(src + "/t/b", "b, new\n");
    put(src + "/t/c", "c\n");
    std::unique_ptr<Tmpfs> volume;
    QByteArray dst = m_base + "/dst";
    if (across) {
        volume = std::make_unique<Tmpfs>(DecodeFileName(m_base + "/vol"), "64m");
        if (!volume->mounted())
            QSKIP("no tmpfs can be mounted here");
        dst = m_base + "/vol";
    }
    mkdirs(dst + "/t");
    put(dst + "/t/a", "old\n");
    put(dst + "/t/b", "old b\n");
    // A known time lets the test spell out the date it expects in the question.
    stamp(dst + "/t/b", 1600000000, 0);
    // Merge, replace the first, replace the second.
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::Yes << QMessageBox::Yes;
    QByteArray first;
    // Runs while a question is open, before its answer is given. The first replace question only
    // notes its item; the second one, when that item is already copied, starts the other program.
    m_prompts->whileOpen = [&](const RecordingPrompts::Asked& q) {
        // Passes over the merge question, which is about a folder, so that only the replace
        // questions are counted.
        if (!q.text.contains(QLatin1String("an item named")) || q.text.contains("folder named"))
            return;
        const QByteArray name = q.text.contains(QLatin1String("named \"a\"")) ? "a" : "b";
        if (first.isEmpty()) {
            first = name;
            return;
        }
        // The folder and the item are passed as $1 and $2, not pasted into the script, so their
        // characters need no quoting. The extra "sh" among the arguments becomes $0. execute()
        // waits for the end, so both changes are on disk before the question is answered.
        const QString script = QStringLiteral("echo zz > \"$1/zz\" && echo line >> \"$1/$2\"");
        QCOMPARE(QProcess::execute(QStringLiteral("sh"),
                     { QStringLiteral("-c"), script, QStringLiteral("sh"),
                         DecodeFileName(src + "/t"), QString::fromLatin1(first) }),
            0);
    };
    const VerbResult result = ShellVerbs::CopyOrMove(
        nullptr, { DecodeFileName(src + "/t") }, DecodeFileName(dst), true);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(),
        QStringLiteral("These 2 items were not moved:\n"
                       "\"t/%1\" changed during the move and stays where it was.\n"
                       "\"t/zz\" appeared during the move and stays where it was.")
            .arg(QString::fromLatin1(first)));
    // The replace question told both items apart.
    for (const RecordingPrompts::Asked& q : std::as_const(m_prompts->asked)) {
        // Only the old b has a stamped time, so only its question can be checked to the second.
        // The incoming b was written just now, so its date is left open.
        if (q.text.contains(QLatin1String("named \"b\"")))
            QVERIFY2(q.text.contains(QLatin1String("The one there: 6 bytes, modified ")
                         + QDateTime::fromSecsSinceEpoch(1600000000)
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                    && q.text.contains(QLatin1String("The one coming: 7 bytes, modified ")),
                qPrintable(q.text));
    }
    // The source keeps the appended line, while the target, checked below, holds the content from
    // before it. If "a" was asked about first, "a" and "zz" stay behind, and b and c are gone from
    // the source.
    const QByteArray firstContent = first == "a" ? "a1\n" : "b, new\n";
    QCOMPARE(get(src + "/t/" + first), firstContent + "line\n");
    QCOMPARE(get(src + "/t/zz"), QByteArray("zz\n"));
    QCOMPARE(namesIn(src + "/t"), (QList<QByteArray> { first, "zz" }));
    QCOMPARE(get(dst + "/t/a"), QByteArray("a1\n"));
    QCOMPARE(get(dst + "/t/b"), QByteArray("b, new\n"));
    QCOMPARE(get(dst + "/t/c"), QByteArray("c\n"));
    QCOMPARE(namesIn(dst + "/t"), (QList<QByteArray> { "a", "b", "c" }));
}

// An empty folder already copied is swapped for another empty folder of
// its name while a later question of the move is open: the newcomer stays.
// On a volume of the test's own, whose folders list in the order they were
// made (or its reverse), the folder is neither first nor last, so some
// question comes after it.
void tst_ShCopy::movedFolderReplacedMeanwhileStays()
{
    Tmpfs volume(DecodeFileName(m_base + "/vol"), "16m");
    if (!volume.mounted())
        QSKIP("no tmpfs can be mounted here");
    // The source is on the mounted volume and the target beside it, so this move has to copy and
    // then delete; a plain rename cannot cross volumes.
    const QByteArray src = m_base + "/vol/t", dst = m_base + "/dst/t";
    mkdirs(src);
    mkdirs(dst);
    // "e" has three files on either side, each with an older twin at the target and so with a
    // question of its own. "e" gets no twin, so its appearance at the target means it has just
    // been copied.
    for (const char* name : { "b1", "b2", "b3", "e", "b4", "b5", "b6" }) {
        if (name[0] == 'e') {
            mkdirs(src + "/e");
            continue;
        }
        put(src + '/' + name, "new\n");
        put(dst + '/' + name, "old\n");
    }
    for (int i = 0; i < 7; ++i)
        m_prompts->buttonAnswers << QMessageBox::Yes; // the merge, then each file
    bool swapped = false;
    m_prompts->whileOpen = [&](const RecordingPrompts::Asked&) {
        // Acts once, at the first question after e has reached the target. The old folder is
        // renamed and not deleted: it keeps its inode, so the new "e" is sure to have another one
        // and can be told apart.
        struct stat st { };
        if (!swapped && ::stat((dst + "/e").constData(), &st) == 0)
            swapped = ::rename((src + "/e").constData(), (src + "/e.moved").constData()) == 0
                && ::mkdir((src + "/e").constData(), 0700) == 0;
    };
    const VerbResult result = ShellVerbs::CopyOrMove(
        nullptr, { DecodeFileName(src) }, DecodeFileName(m_base + "/dst"), true);
    // Had the swap not taken place, the checks below would test nothing of interest.
    QVERIFY(swapped);
    QVERIFY(!result.ok());
    QCOMPARE(result.error(),
        QStringLiteral("These 2 items were not moved:\n"
                       "\"t/e\" changed during the move and stays where it was.\n"
                       "\"t/e.moved\" appeared during the move and stays where it was."));
    // Both folders remain, the newcomer under the old name and the copied one under its new name,
    // while the six files have left.
    QCOMPARE(namesIn(src), (QList<QByteArray> { "e", "e.moved" }));
}

// While the question for b is open, b becomes a pipe or a device: it is
// named and the copy goes on (a hang would end in the child's time-out).
void tst_ShCopy::sourceTurnedPipeOrDeviceIsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("move");
    QTest::newRow("pipe, copy") << "pipe" << false;
    QTest::newRow("pipe, move") << "pipe" << true;
    QTest::newRow("character device, copy") << "device" << false;
    QTest::newRow("another file, move") << "file" << true;
}

void tst_ShCopy::sourceTurnedPipeOrDeviceIsNamed()
{
    QFETCH(QString, kind);
    QFETCH(bool, move);
    const QByteArray src = m_base + "/src", dst = m_base + "/dst";
    mkdirs(src + "/t");
    put(src + "/t/a", "a\n");
    put(src + "/t/b", "b\n");
    put(src + "/t/c", "c\n");
    mkdirs(dst + "/t");
    put(dst + "/t/b", "old b\n");
    m_prompts->buttonAnswers << QMessageBox::Yes << QMessageBox::Yes << QMessageBox::Yes;
    // The change comes after b was listed and asked about but before the answer lets its copying
    // go on, so what was learned of b earlier no longer holds.
    m_prompts->whileOpen = [&](const RecordingPrompts::Asked& q) {
        if (!q.text.contains(QLatin1String("an item named \"b\"")))
            return;
        const QByteArray b = src + "/t/b";
        // For "file" the old b is left in place; the rename further down swaps it in one step.
        if (kind != QLatin1String("file"))
            ::unlink(b.constData());
        if (kind == QLatin1String("pipe"))
            ::mkfifo(b.constData(), 0644);
        else if (kind == QLatin1String("device"))
            ::mknod(b.constData(), S_IFCHR | 0644, makedev(1, 5)); // what /dev/zero is
        else {
            // Made beside it first: a new inode, not the old one's number again.
            put(b + ".new", "another b\n");
            ::rename((b + ".new").constData(), b.constData());
        }
    };
    QString error;
    // The child hands back only an outcome, so the error text has to be compared inside it. What
    // it did to the files is checked from here afterwards.
    const ChildOutcome outcome = RunInChild([&] {
        const VerbResult r = ShellVerbs::CopyOrMove(
            nullptr, { DecodeFileName(src + "/t") }, DecodeFileName(m_base + "/dst"), move);
        // A pipe or device is told by its type. Another regular file has the right type, so only
        // its identity gives it away, and the wording differs.
        const QString why = kind == QLatin1String("file")
            ? QStringLiteral("was replaced while it was copied and is not copied.")
            : QStringLiteral("is not a regular file and is not copied.");
        // A single item is announced as "This item" without a count, unlike the "These 2 items" of
        // the tests above.
        return !r.ok()
            && r.error()
            == (move ? QStringLiteral("This item was not moved:\n")
                     : QStringLiteral("This item was not copied:\n"))
                + QStringLiteral("\"t/b\" ") + why;
    });
    QCOMPARE(outcome, ChildOutcome::Passed);
    // The answer to replace b was Yes, yet the old b must be intact: it may not be given up before
    // there is something to put in its place.
    QCOMPARE(get(dst + "/t/b"), QByteArray("old b\n"));
    QCOMPARE(get(dst + "/t/c"), QByteArray("c\n"));
    QCOMPARE(namesIn(dst + "/t"), (QList<QByteArray> { "a", "b", "c" }));
    // A move leaves b, and so its folder, where they are.
    const QList<QByteArray> left
        = move ? QList<QByteArray> { "b" } : QList<QByteArray> { "a", "b", "c" };
    QCOMPARE(namesIn(src + "/t"), left);
}

// A 10 GiB sparse file with a few MiB of data goes onto a 100 MB volume
// with 66 MB free; a file whose data do not fit is refused before anything
// is written, and a file of two names counts once.
void tst_ShCopy::sparseFileFitsASmallVolume()
{
    Tmpfs volume(DecodeFileName(m_base + "/vol"), "100m");
    if (!volume.mounted())
        QSKIP("no tmpfs can be mounted here");
    const QByteArray vol = m_base + "/vol";
    // 34 MiB of 100 leave about 66 free, and the steps below build on that. The sparse file takes
    // 4 and leaves 62; 80 are refused; the pair takes 40, where counting it twice would ask for 80
    // and be refused too.
    put(vol + "/filler", QByteArray(34 << 20, 'f'));
    const QByteArray src = m_base + "/src";
    mkdirs(src);
    const int fd = ::open((src + "/disk.img").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QByteArray head(2 << 20, 'h'), tail(2 << 20, 't');
    QCOMPARE(::pwrite(fd, head.constData(), size_t(head.size()), 0), ssize_t(head.size()));
    // Converted before the shift, because 5 << 30 does not fit into an int.
    const off_t far = off_t(5) << 30;
    QCOMPARE(::pwrite(fd, tail.constData(), size_t(tail.size()), far), ssize_t(tail.size()));
    QCOMPARE(::ftruncate(fd, off_t(10) << 30), 0);
    ::close(fd);

    const VerbResult result = ShellVerbs::CopyOrMove(
        nullptr, { DecodeFileName(src + "/disk.img") }, DecodeFileName(vol), false);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    struct stat st { };
    QCOMPARE(::stat((vol + "/disk.img").constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(10) << 30);
    // At most 4 MiB of data and 64 KiB of slack, 4259840 bytes in all, for a file whose size reads
    // as 10 GiB.
    QVERIFY2(qint64(st.st_blocks) * 512 <= (qint64(4) << 20) + 65536,
        qPrintable(QString::number(qint64(st.st_blocks) * 512)));
    // The data where they were, holes everywhere else.
    const int in = ::open((vol + "/disk.img").constData(), O_RDONLY | O_CLOEXEC);
    QByteArray back(2 << 20, 0);
    QCOMPARE(::pread(in, back.data(), size_t(back.size()), 0), ssize_t(back.size()));
    QCOMPARE(back, head);
    QCOMPARE(::pread(in, back.data(), size_t(back.size()), far), ssize_t(back.size()));
    QCOMPARE(back, tail);
    // The first hole begins right where the head ends, at 2 MiB, and the next data after it are
    // the tail at 5 GiB. So nothing was written in between, not even zeros.
    QCOMPARE(::lseek(in, 0, SEEK_HOLE), off_t(2 << 20));
    QCOMPARE(::lseek(in, 2 << 20, SEEK_DATA), far);
    ::close(in);

    // 80 MB of data cannot go where 62 MB are free: said at once, nothing written.
    put(src + "/dense.bin", QByteArray(80 << 20, 'x'));
    // Compared after the refused copy, to show that it left no data behind, under a name or
    // without one.
    const qint64 usedBefore = volume.used();
    const VerbResult full = ShellVerbs::CopyOrMove(
        nullptr, { DecodeFileName(src + "/dense.bin") }, DecodeFileName(vol), false);
    QVERIFY(!full.ok());
    // 80 << 20 bytes are announced as 80.0 MB, so the message counts in units of 1024 * 1024.
    QVERIFY2(full.error().startsWith(QStringLiteral("There is not enough room in \"%1\": the "
                                                    "copy needs 80.0 MB on the disk")
                                         .arg(DecodeFileName(vol))),
        qPrintable(full.error()));
    QCOMPARE(namesIn(vol), (QList<QByteArray> { "disk.img", "filler" }));
    QCOMPARE(volume.used(), usedBefore);

    // Two names of one 40 MB file take 40 MB there, not 80.
    mkdirs(src + "/pair");
    put(src + "/pair/one", QByteArray(40 << 20, 'p'));
    QCOMPARE(::link((src + "/pair/one").constData(), (src + "/pair/two").constData()), 0);
    const VerbResult pair = ShellVerbs::CopyOrMove(
        nullptr, { DecodeFileName(src + "/pair") }, DecodeFileName(vol), false);
    QVERIFY2(pair.ok(), qPrintable(pair.error()));
    struct stat one {
    }, two {};
    QCOMPARE(::stat((vol + "/pair/one").constData(), &one), 0);
    QCOMPARE(::stat((vol + "/pair/two").constData(), &two), 0);
    // Equal inode numbers on one volume mean one file with two names, not two equal files.
    QCOMPARE(one.st_ino, two.st_ino);
    QCOMPARE(qint64(one.st_size), qint64(40) << 20);
}

// A copy killed in the middle of a file leaves nothing behind: not in the
// folder, not on the volume.
void tst_ShCopy::killedCopyLeavesNothing()
{
    Tmpfs volume(DecodeFileName(m_base + "/vol"), "512m");
    if (!volume.mounted())
        QSKIP("no tmpfs can be mounted here");
    const QByteArray src = m_base + "/src";
    mkdirs(src);
    // Large enough that the progress passes through values between nothing and done, where the
    // child can be stopped.
    put(src + "/big.bin", QByteArray(256 << 20, 'k'));
    const qint64 usedBefore = volume.used();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    // Starts this same program again. main() sees the option and runs copyAndHold instead of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--probe-copy-and-hold"), DecodeFileName(src + "/big.bin"),
            DecodeFileName(m_base + "/vol") });
    QVERIFY(child.waitForStarted(30000));
    QByteArray said;
    // Waits up to 1200 times 100 ms, about two minutes. Output is read before the state is looked
    // at, so the last words of a child that ended early still reach the failure message.
    for (int i = 0; i < 1200 && !said.contains("copying"); ++i) {
        child.waitForReadyRead(100);
        said += child.readAllStandardOutput();
        if (child.state() != QProcess::Running)
            break;
    }
    QVERIFY2(said.contains("copying"), said.constData());
    // In the middle: part of the file is on the volume, under no name.
    QVERIFY(volume.used() > usedBefore);
    QCOMPARE(namesIn(m_base + "/vol"), QList<QByteArray>());
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL cannot be caught, so no code of the child cleans up. The kernel closes its files,
    // and data under no name are freed then. The volume may be measured only after the child has
    // ended.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(namesIn(m_base + "/vol"), QList<QByteArray>());
    QCOMPARE(volume.used(), usedBefore);
}

// Two names of one file in two folders copied one after the other: while
// the merge question for the second stands open, another program swaps the
// copy of the first folder for a link to a folder outside. The second name
// is never made a name of the file found there.
void tst_ShCopy::secondNameLinksOnlyToItsCopy()
{
    const QByteArray src = m_base + "/src", dst = m_base + "/dst", outside = m_base + "/outside";
    mkdirs(src + "/one");
    mkdirs(src + "/two");
    put(src + "/one/h1", "shared\n");
    QCOMPARE(::link((src + "/one/h1").constData(), (src + "/two/h2").constData()), 0);
    // Only "two" exists at the target beforehand. So "one" is copied without a question, and the
    // merge question for "two" comes up when h1 is already there.
    mkdirs(dst + "/two");
    mkdirs(outside);
    put(outside + "/h1", "outside\n");
    m_prompts->buttonAnswers << QMessageBox::Yes;
    // After the swap, the path dst/one/h1 leads to the file outside. A copy that linked h2 by that
    // path would tie it to the wrong file.
    m_prompts->whileOpen = [&](const RecordingPrompts::Asked& q) {
        if (q.text.contains(QLatin1String("folder named \"two\"")))
            QVERIFY(::rename((dst + "/one").constData(), (dst + "/one.moved").constData()) == 0
                && ::symlink(outside.constData(), (dst + "/one").constData()) == 0);
    };
    const VerbResult result = ShellVerbs::CopyOrMove(nullptr,
        { DecodeFileName(src + "/one"), DecodeFileName(src + "/two") }, DecodeFileName(dst), false);
    QVERIFY2(result.ok(), qPrintable(result.error()));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), 1);
    struct stat there { };
    QCOMPARE(::stat((outside + "/h1").constData(), &there), 0);
    // A link made to the file outside would have raised this count to 2.
    QCOMPARE(there.st_nlink, nlink_t(1));
    QCOMPARE(get(outside + "/h1"), QByteArray("outside\n"));
    QCOMPARE(get(dst + "/two/h2"), QByteArray("shared\n"));
    // The first copy is found in the renamed folder, unharmed by the swap.
    QCOMPARE(get(dst + "/one.moved/h1"), QByteArray("shared\n"));
}

// One question per folder the user chose that meets a folder of its name.
void tst_ShCopy::mergeIsAskedOnce_data()
{
    // leftInSource names the chosen folders that must still be in the source after the move: those
    // skipped, and those not reached after a stop.
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QList<QByteArray>>("leftInSource");
    using B = QMessageBox;
    QTest::newRow("yes, yes") << QList<B::StandardButton> { B::Yes, B::Yes } << 2
                              << QList<QByteArray> {};
    QTest::newRow("yes to all") << QList<B::StandardButton> { B::YesToAll } << 1
                                << QList<QByteArray> {};
    QTest::newRow("skip, yes") << QList<B::StandardButton> { B::No, B::Yes } << 2
                               << QList<QByteArray> { "one" };
    QTest::newRow("cancel") << QList<B::StandardButton> { B::Cancel } << 1
                            << QList<QByteArray> { "one", "two" };
    // Not among the merge's buttons: it stops the run, as Cancel does.
    QTest::newRow("no to all") << QList<B::StandardButton> { B::NoToAll } << 1
                               << QList<QByteArray> { "one", "two" };
}

void tst_ShCopy::mergeIsAskedOnce()
{
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(int, questions);
    QFETCH(QList<QByteArray>, leftInSource);
    const QByteArray src = m_base + "/src", dst = m_base + "/dst";
    QStringList sources;
    for (const QByteArray name : { "one", "two" }) {
        mkdirs(src + '/' + name + "/inner");
        // Each file holds the name of its folder, so a mix-up of the two would show in the
        // content.
        put(src + '/' + name + "/inner/f", name);
        mkdirs(dst + '/' + name + "/inner"); // nested folders merge without a word
        sources << DecodeFileName(src + '/' + name);
    }
    m_prompts->buttonAnswers = answers;
    const VerbResult result = ShellVerbs::CopyOrMove(nullptr, sources, DecodeFileName(dst), true);
    // Skipping and cancelling are choices of the user, so these rows too must end without an error
    // text.
    QVERIFY2(result.error().isEmpty(), qPrintable(result.error()));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), questions);
    QVERIFY2(m_prompts->asked.first().text.startsWith(
                 QLatin1String("The folder already holds a folder named \"one\".\n\n"
                               "The one there: a folder, modified ")),
        qPrintable(m_prompts->asked.first().text));
    QCOMPARE(namesIn(src), leftInSource);
    // A folder that stayed in the source must not have reached the target even in part, hence
    // "<missing>" for its file.
    for (const QByteArray name : { "one", "two" })
        QCOMPARE(get(dst + '/' + name + "/inner/f"),
            leftInSource.contains(name) ? QByteArray("<missing>") : name);
}

// Each answer to "replace it?" for three files that are all there already;
// an answer "to All" stands for the files after it.
void tst_ShCopy::replaceAnswersHoldForTheRest_data()
{
    QTest::addColumn<QList<QMessageBox::StandardButton>>("answers");
    QTest::addColumn<int>("questions");
    // One letter for each file in order: "non" means a is new, b is old and c is new.
    QTest::addColumn<QByteArray>("replaced"); // of a, b, c: "n" new, "o" old
    using B = QMessageBox;
    QTest::newRow("yes, no, yes") << QList<B::StandardButton> { B::Yes, B::No, B::Yes } << 3
                                  << QByteArray("non");
    QTest::newRow("yes to all") << QList<B::StandardButton> { B::YesToAll } << 1
                                << QByteArray("nnn");
    QTest::newRow("no, yes to all")
        << QList<B::StandardButton> { B::No, B::YesToAll } << 2 << QByteArray("onn");
    QTest::newRow("yes, no to all")
        << QList<B::StandardButton> { B::Yes, B::NoToAll } << 2 << QByteArray("noo");
    QTest::newRow("no, cancel") << QList<B::StandardButton> { B::No, B::Cancel } << 2
                                << QByteArray("ooo");
}

void tst_ShCopy::replaceAnswersHoldForTheRest()
{
    QFETCH(QList<QMessageBox::StandardButton>, answers);
    QFETCH(int, questions);
    QFETCH(QByteArray, replaced);
    const QByteArray src = m_base + "/src", dst = m_base + "/dst";
    mkdirs(src);
    mkdirs(dst);
    QStringList sources;
    for (const QByteArray name : { "a", "b", "c" }) {
        // The contents begin with "n" or "o", so the first letters read back from a, b and c can
        // be strung together and compared with the expected column.
        put(src + '/' + name, "new " + name);
        put(dst + '/' + name, "old " + name);
        sources << DecodeFileName(src + '/' + name);
    }
    m_prompts->buttonAnswers = answers;
    const VerbResult result = ShellVerbs::CopyOrMove(nullptr, sources, DecodeFileName(dst), false);
    QVERIFY2(result.error().isEmpty(), qPrintable(result.error()));
    QCOMPARE(m_prompts->count(QStringLiteral("message")), questions);
    QByteArray found;
    for (const QByteArray name : { "a", "b", "c" })
        found += get(dst + '/' + name).left(1);
    QCOMPARE(found, replaced);
    // Names besides these three would be leftovers of the replacing.
    QCOMPARE(namesIn(dst), (QList<QByteArray> { "a", "b", "c" }));
}

// Counting comes first and says so, with how many so far; then the items.
void tst_ShCopy::progressTellsItCounts()
{
    QWidget window;
    OperationProgress progress(&window, QStringLiteral("Copy"), QStringLiteral("Copying..."));
    QVERIFY(progress.counting(10));
    // The dialog comes up only after kShowAfterMs has passed, so the next call of counting() is
    // the one that shows it.
    QTest::qWait(int(OperationProgress::kShowAfterMs) + 50);
    QVERIFY(progress.counting(12345));
    auto* dialog = window.findChild<QProgressDialog*>();
    QVERIFY(dialog);
    // %L1 groups the digits as the locale does, so the expected text has to be built the same way.
    QCOMPARE(dialog->labelText(),
        QStringLiteral("Copying...\nCounting the items: %L1 so far").arg(12345));
    QCOMPARE(dialog->maximum(), 0); // a bar that only shows that work goes on
    progress.setItems(3, 12345);
    // Waits out kYieldMs, so that the step below is not held back and reaches the dialog.
    QTest::qWait(int(OperationProgress::kYieldMs) + 5);
    QVERIFY(progress.step(500, 1000));
    // The range goes from 0, a busy bar, to the total given to step().
    QCOMPARE(dialog->maximum(), 1000);
    QCOMPARE(dialog->value(), 500);
    QCOMPARE(dialog->labelText(), QStringLiteral("Copying...\n3 of %L1 items").arg(12345));
}

// Only with CORVANE_COPY_SCREENSHOTS=<folder> (for the docs): the replace
// and merge questions and the counting progress, as the user sees them.
void tst_ShCopy::screenshots()
{
    const QString folder = qEnvironmentVariable("CORVANE_COPY_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("CORVANE_COPY_SCREENSHOTS not set");
    Prompts::set(nullptr); // the real questions
    const QByteArray src = m_base + "/src", dst = m_base + "/dst";
    mkdirs(src + "/Photos 2023");
    put(src + "/Photos 2023/beach.jpg", QByteArray(2480123, 'j'));
    stamp(src + "/Photos 2023/beach.jpg", 1717000000, 0);
    // The folders are stamped after their files, or the files would renew the dates shown in the
    // merge question.
    stamp(src + "/Photos 2023", 1717000000, 0);
    mkdirs(dst + "/Photos 2023");
    put(dst + "/Photos 2023/beach.jpg", QByteArray(1210456, 'o'));
    stamp(dst + "/Photos 2023/beach.jpg", 1690000000, 0);
    stamp(dst + "/Photos 2023", 1690000000, 0);
    // In the order the questions come: first the merge of the folder, then the replacing of the
    // file in it.
    QStringList shots { folder + QStringLiteral("/copy-merge-question.png"),
        folder + QStringLiteral("/copy-replace-question.png") };
    QTimer grabber;
    // CopyOrMove does not return while a question is open, but the box runs an event loop of its
    // own, in which this timer still fires. Each visible box is given time to paint, saved under
    // the next name and answered with Yes, which lets the copy go on.
    connect(&grabber, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || shots.isEmpty())
            return;
        QTest::qWait(200);
        QVERIFY(box->grab().save(shots.takeFirst()));
        box->done(QMessageBox::Yes);
    });
    grabber.start(50);
    ShellVerbs::CopyOrMove(
        nullptr, { DecodeFileName(src + "/Photos 2023") }, DecodeFileName(dst), false);
    grabber.stop();
    // An empty list shows that both questions came up and were saved.
    QVERIFY(shots.isEmpty());

    QWidget window;
    window.resize(640, 400);
    window.show();
    OperationProgress progress(&window, QStringLiteral("Copy"), QStringLiteral("Copying..."));
    progress.counting(1);
    QTest::qWait(int(OperationProgress::kShowAfterMs) + 50);
    // The count climbs from 183000 to 205819 over some 400 ms, so the picture shows the dialog at
    // work with a large number.
    for (int i = 0; i < 20; ++i) {
        progress.counting(183000 + i * 1201);
        QTest::qWait(20);
    }
    auto* dialog = window.findChild<QProgressDialog*>();
    QVERIFY(dialog);
    QVERIFY(dialog->grab().save(folder + QStringLiteral("/copy-counting.png")));
}

namespace {

// The probe behind killedCopyLeavesNothing: copies a file and, once the
// progress shows part of it done, says so and waits to be killed.
int copyAndHold(const QString& file, const QString& into)
{
    // The probe has nobody to answer a real question, so the recorder stands in here too.
    Prompts::set(std::make_unique<RecordingPrompts>());
    // With an interval of 0 this fires whenever events are handled, which happens during the copy
    // as its progress is updated. The dialog is looked up among the top-level widgets because the
    // copy is given no window.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            // Strictly between 0 and the maximum: some of the file is written and some is not.
            if (dialog && dialog->value() > 0 && dialog->value() < dialog->maximum()) {
                std::printf("copying\n");
                // Standard output is a pipe here and therefore buffered; unflushed, the word would
                // not reach the waiting test.
                std::fflush(stdout);
                // Staying in this callback holds up the copy that is waiting for it to return, so
                // the file remains half written. The loop is needed because pause() returns after
                // a handled signal.
                for (;;)
                    ::pause();
            }
        }
    });
    watcher.start(0);
    ShellVerbs::CopyOrMove(nullptr, { file }, into, false);
    // Reached only when the copy ended without being caught halfway. The test then finds no
    // "copying" in the output and fails.
    std::printf("done\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Needed in both modes, as the probe looks for a widget as well.
    QApplication app(argc, argv);
    // Must be decided before qExec, which would take the probe's arguments for its own.
    if (argc == 4 && qstrcmp(argv[1], "--probe-copy-and-hold") == 0)
        return copyAndHold(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_ShCopy test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shcopy.moc"
