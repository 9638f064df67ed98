// The files a copy writes before they are whole: nameless where the volume
// takes it, else named and locked; a later copy removes only named part
// files that no live copy holds.
#include "platform/files/PartFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QList<QByteArray> namesIn(int dirFd)
{
    QList<QByteArray> out;
    DIR* d = ::fdopendir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (d) {
        const dirent* e = ::readdir(d);
        if (!e)
            break;
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            out << n;
    }
    if (d)
        ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

QByteArray readAt(int dirFd, const char* name)
{
    char buf[64];
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, buf, sizeof buf);
    if (fd >= 0)
        ::close(fd);
    return n < 0 ? QByteArray("<missing>") : QByteArray(buf, int(n));
}

} // namespace

class tst_PartFile : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_fd = ::open(QFile::encodeName(m_dir->path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(m_fd >= 0);
    }
    void cleanup()
    {
        ::close(m_fd);
        m_dir.reset();
    }

    void showsOnlyWhenWhole_data()
    {
        QTest::addColumn<bool>("nameless");
        QTest::newRow("nameless") << true;
        QTest::newRow("named") << false;
    }
    // Private and out of the way while written; never over another item
    // unless asked; gone without a trace when dropped.
    void showsOnlyWhenWhole()
    {
        QFETCH(bool, nameless);
        PartFile part;
        QCOMPARE(part.open(m_fd, nameless), 0);
        QCOMPARE(part.named(), !nameless);
        struct stat st { };
        QCOMPARE(::fstat(part.fd(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(::write(part.fd(), "new", 3), ssize_t(3));
        QCOMPARE(namesIn(m_fd).size(), nameless ? 0 : 1);
        QCOMPARE(::close(::openat(m_fd, "taken", O_WRONLY | O_CREAT, 0644)), 0);
        QCOMPARE(part.commit("taken", false), EEXIST);
        QCOMPARE(readAt(m_fd, "taken"), QByteArray());
        QCOMPARE(part.commit("free", false), 0);
        QCOMPARE(readAt(m_fd, "free"), QByteArray("new"));
        QCOMPARE(namesIn(m_fd), (QList<QByteArray> { "free", "taken" }));

        PartFile other;
        QCOMPARE(other.open(m_fd, nameless), 0);
        QCOMPARE(::write(other.fd(), "over", 4), ssize_t(4));
        QCOMPARE(other.commit("taken", true), 0);
        QCOMPARE(readAt(m_fd, "taken"), QByteArray("over"));
        PartFile dropped;
        QCOMPARE(dropped.open(m_fd, nameless), 0);
        dropped.drop();
        QCOMPARE(namesIn(m_fd), (QList<QByteArray> { "free", "taken" }));
    }

    // A named part file of a copy that is still writing stays; once its
    // copy is killed the next look removes it, and only files of ours.
    void staleNamedPartFilesGo()
    {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            PartFile part;
            if (part.open(m_fd, false) != 0 || ::write(part.fd(), "half", 4) != 4)
                ::_exit(1);
            (void)::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
        ::close(ready[0]);
        ::close(ready[1]);
        QCOMPARE(namesIn(m_fd).size(), 1);
        QVERIFY(namesIn(m_fd).first().startsWith(PartFile::kPrefix));
        // Someone else's file under our prefix is never ours to remove.
        const QByteArray foreign = QByteArray(PartFile::kPrefix) + "someone";
        QCOMPARE(::close(::openat(m_fd, foreign.constData(), O_WRONLY | O_CREAT, 0644)), 0);
        QCOMPARE(::fchownat(m_fd, foreign.constData(), 65534, 65534, 0), 0);

        QCOMPARE(RemoveStalePartFiles(m_fd, 0), 0); // held by its live copy
        QCOMPARE(namesIn(m_fd).size(), 2);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(RemoveStalePartFiles(m_fd, 60), 0); // too young to be sure of
        QCOMPARE(RemoveStalePartFiles(m_fd, 0), 1);
        QCOMPARE(namesIn(m_fd), QList<QByteArray> { foreign });
    }

    // A link a copy made to rename over an item, left by a kill before the
    // rename: the next look removes it, and neither what it leads to nor a
    // link of another user.
    void staleLinkPartsGo()
    {
        QCOMPARE(::close(::openat(m_fd, "target", O_WRONLY | O_CREAT, 0644)), 0);
        const QByteArray ours = PartFile::linkName();
        const QByteArray foreign = QByteArray(PartFile::kPrefix) + "link-1";
        QCOMPARE(::symlinkat("target", m_fd, ours.constData()), 0);
        QCOMPARE(::symlinkat("target", m_fd, foreign.constData()), 0);
        QCOMPARE(::fchownat(m_fd, foreign.constData(), 65534, 65534, AT_SYMLINK_NOFOLLOW), 0);
        QCOMPARE(RemoveStalePartFiles(m_fd, 60), 0); // it may be a live copy's
        QCOMPARE(RemoveStalePartFiles(m_fd, 0), 1);
        QCOMPARE(namesIn(m_fd), (QList<QByteArray> { foreign, "target" }));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_fd = -1;
};

QTEST_GUILESS_MAIN(tst_PartFile)
#include "tst_partfile.moc"
