// Site settings over the defaults, SetParam and the resume mode.
#include <QtTest>

#include "ftpengine/CWorker.h"
#include "ftpengine/CWorkerEvent.h"
#include "ftpengine/CWorkers.h"
#include "ftpengine/SkelvoTypes.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/registry/SettingsStore.h"
#include "tests/ftpengine/EngineRecorder.h"
#include "tests/support/ScriptedWinsock.h"
#include "tests/support/TestEnvironment.h"

namespace {
const QString kDefault = QStringLiteral("Software\\Bellwick\\Skelvo\\Default");
// Connect is given only the part after "Ftp Settings\", here "Servers\Home".
const QString kHome = QStringLiteral("Software\\Bellwick\\Skelvo\\Ftp Settings\\Servers\\Home");

void write(const QString& key, const QString& name, const QString& value)
{
    // An empty name writes the key's default value, which is where a site keeps its host.
    RegWriteValue(HKEY_CURRENT_USER, key, name, value, false);
}

QStringList valueNames(const QString& key)
{
    // Names only, without the data: enough to see which values survived a Connect.
    QStringList out;
    for (const auto& v : RegListValues(HKEY_CURRENT_USER, key))
        out.append(v.first);
    return out;
}
} // namespace

class tst_SiteSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void siteValuesOverDefaults();
    void siteWithoutValuesUsesDefaults();
    void defaultSiteWithoutValuesIsAnError();
    void setParam_data();
    void setParam();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ScopedWinsockFactory> m_factory;
};

void tst_SiteSettings::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // Every socket the engine asks for becomes a scripted one, so Connect never reaches the
    // network.
    m_factory = std::make_unique<ScopedWinsockFactory>(
        [](QObject* parent, const QString&) { return new ScriptedWinsock(parent); });
    write(kDefault, QString(), QStringLiteral("default.host"));
    write(kDefault, QStringLiteral("1USER"), QStringLiteral("anna"));
    write(
        kDefault, QStringLiteral("2PASS"), platform::ProtectText(QStringLiteral("s3cret-default")));
    // The leading number of a value name picks the slot, and the rest is only a label: "15Resume
    // Mode" belongs to slot 15.
    write(kDefault, QStringLiteral("15Resume Mode"), QStringLiteral("1"));
    write(kDefault, QStringLiteral("42Retry Delay"), QStringLiteral("5"));
    write(kDefault, QStringLiteral("43Maximum Workers"), QStringLiteral("2"));
    write(kDefault, QStringLiteral("81PORT"), QStringLiteral("21"));
}

void tst_SiteSettings::cleanup()
{
    // Taken down in the reverse order of init, so the environment outlasts the socket factory.
    m_factory.reset();
    m_env.reset();
}

void tst_SiteSettings::siteValuesOverDefaults()
{
    write(kHome, QString(), QStringLiteral("127.0.0.1"));
    write(kHome, QStringLiteral("42Retry Delay"), QStringLiteral("5")); // equal: dropped
    write(kHome, QStringLiteral("46Worker Timeout"), QStringLiteral("60")); // custom
    write(kHome, QStringLiteral("2PASS"), platform::ProtectText(QStringLiteral("h0me-pass")));
    write(kHome, QStringLiteral("43 anything"), QStringLiteral("4")); // slot 43 too
    write(kHome, QStringLiteral("150Big"), QStringLiteral("x")); // no such slot
    write(kHome, QStringLiteral("Remark"), QStringLiteral("y")); // no number

    CWorkers pool;
    // Attached before Connect, because the settings are read and logged during that call.
    EngineRecorder rec(&pool);
    pool.setAppPath(m_env->folder(QStringLiteral("home")));
    pool.Connect(QStringLiteral("Servers\\Home"));
    CWorker* w = pool.Worker(0);
    QVERIFY(w);
    // The site has no user and no port, so both come from the defaults. Its own password and host
    // win over the default ones.
    QCOMPARE(w->Param(SlotUser), QStringLiteral("anna"));
    QCOMPARE(w->Param(SlotPassword), QStringLiteral("h0me-pass"));
    QCOMPARE(w->Param(SlotRetryDelay), QStringLiteral("5"));
    QCOMPARE(w->Param(SlotWorkerTimeout), QStringLiteral("60"));
    QCOMPARE(w->Param(SlotHost), QStringLiteral("127.0.0.1"));
    QCOMPARE(w->Param(SlotPort), QStringLiteral("21"));
    QCOMPARE(w->Param(SlotSiteKey), QStringLiteral("Servers\\Home"));
    // The default "1" ends up in the mode, not in the slot, which stays empty.
    QCOMPARE(w->ResumeMode(), 1);
    QVERIFY(w->Param(SlotResumeMode).isEmpty());
    // "43 anything" replaces the default 2 although its label differs.
    QCOMPARE(pool.MaxWorkers(), 4);

    const QStringList logs = rec.logTexts();
    QVERIFY(logs.contains(QStringLiteral("Host::127.0.0.1")));
    QVERIFY(logs.contains(QStringLiteral("Custom:46:Worker Timeout:60")));
    // The log shows the mask in place of the password. The checks further down make sure neither
    // the site's nor the default one appears anywhere.
    QVERIFY(logs.contains(QStringLiteral("Custom:2:PASS:") + kPasswordMask));
    QVERIFY(logs.contains(QStringLiteral("Custom:43: anything:4")));
    QVERIFY(logs.contains(QStringLiteral("Resume is on")));
    // 42 holds 5 in both places, so it is not custom. The worker still gets its 5, from the
    // defaults.
    QVERIFY(!rec.allLogText().contains(QStringLiteral("Custom:42")));
    QVERIFY(!rec.allLogText().contains(QStringLiteral("h0me-pass")));
    QVERIFY(!rec.allLogText().contains(QStringLiteral("s3cret-default")));

    // A value equal to its default is also deleted from the site's key, while one without a number
    // is ignored and left in place.
    const QStringList kept = valueNames(kHome);
    QVERIFY(!kept.contains(QStringLiteral("42Retry Delay")));
    QVERIFY(kept.contains(QStringLiteral("46Worker Timeout")));
    QVERIFY(kept.contains(QStringLiteral("Remark")));
}

