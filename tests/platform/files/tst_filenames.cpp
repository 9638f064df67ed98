// Programs started with names in their own bytes, and the reader of the
// desktop's own files.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/DetachedProcess.h"
#include "platform/files/FolderNames.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "tests/support/ChildProbe.h"

namespace {

bool existsNamed(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

class tst_filenames : public QObject {
    Q_OBJECT

private slots:
    // A name's bytes come back from its decoded form whatever they are,
    // characters beyond U+FFFF whose second half looks like a carried byte
    // too (U+1F480 is F0 9F 92 80: U+D83D U+DC80), beside bytes that are no
    // UTF-8.
    void namesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("plain");
        QTest::newRow("U+1F480") << QByteArray("\xf0\x9f\x92\x80.txt") << true;
        QTest::newRow("U+10080 to U+100FF")
            << QByteArray("\xf0\x90\x82\x80 \xf0\x90\x83\xbf") << true;
        QTest::newRow("beside bytes that are no UTF-8")
            << QByteArray("\xb2\xf2\xb2\xb2\xb2\xb2\x80") << false;
        QTest::newRow("a byte after a character beyond U+FFFF")
            << QByteArray("\xf0\x9f\x98\x80\x80") << false;
    }
    void namesKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, plain);
        const QString name = DecodeFileName(bytes);
        QCOMPARE(EncodeFileName(name), bytes);
        QCOMPARE(IsPlainFileName(name), plain);
        if (plain)
            QCOMPARE(DisplayFileName(name), QString::fromUtf8(bytes));
        QCOMPARE(DecodeFileName(QByteArray::fromPercentEncoding(FileUrlOf(name).mid(7))), name);
    }

    // An argument and a working folder that are no UTF-8 reach the program as
    // their bytes, not as "?" or as the U+FFFD twin.
    void argumentsAndFolderKeepTheirBytes()
    {
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path());
        // Qt cannot remove names that are no UTF-8; the bytes can.
        const struct RemoveByBytes {
            QByteArray path;
            ~RemoveByBytes() { std::filesystem::remove_all(path.toStdString()); }
        } remove { base };
        QCOMPARE(::mkdir((base + "/\xff").constData(), 0755), 0);
        const QString file = DecodeFileName(base + "/\xff/a\xfe.txt");
        QCOMPARE(StartDetachedProcess(QStringLiteral("touch"), { file }), 0);
        QTRY_VERIFY_WITH_TIMEOUT(existsNamed(base + "/\xff/a\xfe.txt"), 20000);
        QVERIFY(!existsNamed(base + "/\xef\xbf\xbd"));
        QVERIFY(!existsNamed(base + "/?"));

        QCOMPARE(StartDetachedProcess(QStringLiteral("/bin/sh"),
                     { QStringLiteral("-c"), QStringLiteral("touch here") },
                     DecodeFileName(base + "/\xff")),
            0);
        QTRY_VERIFY_WITH_TIMEOUT(existsNamed(base + "/\xff/here"), 20000);
    }

    void failuresSayWhy()
    {
        QTemporaryDir dir;
        QCOMPARE(StartDetachedProcess(QStringLiteral("no-such-program-here"), {}), ENOENT);
        QCOMPARE(StartDetachedProcess(dir.filePath(QStringLiteral("missing")), {}), ENOENT);
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QCOMPARE(StartDetachedProcess(plain.fileName(), {}), EACCES);
        QCOMPARE(StartDetachedProcess(
                     QStringLiteral("/bin/true"), {}, dir.filePath(QStringLiteral("no folder"))),
            ENOENT);
    }

    // A bare name is a program on PATH, never a file of the working folder.
    void bareNamesComeFromPathOnly()
    {
        QTemporaryDir dir;
        QFile fake(dir.filePath(QStringLiteral("touch")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\nexit 0\n");
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString found = FindProgram(QStringLiteral("touch"));
        QDir::setCurrent(before);
        QVERIFY(found.startsWith(QLatin1Char('/')));
        QVERIFY(found != fake.fileName());
        QCOMPARE(FindProgram(QStringLiteral("./touch")), QStringLiteral("./touch"));
    }

    // Only a plain file within the bound is read; a pipe or a device never
    // holds the read (each row in a child, so a fault fails by its time-out).
    void regularFilesOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("followLinks");
        QTest::addColumn<bool>("read");
        QTest::newRow("plain") << "plain" << true << true;
        QTest::newRow("empty") << "empty" << true << true;
        QTest::newRow("at the bound") << "bound" << true << true;
        QTest::newRow("past the bound") << "past" << true << false;
        QTest::newRow("FIFO") << "fifo" << true << false;
        QTest::newRow("link to a FIFO") << "fifo link" << true << false;
        QTest::newRow("link to a device") << "device link" << true << false;
        QTest::newRow("folder") << "folder" << true << false;
        QTest::newRow("link followed") << "link" << true << true;
        QTest::newRow("link not followed") << "link" << false << false;
    }
    void regularFilesOnly()
    {
        QFETCH(QString, kind);
        QFETCH(bool, followLinks);
        QFETCH(bool, read);
        constexpr qint64 most = 64;
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path());
        const QByteArray plain = base + "/plain\xff";
        const QByteArray content = kind == "bound" ? QByteArray(most, 'b')
            : kind == "past"                       ? QByteArray(most + 1, 'p')
            : kind == "empty"                      ? QByteArray()
                                                   : QByteArray("[Desktop Entry]\n");
        QFile f;
        QVERIFY(f.open(::open(plain.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644),
            QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(f.write(content), content.size());
        f.close();
        QByteArray path = plain;
        if (kind.startsWith("fifo")) {
            path = base + "/pipe";
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == "folder") {
            path = base;
        } else if (kind == "device link") {
            path = "/dev/zero";
        }
        if (kind.endsWith("link")) {
            const QByteArray link = base + "/link.desktop";
            QCOMPARE(::symlink(path.constData(), link.constData()), 0);
            path = link;
        }
        const ChildOutcome outcome = RunInChild([&] {
            QString error;
            const std::optional<QByteArray> bytes
                = ReadRegularFile(DecodeFileName(path), most, &error, followLinks);
            return read ? bytes && *bytes == content : !bytes && !error.isEmpty();
        });
        QCOMPARE(outcome, ChildOutcome::Passed);
    }

    // A folder's names by an open descriptor: bytes kept, "." and ".." left
    // out, the whole folder at every call however the descriptor was read
    // before, and the descriptor still the caller's after.
    void namesAtAnOpenFolder()
    {
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path());
        const QList<QByteArray> made { "a\xff", ".hidden", "sub" };
        for (const QByteArray& name : made) {
            const QByteArray path = base + '/' + name;
            QCOMPARE(name == "sub" ? ::mkdir(path.constData(), 0755)
                                   : ::close(::creat(path.constData(), 0644)),
                0);
        }
        const int fd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        for (int pass = 0; pass < 2; ++pass) {
            QList<QByteArray> names;
            QCOMPARE(FolderNamesAt(fd, &names), 0);
            std::sort(names.begin(), names.end());
            QCOMPARE(names, (QList<QByteArray> { ".hidden", "a\xff", "sub" }));
        }
        struct stat st;
        QCOMPARE(::fstatat(fd, "sub", &st, AT_SYMLINK_NOFOLLOW), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        ::close(fd);
        QList<QByteArray> none;
        QCOMPARE(FolderNamesAt(fd, &none), EBADF);
        QVERIFY(none.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_filenames)
#include "tst_filenames.moc"
