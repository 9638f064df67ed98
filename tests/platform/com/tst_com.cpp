// The COM layer against the built engine library: registration, creation by
// ProgID and CLSID, late-bound calls, events as signals, missing libraries.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include "platform/com/ComObjects.h"
#include "platform/registry/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::com;

namespace {
// The braces belong to the value: ClsidFromProgId must return exactly this text, and CreateObject
// takes the same form in place of a ProgID.
const QString kWorkersClsid = QStringLiteral("{4FCEF558-08FB-44B1-A938-B1DB72994F10}");
const QString kTransferClsid = QStringLiteral("{1404AB42-F95E-4344-955E-08F6DB86B87B}");
// The macro has to expand to a string literal for QStringLiteral to take it. Registered paths are
// compared with this one as text, so another spelling of the same file would fail.
const QString kLibrary = QStringLiteral(CORVANE_SKELVO_LIBRARY);
} // namespace

// Keeps what the pool's events carry so a test can compare it after the call. It needs Q_OBJECT
// because the connections are made by signature text, which is looked up in the meta object at run
// time.
class EventSink : public QObject {
    Q_OBJECT
public:
    QStringList logs;
    QList<qint16> closed;
public slots:
    // The unnamed parameters are dropped but must stay in the signature. Qt normalises "const
    // QString&" to "QString", which is why the SLOT text below matches this slot.
    void onLog(qint16, const QString& text, qint32) { logs.append(text); }
    void onClosed(qint16 index) { closed.append(index); }
};

// QtTest runs init and cleanup around each test function, so a registration made in one is not
// there in the next. That is why each function registers the library for itself.
class tst_Com : public QObject {
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    // Ends the old environment before init builds the next one. Assigning over a live pointer
    // would construct the new environment first and only then destroy the old.
    void cleanup() { m_env.reset(); }
    void registerAndCreate();
    void lateBoundCallsAndEvents();
    void transfersThroughTheInterface();
    void unregisteredOrMissingGivesNull();
    void ensureRegistered();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_Com::registerAndCreate()
{
    // Checked first, so that an engine that was not built shows up as a missing file and not as a
    // failed registration.
    QVERIFY(QFile::exists(kLibrary));
    QCOMPARE(RegisterServerLibrary(kLibrary), S_OK);
    QCOMPARE(ClsidFromProgId(QStringLiteral("Skelvo.CWorkers")), kWorkersClsid);
    QCOMPARE(ServerPathOfClsid(kWorkersClsid), kLibrary);
    // Reads the per-user key directly. A writer and ServerPathOfClsid that agreed on some other
    // place would pass the check above but fail here.
    QCOMPARE(RegReadValue(HKEY_CURRENT_USER,
                 QStringLiteral("Software\\Classes\\CLSID\\") + kWorkersClsid
                     + QStringLiteral("\\InprocServer32"),
                 QString(), QString(), false)
                 .toString(),
        kLibrary);

    auto byProgId = CreateObject(QStringLiteral("Skelvo.CWorkers"));
    QVERIFY(byProgId);
    // The object is used only as a QObject, so its meta object is what tells which class was made.
    QCOMPARE(byProgId->metaObject()->className(), "CWorkers");
    auto byClsid = CreateObject(kTransferClsid);
    QVERIFY(byClsid);
    QCOMPARE(byClsid->metaObject()->className(), "CTransfer");
    auto list = CreateObject(QStringLiteral("Skelvo.CTransfers"));
    QVERIFY(list);
    QVERIFY(!CreateObject(QStringLiteral("Skelvo.CWorker"))); // made by the pool only
}

void tst_Com::lateBoundCallsAndEvents()
{
    QCOMPARE(RegisterServerLibrary(kLibrary), S_OK);
    auto pool = CreateObject(QStringLiteral("Skelvo.CWorkers"));
    QVERIFY(pool);
    // Declared after the pool and so destroyed before it. Its destructor drops the connections,
    // and events raised while the pool goes away cannot reach a dead sink.
    EventSink sink;
    // A connection by signature text fails only at run time, with a false result, so the result
    // has to be checked.
    QVERIFY(QObject::connect(pool.get(), SIGNAL(AddToLog(qint16, QString, qint32)), &sink,
        SLOT(onLog(qint16, QString, qint32))));
    QVERIFY(QObject::connect(pool.get(), SIGNAL(Closed(qint16)), &sink, SLOT(onClosed(qint16))));

    QVERIFY(SetProperty(pool.get(), "AppPath", m_env->folder(QStringLiteral("home"))));
    bool ok = false;
    QCOMPARE(GetProperty(pool.get(), "MaxWorkers", &ok).toInt(), 6);
    QVERIFY(ok);
    QCOMPARE(GetProperty(pool.get(), "AppPath").toString(), m_env->folder(QStringLiteral("home")));
    // The flag is still true from the read of MaxWorkers, so a false afterwards shows that a
    // failed lookup clears it.
    GetProperty(pool.get(), "NoSuchProperty", &ok);
    QVERIFY(!ok);

    // A site without a host: worker 0 is made, cannot connect and ends.
    RegWriteValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Bellwick\\Skelvo\\Default"),
        QStringLiteral("81PORT"), QStringLiteral("21"), false);
    // The flag tells that the member was found and called, not that a connection came about. No
    // event loop runs before the checks below, so the log line and the Closed event must arrive
    // during this call.
    CallByName(pool.get(), "Connect", { QStringLiteral("Nowhere") }, &ok);
    QVERIFY(ok);
    QVERIFY(sink.logs.first().startsWith(QStringLiteral("Skelvo Version ")));
    QCOMPARE(sink.closed, QList<qint16>({ 0 }));
    // A null worker with the flag true means that the call worked and worker 0 is already gone.
    QCOMPARE(CallByName(pool.get(), "Worker", { 0 }, &ok).value<QObject*>(), nullptr);
    QVERIFY(ok);
    CallByName(pool.get(), "AddCommand", { 4, QStringLiteral("/pub") }, &ok); // optional index
    QVERIFY(ok);
    CallByName(pool.get(), "NoSuchMember", {}, &ok);
    QVERIFY(!ok);
    CallByName(pool.get(), "Free", {}, &ok);
    QVERIFY(ok);
}

