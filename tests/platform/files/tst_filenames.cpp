// Programs started with names in their own bytes.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "platform/files/DetachedProcess.h"
#include "platform/files/NativeName.h"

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
};

QTEST_GUILESS_MAIN(tst_filenames)
#include "tst_filenames.moc"
