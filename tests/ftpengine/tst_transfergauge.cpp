// Progress texts and the rate ring of a transfer.
#include <QLocale>
#include <QtTest>

#include <cmath>

#include "ftpengine/TransferGauge.h"

// Feeds TransferGauge made-up calls with made-up clock times and checks the texts and the rate it
// works out, so no test depends on real time. A Call holds the bytes just moved, the total done
// and the time in seconds, and is passed to update() in order, as the rate comes from the
// differences between calls. GaugeNumbers, which writes the decimals, is compared with QLocale
// itself over several locales.
struct Call {
    qint64 bytes;
    qint64 done;
    float now;
};
Q_DECLARE_METATYPE(QList<Call>)

class tst_TransferGauge : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are written with the C locale's digits and point, so the machine's own
    // locale must not be in force.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // The default locale belongs to the whole process: one left behind by a locale row would
    // change the texts of the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void texts_data();
    void texts();
    void numbersAsTheLocaleWritesThem_data();
    void numbersAsTheLocaleWritesThem();
    void rateFollowsTheLastSecond();
};

void tst_TransferGauge::texts_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<Call>>("calls");
    QTest::addColumn<bool>("raised");
    QTest::addColumn<QString>("stats");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("increment");
    QTest::newRow("nothing yet") << qint64(1000000) << QList<Call> { { 0, 0, 10 } } << true
                                 << "977kB t-? New."
                                 << "0"
                                 << "0";
    QTest::newRow("one entry: no rate")
        << qint64(1000000) << QList<Call> { { 8192, 8192, 10 } } << true << "977kB t-? 0.0kb/s"
        << "0"
        << "0";
    // The first entry only marks the start, so the rate is 8192 bytes over 1 second, 8.0kb/s. The
    // 983616 bytes left then take 120 seconds, shown as 02:00. Progress is 16384 / 1000000,
    // rounded to 0.02, and the increment 8192 / 1000000, rounded to 0.01.
    QTest::newRow("two entries a second apart")
        << qint64(1000000) << QList<Call> { { 8192, 8192, 10 }, { 8192, 16384, 11 } } << true
        << "16/977kB t-02:00 8.0kb/s"
        << "0.02"
        << "0.01";
    // With no time between the calls there is no span to divide by, so both count as one entry and
    // no rate is shown.
    QTest::newRow("same instant adds to one entry")
        << qint64(1000000) << QList<Call> { { 8192, 8192, 10 }, { 8192, 16384, 10 } } << true
        << "977kB t-? 0.0kb/s"
        << "0"
        << "0";
    QTest::newRow("calls within 50 ms add to one entry")
        << qint64(1000000) << QList<Call> { { 8192, 8192, 10 }, { 8192, 16384, 10.04f } } << true
        << "977kB t-? 0.0kb/s"
        << "0"
        << "0";
    QTest::newRow("done") << qint64(1000000)
                          << QList<Call> { { 8192, 8192, 10 }, { 991808, 1000000, 11 } } << true
                          << "977kB t-0 Done."
                          << "1"
                          << "0";
    // A size of 0 with nothing done is a finished empty file. In the next row bytes have arrived
    // against a size of 0, so the size is unknown and no texts are given.
    QTest::newRow("both 0") << qint64(0) << QList<Call> { { 0, 0, 10 } } << true << "0kB t-0 Done."
                            << "1"
                            << "0";
    QTest::newRow("no size known") << qint64(0) << QList<Call> { { 500, 500, 10 } } << false << ""
                                   << ""
                                   << "";
    // These totals do not fit in 32 bits. 4999991808 / 1024 is 4882804.5 and 5000000000 / 1024 is
    // 4882812.5; both halves round up. The 8192 bytes left at 1 MiB a second take under a second,
    // hence 00:00.
    QTest::newRow("above 4 GiB") << qint64(
        5000000000) << QList<Call> { { 8192, 4999000000, 10 }, { 1048576, 4999991808, 11 } }
                                 << true << "4882805/4882813kB t-00:00 1024.0kb/s"
                                 << "1.00"
                                 << "0.00";
}