void tst_Com::transfersThroughTheInterface()
{
    QCOMPARE(RegisterServerLibrary(kLibrary), S_OK);
    auto t = CreateObject(QStringLiteral("Skelvo.CTransfer"));
    auto list = CreateObject(QStringLiteral("Skelvo.CTransfers"));
    QVERIFY(t && list);
    QVERIFY(SetProperty(t.get(), "RemotePath", QStringLiteral("/pub")));
    QVERIFY(SetProperty(t.get(), "FileName", QStringLiteral("a.txt")));
    QVERIFY(SetProperty(t.get(), "SiteKey", QStringLiteral("Home")));
    bool ok = false;
    // The variant carries a plain pointer, and the smart pointer here still owns the transfer.
    CallByName(list.get(), "Add", { QVariant::fromValue(t.get()) }, &ok);
    QVERIFY(ok);
    // Adding the same transfer again leaves Count at 1, so the list does not hold it twice.
    CallByName(list.get(), "Add", { QVariant::fromValue(t.get()) }, &ok);
    QCOMPARE(GetProperty(list.get(), "Count").toInt(), 1);
    // Items are counted from 1. The pointer differs from the one added, so the list holds an
    // object of its own with the properties carried over.
    QObject* item = CallByName(list.get(), "Item", { 1 }, &ok).value<QObject*>();
    QVERIFY(ok && item && item != t.get());
    QCOMPARE(item->property("FileName").toString(), QStringLiteral("a.txt"));
    // Taking removes the item, so Count goes from 1 to 0, and the caller becomes the owner of the
    // result.
    std::unique_ptr<QObject> taken(
        CallByName(list.get(), "takeNextTransfer", { QStringLiteral("Home") }, &ok)
            .value<QObject*>());
    QVERIFY(taken);
    QCOMPARE(GetProperty(list.get(), "Count").toInt(), 0);
}

