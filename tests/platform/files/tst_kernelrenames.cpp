// Renames handed to the kernel: each end comes back through the event loop,
// with the rename's own errno, also when more are asked for than the ring
// holds, and an orderly end waits for them all.
#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <stdio.h>

#include "platform/files/KernelRenames.h"
#include "tests/support/TestEnvironment.h"

class tst_KernelRenames : public QObject {
    Q_OBJECT
private slots:
    void endsComeThroughTheLoop();
    void manyAtOnceAllEnd();
};

namespace {

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

} // namespace

void tst_KernelRenames::endsComeThroughTheLoop()
{
    TestEnvironment env;
    const QString dir = env.folder(QStringLiteral("r"));
    QVERIFY(touch(dir + QStringLiteral("/a")) && touch(dir + QStringLiteral("/taken")));
    KernelRenames renames;
    QList<int> ends;
    const auto to = [&](const QString& from, const QString& target) {
        renames.rename(QFile::encodeName(dir + QLatin1Char('/') + from),
            QFile::encodeName(dir + QLatin1Char('/') + target), RENAME_NOREPLACE,
            [&ends](int error) { ends.append(error); });
    };
    to(QStringLiteral("a"), QStringLiteral("b"));
    to(QStringLiteral("taken"), QStringLiteral("b2"));
    to(QStringLiteral("missing"), QStringLiteral("c"));
    QVERIFY(ends.isEmpty()); // never inside the call
    QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 3, 30000);
    QCOMPARE(renames.inFlight(), 0);
    std::sort(ends.begin(), ends.end());
    QCOMPARE(ends, (QList<int> { 0, 0, ENOENT }));
    QVERIFY(
        QFile::exists(dir + QStringLiteral("/b")) && !QFile::exists(dir + QStringLiteral("/a")));

    // A taken name is not replaced.
    ends.clear();
    to(QStringLiteral("b"), QStringLiteral("b2"));
    renames.waitForAll();
    QCOMPARE(ends, QList<int> { EEXIST });
    QVERIFY(QFile::exists(dir + QStringLiteral("/b")));
}

void tst_KernelRenames::manyAtOnceAllEnd()
{
    TestEnvironment env;
    const QString dir = env.folder(QStringLiteral("r"));
    constexpr int kFiles = 200; // more than the ring holds
    for (int i = 0; i < kFiles; ++i)
        QVERIFY(touch(dir + QStringLiteral("/f%1").arg(i)));
    KernelRenames renames;
    int ended = 0;
    for (int i = 0; i < kFiles; ++i) {
        renames.rename(QFile::encodeName(dir + QStringLiteral("/f%1").arg(i)),
            QFile::encodeName(dir + QStringLiteral("/g%1").arg(i)), RENAME_NOREPLACE,
            [&ended](int error) { ended += error == 0; });
    }
    renames.waitForAll();
    QCOMPARE(ended, kFiles);
    QCOMPARE(renames.inFlight(), 0);
    for (int i = 0; i < kFiles; ++i)
        QVERIFY(QFile::exists(dir + QStringLiteral("/g%1").arg(i)));
}

QTEST_GUILESS_MAIN(tst_KernelRenames)
#include "tst_kernelrenames.moc"