void tst_TransferGauge::texts()
{
    QFETCH(qint64, size);
    QFETCH(QList<Call>, calls);
    QFETCH(bool, raised);
    QFETCH(QString, stats);
    QFETCH(QString, progress);
    QFETCH(QString, increment);
    TransferGauge gauge;
    std::optional<TransferGauge::Texts> last;
    for (const Call& c : calls)
        last = gauge.update(c.bytes, c.done, size, 8192, c.now);
    QCOMPARE(last.has_value(), raised);
    // Without a value there are no texts to compare, and reading through last would be undefined.
    if (!raised)
        return;
    QCOMPARE(last->sStats, stats);
    QCOMPARE(last->sProgress, progress);
    QCOMPARE(last->sIncrement, increment);
}

void tst_TransferGauge::numbersAsTheLocaleWritesThem_data()
{
    QTest::addColumn<QString>("locale");
    // Groups of three, of two above the first (India), none below five
    // digits (Spain, Poland), other digits (Egypt), other separators.
    for (const char* name :
        { "C", "en_US", "de_DE", "fr_FR", "de_CH", "hi_IN", "es_ES", "pl_PL", "ar_EG", "bn_BD" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_TransferGauge::numbersAsTheLocaleWritesThem()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    // Built after setDefault, since it is given no locale and has only the default to go by.
    const GaugeNumbers numbers;
    // Many of these sit on a rounding edge: 999.95 becomes 1000.0 at one place and so gains a
    // digit, and with it a group in locales that separate thousands.
    for (const double value :
        { 0.0, 0.004, 0.005, 0.049, 0.05, 0.5, 0.995, 1.0, 7.25, 12.345, 999.95, 1000.0, 1234.56,
            9999.99, 12345.678, 99999.95, 123456.7, 1234567.89, 98765432.1, 1e12 + 0.25 }) {
        for (const int places : { 1, 2 }) {
            const double scale = std::pow(10.0, places);
            // The expected value is rounded before it is formatted, halves away from zero: 0.995 *
            // 100 is 99.5, which rounds to 100 and gives 1.00.
            QCOMPARE(numbers.decimal(value, places),
                QLocale().toString(std::round(value * scale) / scale, 'f', places));
        }
    }
}

// Data arriving in bursts, as at loopback speed: the rate is that of the
// last second or so, not of the last few bursts, and it follows a change.
void tst_TransferGauge::rateFollowsTheLastSecond()
{
    TransferGauge gauge;
    // 1 TiB, far more than the 64 MB or so sent below, so the transfer is never done while the
    // rate is read.
    const qint64 size = qint64(1) << 40;
    const qint64 block = 65536;
    qint64 done = 0;
    double now = 10;
    const auto call = [&](double at) {
        now = at;
        done += block;
        gauge.update(block, done, size, block, float(now));
    };
    // Ten blocks 0.1 ms apart, then 20 ms with nothing, for two seconds.
    const double burst = 0.0209;
    for (int b = 0; b < 96; ++b) {
        for (int i = 0; i < 10; ++i)
            call(10 + b * burst + i * 0.0001);
    }
    // About 31 MB/s over whole bursts. Measured inside one burst it would be 65536 bytes per 0.1
    // ms, some 20 times as much.
    const double fast = 10 * block / burst;
    QVERIFY2(qAbs(gauge.lastRate() - fast) < fast * 0.05,
        qPrintable(QStringLiteral("%1 B/s, not %2").arg(gauge.lastRate()).arg(fast)));
    // Then one block every 100 ms: after two seconds the rate is that one.
    const double start = now;
    for (int i = 1; i <= 20; ++i)
        call(start + i * 0.1);
    const double slow = block / 0.1;
    // 655360 B/s, about a 48th of the rate before, so bursts still counted after two seconds would
    // break the 5 percent limit.
    QVERIFY2(qAbs(gauge.lastRate() - slow) < slow * 0.05,
        qPrintable(QStringLiteral("%1 B/s, not %2").arg(gauge.lastRate()).arg(slow)));
}

QTEST_GUILESS_MAIN(tst_TransferGauge)
#include "tst_transfergauge.moc"