void tst_Com::unregisteredOrMissingGivesNull()
{
    QVERIFY(!CreateObject(QStringLiteral("Skelvo.CWorkers"))); // fresh registry
    QCOMPARE(RegisterServerLibrary(kLibrary), S_OK);
    QCOMPARE(UnregisterServerLibrary(kLibrary), S_OK);
    QVERIFY(ClsidFromProgId(QStringLiteral("Skelvo.CWorkers")).isEmpty());
    QVERIFY(!CreateObject(QStringLiteral("Skelvo.CWorkers")));
    // Asked by CLSID as well, since a class whose ProgID alone was removed could still be created
    // this way.
    QVERIFY(!CreateObject(kWorkersClsid));

    // Registered, but the library is gone (or not a library at all).
    const QString gone = m_env->path() + QStringLiteral("/libskelvo.so");
    // RegisterClasses only records the path it is given; it succeeds although no file is there
    // yet.
    QCOMPARE(RegisterClasses(gone, { { QStringLiteral("Skelvo.CWorkers"), kWorkersClsid } }), S_OK);
    QVERIFY(!CreateObject(QStringLiteral("Skelvo.CWorkers")));
    QFile junk(gone);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    QVERIFY(!CreateObject(QStringLiteral("Skelvo.CWorkers")));
    // The same path that RegisterClasses accepted is refused here, because this call needs a
    // library it can use.
    QCOMPARE(RegisterServerLibrary(gone), SELFREG_E_CLASS);
    QVERIFY(!CreateObject(QString()));
}

void tst_Com::ensureRegistered()
{
    // Nothing is registered yet and the offered file does not exist, so there is nothing to fall
    // back on.
    QVERIFY(!EnsureRegistered(
        QStringLiteral("Skelvo.CWorkers"), m_env->path() + QStringLiteral("/none.so")));
    QVERIFY(EnsureRegistered(QStringLiteral("Skelvo.CWorkers"), kLibrary));
    QCOMPARE(ServerPathOfClsid(kWorkersClsid), kLibrary);
    QVERIFY(CreateObject(QStringLiteral("Skelvo.CWorkers")));

    // Registered to another file that exists (another build's copy): the
    // program's own engine takes its place.
    const QString other = m_env->path() + QStringLiteral("/other/libskelvo.so");
    // Opening a file for writing does not create its parent folder.
    QVERIFY(QDir().mkpath(QFileInfo(other).path()));
    QFile copy(other);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.close();
    QCOMPARE(
        RegisterClasses(other, { { QStringLiteral("Skelvo.CWorkers"), kWorkersClsid } }), S_OK);
    QVERIFY(EnsureRegistered(QStringLiteral("Skelvo.CWorkers"), kLibrary));
    QCOMPARE(ServerPathOfClsid(kWorkersClsid), kLibrary);
    // Registered to a file that is gone: the same.
    QCOMPARE(RegisterClasses(other + QStringLiteral(".gone"),
                 { { QStringLiteral("Skelvo.CWorkers"), kWorkersClsid } }),
        S_OK);
    QVERIFY(EnsureRegistered(QStringLiteral("Skelvo.CWorkers"), kLibrary));
    QCOMPARE(ServerPathOfClsid(kWorkersClsid), kLibrary);
    // No engine beside the program: the registration stays as it was.
    QVERIFY(EnsureRegistered(
        QStringLiteral("Skelvo.CWorkers"), m_env->path() + QStringLiteral("/none.so")));
    // The same missing path gave false at the start of this test. It gives true now because a
    // usable registration is in place.
    QCOMPARE(ServerPathOfClsid(kWorkersClsid), kLibrary);
}

QTEST_GUILESS_MAIN(tst_Com)
#include "tst_com.moc"