void tst_SiteSettings::siteWithoutValuesUsesDefaults()
{
    // This text did not come from ProtectText. Reading it must not end in a settings error, which
    // would skip the steps that follow.
    write(kDefault, QStringLiteral("2PASS"), QStringLiteral("stored in plain"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_env->folder(QStringLiteral("home")));
    pool.Connect(QStringLiteral("Nowhere"));
    // The 2 is the default site's, so the defaults apply even where the site has no values at all.
    QCOMPARE(pool.MaxWorkers(), 2);
    // No host: the default site's is never used, and the connection cannot start.
    QVERIFY(!rec.allLogText().contains(QStringLiteral("default.host")));
    QVERIFY(!rec.allLogText().contains(QStringLiteral("Read Settings Error")));
    QVERIFY(rec.allLogText().contains(QStringLiteral("FTPConnect : ")));
    QCOMPARE(rec.closed, QList<qint16>({ 0 }));
}

void tst_SiteSettings::defaultSiteWithoutValuesIsAnError()
{
    // Removes what init has written, leaving a site with values but no defaults to compare them
    // with.
    RegRemoveKeyTree(HKEY_CURRENT_USER, kDefault);
    write(kHome, QString(), QStringLiteral("127.0.0.1"));
    write(kHome, QStringLiteral("43Maximum Workers"), QStringLiteral("1"));
    CWorkers pool;
    EngineRecorder rec(&pool);
    pool.setAppPath(m_env->folder(QStringLiteral("home")));
    pool.Connect(QStringLiteral("Servers\\Home"));
    bool found = false;
    // Only the start of the line is fixed, so the logs are searched by prefix.
    for (const auto& l : rec.logs) {
        if (l.text.startsWith(QStringLiteral("Read Settings Error:0:Servers\\Home:"))) {
            found = true;
            QCOMPARE(l.colour, LogColour::Red);
        }
    }
    QVERIFY2(found, qPrintable(rec.allLogText()));
    // The site asks for 1 worker, but the pool keeps 6.
    QCOMPARE(pool.MaxWorkers(), 6); // steps after the error are skipped
}

void tst_SiteSettings::setParam_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("slotAfter");
    // A mode of 9 in a row means that SetParam must leave the mode as it was.
    QTest::addColumn<int>("mode");
    QTest::newRow("resume on") << 15 << "1"
                               << "Resume is on"
                               << "" << 1;
    QTest::newRow("resume off") << 15 << "0"
                                << "Resume is off"
                                << "" << 0;
    QTest::newRow("resume empty is off") << 15 << ""
                                         << "Resume is off"
                                         << "" << 0;
    QTest::newRow("resume detect") << 15 << "2"
                                   << "Auto-Detect Resume Mode"
                                   << "" << 2;
    // An unknown value is kept in the slot as given, changes no mode and logs nothing. The known
    // ones, and the empty one, set the mode and leave the slot empty.
    QTest::newRow("resume unknown") << 15 << "7"
                                    << ""
                                    << "7" << 9;
    // Only the log is masked; the slot holds the password itself.
    QTest::newRow("password masked") << 2 << "pw"
                                     << "Set 2=" + kPasswordMask << "pw" << 9;
    QTest::newRow("plain slot") << 44 << "1"
                                << "Set 44=1"
                                << "1" << 9;
}

void tst_SiteSettings::setParam()
{
    QFETCH(int, slot);
    QFETCH(QString, value);
    QFETCH(QString, logged);
    QFETCH(QString, slotAfter);
    QFETCH(int, mode);
    CWorkers pool;
    pool.setAppPath(m_env->folder(QStringLiteral("home")));
    pool.Connect(QStringLiteral("Nowhere")); // ends at once: build a worker by hand
    // Attached after Connect, so that its lines are not recorded and the log holds only what
    // SetParam writes.
    EngineRecorder rec(&pool);
    CWorker w;
    CWorkerEvent relay;
    // The worker was not made by the pool, so its log lines need this relay to reach the pool's
    // recorder.
    QObject::connect(&relay, &CWorkerEvent::AddToLog, &pool, &CWorkers::AddToLog);
    w.setWorkerEvent(&relay);
    w.ApplyResumeMode(QStringLiteral("9")); // no mode change: a marker
    const qint32 before = w.ResumeMode();
    w.SetParam(slot, value);
    QCOMPARE(w.Param(slot), slotAfter);
    QCOMPARE(w.ResumeMode(), mode == 9 ? before : mode);
    if (logged.isEmpty())
        QVERIFY(rec.logs.isEmpty());
    else
        QCOMPARE(rec.logTexts(), QStringList { logged });
}

QTEST_GUILESS_MAIN(tst_SiteSettings)
#include "tst_sitesettings.moc"
