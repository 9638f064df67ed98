// Type A's line ends both ways, and a download read in pieces cut anywhere
// gives the same file as one read whole.
#include <QTest>

#include "ftpengine/TypeAText.h"

// Checks that TypeANetworkForm turns LF into CR LF and that TypeAReader undoes it, leaving other
// bytes alone. The reader is fed with toLocal and ended with finish, which must come last: a CR at
// the end of a piece may be half a line end, so its fate is open until more data or the end
// arrives.
class tst_TypeAText : public QObject {
    Q_OBJECT
private slots:
    void bothWays_data();
    void bothWays();
    void everyCutReadsTheSame();
};

void tst_TypeAText::bothWays_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QByteArray>("network");
    QTest::newRow("lines") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty lines") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
    // Only the LF is converted and the file's own CR stays in front; reading back joins just the
    // last CR with the LF.
    QTest::newRow("a CR LF of the file") << QByteArray("a\r\n") << QByteArray("a\r\r\n");
    QTest::newRow("lone CRs") << QByteArray("\ra\rb\r") << QByteArray("\ra\rb\r");
    QTest::newRow("LF CR") << QByteArray("\n\r") << QByteArray("\r\n\r");
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string.
    QTest::newRow("other bytes") << QByteArray("\0\xff\x1a", 3) << QByteArray("\0\xff\x1a", 3);
}

void tst_TypeAText::bothWays()
{
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, network);
    QCOMPARE(TypeANetworkForm(local), network);
    TypeAReader reader;
    QByteArray read;
    reader.toLocal(network, read);
    reader.finish(read);
    QCOMPARE(read, local);
}

void tst_TypeAText::everyCutReadsTheSame()
{
    const QByteArray network("x\r\n\r\r\ny\r\rz\r\n\r");
    TypeAReader whole;
    QByteArray expected;
    whole.toLocal(network, expected);
    whole.finish(expected);
    QCOMPARE(expected, QByteArray("x\n\r\ny\r\rz\n\r"));
    // Cuts the 13 bytes into three pieces at all 105 pairs a <= b, empty pieces included. A cut at
    // 2 parts the first CR from its LF.
    for (qsizetype a = 0; a <= network.size(); ++a) {
        for (qsizetype b = a; b <= network.size(); ++b) {
            TypeAReader reader;
            QByteArray read;
            reader.toLocal(QByteArrayView(network).first(a), read);
            reader.toLocal(QByteArrayView(network).sliced(a, b - a), read);
            reader.toLocal(QByteArrayView(network).sliced(b), read);
            reader.finish(read);
            QVERIFY2(read == expected, qPrintable(QStringLiteral("cut at %1, %2").arg(a).arg(b)));
        }
    }
}

QTEST_GUILESS_MAIN(tst_TypeAText)
#include "tst_typeatext.moc"
