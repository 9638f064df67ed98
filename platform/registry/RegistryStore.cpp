#include "platform/registry/RegistryStore.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/NativeName.h"
#include "platform/registry/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <memory>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qint64 kRootCurrentUser = 1;
constexpr qint64 kRootLocalMachine = 2;
constexpr int kMaxKeyNameLength = 255;
constexpr qint32 kErrorInvalidParameter = 87;
constexpr int kBusyWaitMs = 10000;
// The open's own waits for locks: a lock held longer belongs to another
// program, and the start must not wait for it.
constexpr int kOpenWaitMs = 400;
// A write while the lock is known to be held elsewhere waits this long: long
// enough for another instance's short transaction, short enough not to stall.
constexpr int kBlockedWriteWaitMs = 100;

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, fold));
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES (1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES (2, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine');
)sql";

QString fold(const QString& name)
{
    return name.toCaseFolded();
}

QStringList splitPath(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// One prepared statement, finalized on scope exit; parameters are always bound.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement& bind(int i, qint64 v)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& bind(int i, const QString& v)
    {
        const QByteArray utf8 = v.toUtf8();
        if (m_stmt)
            sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindBlob(int i, const QByteArray& v)
    {
        if (m_stmt)
            sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
            sqlite3_column_bytes(m_stmt, col));
    }
    QByteArray blob(int col) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, col)),
            sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Values under HKLM\...\CurrentVersion\Run start a program with the session:
// mirror them as XDG autostart entries so that really happens.
const QString kRunKeyFold = fold(kRunKey);

} // namespace

QString AutostartEntryPath(const QString& valueName)
{
    QString safe;
    for (const QChar c : valueName)
        safe += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            ? c
            : QChar(QLatin1Char('_'));
    if (safe.isEmpty())
        safe = QStringLiteral("_");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + safe + QStringLiteral(".desktop");
}

namespace {

void writeAutostart(const QString& valueName, const QString& command)
{
    const QString path = AutostartEntryPath(valueName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString program = command.trimmed();
    if (program.size() >= 2 && program.startsWith(QLatin1Char('"'))) {
        const qsizetype end = program.indexOf(QLatin1Char('"'), 1);
        if (end > 0)
            program = program.mid(1, end - 1);
    }
    // A new file put in place: whatever lay there (a link, a pipe) is replaced,
    // never written through.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(EncodeFileName(QStringLiteral("[Desktop Entry]\nType=Application\nName=")
        + EscapeEntryValue(valueName) + QStringLiteral("\nExec=")
        + EscapeEntryValue(ExecValue(program))
        + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n")));
    f.commit();
}

} // namespace

struct RegistryStore::Impl {
    sqlite3* db = nullptr;

    qint64 resolve(HKEY key) const
    {
        if (key == HKEY_CURRENT_USER)
            return kRootCurrentUser;
        if (key == HKEY_LOCAL_MACHINE)
            return kRootLocalMachine;
        return key;
    }
    bool exists(qint64 id) const
    {
        Statement st(db, "SELECT 1 FROM keys WHERE id = ?");
        st.bind(1, id);
        return st.step() == SQLITE_ROW;
    }
    qint64 child(qint64 parent, const QString& name) const
    {
        Statement st(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
        st.bind(1, parent).bind(2, fold(name));
        return st.step() == SQLITE_ROW ? st.int64(0) : 0;
    }
    // Path of a key below its root, as folded names; empty for a root.
    QString foldedPath(qint64 id, qint64* root) const
    {
        QStringList parts;
        while (id > kRootLocalMachine) {
            Statement st(db, "SELECT parent, fold FROM keys WHERE id = ?");
            st.bind(1, id);
            if (st.step() != SQLITE_ROW)
                break;
            parts.prepend(st.text(1));
            id = st.int64(0);
        }
        *root = id;
        return parts.join(QLatin1Char('\\'));
    }
    bool isRunKey(qint64 id) const
    {
        qint64 root = 0;
        const QString path = foldedPath(id, &root);
        return root == kRootLocalMachine && path == kRunKeyFold;
    }
    bool exec(const char* sql) const
    {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Once the write lock was found held by another program (past a whole
    // busy wait), writes wait only briefly until one gets through again;
    // reads keep waiting.
    bool writesBlocked = false;

    // Opens a write transaction.
    bool begin()
    {
        return writeStep([this] {
            return exec("BEGIN IMMEDIATE") ? SQLITE_OK : sqlite3_errcode(db);
        }) == SQLITE_OK;
    }
    bool stepWrite(Statement& st)
    {
        return writeStep([&st] { return st.step(); }) == SQLITE_DONE;
    }
    template <typename Step> int writeStep(Step step)
    {
        if (writesBlocked)
            sqlite3_busy_timeout(db, kBlockedWriteWaitMs);
        const int rc = step();
        writesBlocked = (rc & 0xff) == SQLITE_BUSY;
        sqlite3_busy_timeout(db, kBusyWaitMs);
        return rc;
    }
};

RegistryStore& RegistryStore::current()
{
    static std::unique_ptr<RegistryStore> store;
    const QString path = defaultPath();
    if (!store || store->path() != path)
        store = std::make_unique<RegistryStore>(path);
    return *store;
}

QString RegistryStore::defaultPath()
{
    const QString env = qEnvironmentVariable("CORVANE_REGISTRY");
    if (!env.isEmpty())
        return env;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/bellwick/registry.db");
}

namespace {

// The tables of the file's schema; SQLITE_OK, or why they cannot be read.
int tableNames(sqlite3* db, QStringList* names)
{
    names->clear();
    Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!st.ok())
        return sqlite3_errcode(db);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        *names << st.text(0);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Writes the file's header as it stands. The schema of a store that has one
// writes nothing, yet a store in a folder where no journal can be made reads
// well and keeps no change: this write has to reach the file.
bool rewriteHeader(sqlite3* db)
{
    qint64 version = 0;
    {
        Statement st(db, "PRAGMA user_version");
        if (st.step() != SQLITE_ROW)
            return false;
        version = st.int64(0);
    }
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version);
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The file as an immutable database: read without locks or side files.
QByteArray fileUri(const QByteArray& native)
{
    return "file:" + native.toPercentEncoding("/") + "?immutable=1";
}

// Keeps the file (and SQLite's side files) to the user alone, also when it
// was made by something else; a file the user made read-only stays so.
void makePrivate(const QByteArray& native, bool create)
{
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077))
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
}

} // namespace

RegistryStore::RegistryStore(const QString& path)
    : d(new Impl)
    , m_path(path)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        QDir().mkpath(info.absolutePath());
    const QByteArray native = QFile::encodeName(path);
    makePrivate(native, true);
    makePrivate(native + "-wal", false);
    makePrivate(native + "-shm", false);
    auto broken = [this](const QString& why) {
        m_health = Health::Broken;
        m_problem = why;
        sqlite3_close_v2(d->db);
        d->db = nullptr;
    };
    if (sqlite3_open_v2(
            native.constData(), &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(d->db));
        sqlite3_close_v2(d->db);
        d->db = nullptr;
        if (sqlite3_open_v2(native.constData(), &d->db, SQLITE_OPEN_READONLY, nullptr)
            != SQLITE_OK) {
            broken(why);
            return;
        }
    }
    // Reads wait as reads always do: a lock that keeps a reader out is held
    // only while another program makes the file or changes its mode.
    sqlite3_busy_timeout(d->db, kBusyWaitMs);
    const auto laterWaits = qScopeGuard([this] {
        if (d->db)
            sqlite3_busy_timeout(d->db, kBusyWaitMs);
    });

    // What is in the file: reading it needs no write lock, so a store that
    // another program holds is still read.
    QStringList names;
    int rc = tableNames(d->db, &names);
    if ((rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY) {
        // A store in the write-ahead mode cannot be read where its side
        // files can be neither found nor made (a read-only volume or
        // folder): nothing can change it there, so it is read as a file
        // that never changes.
        sqlite3_close_v2(d->db);
        d->db = nullptr;
        rc = sqlite3_open_v2(
            fileUri(native).constData(), &d->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc == SQLITE_OK)
            rc = tableNames(d->db, &names);
    }
    if (rc != SQLITE_OK) {
        broken(QString::fromUtf8(sqlite3_errmsg(d->db)));
        return;
    }
    const int tables = int(names.size());
    const bool ours
        = names.contains(QStringLiteral("keys")) && names.contains(QStringLiteral("vals"));
    if (tables > 0 && !ours) {
        broken(QStringLiteral("it holds no settings"));
        return;
    }
    if (ours) {
        Statement check(d->db, "PRAGMA quick_check(1)");
        const int rc = check.step();
        if (rc != SQLITE_ROW || check.text(0) != QLatin1String("ok")) {
            broken(rc == SQLITE_ROW ? check.text(0) : QString::fromUtf8(sqlite3_errmsg(d->db)));
            return;
        }
    }
    if (sqlite3_db_readonly(d->db, "main") == 1) {
        m_health = Health::ReadOnly;
        return;
    }
    // One wait for the write lock at the start (other writers' short
    // transactions come and go): held past it, the lock belongs to another
    // program, and later writes try once instead of waiting each time.
    // The mode's statement must be finished first: while it is active the
    // switch fails, and every write then syncs a rollback journal of its own.
    sqlite3_busy_timeout(d->db, kOpenWaitMs);
    bool wal = false;
    {
        Statement mode(d->db, "PRAGMA journal_mode");
        wal = mode.step() == SQLITE_ROW && mode.text(0) == QLatin1String("wal");
    }
    if (!wal)
        d->exec("PRAGMA journal_mode=WAL");
    d->exec("PRAGMA synchronous=NORMAL");
    if (!d->exec("BEGIN IMMEDIATE")) {
        const int code = sqlite3_errcode(d->db) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            m_health = Health::Locked;
            d->writesBlocked = true;
            return;
        }
        // Read, but not to be written (a journal that cannot be made, say).
        if (code == SQLITE_READONLY || ours) {
            m_health = Health::ReadOnly;
            return;
        }
        broken(QString::fromUtf8(sqlite3_errmsg(d->db)));
        return;
    }
    if (!d->exec(kSchema) || !rewriteHeader(d->db) || !d->exec("COMMIT")) {
        d->exec("ROLLBACK");
        if (!ours) {
            broken(QString::fromUtf8(sqlite3_errmsg(d->db)));
            return;
        }
        m_health = Health::ReadOnly;
    }
}

QString RegistryStore::healthText() const
{
    switch (m_health) {
    case Health::Ok:
        return QString();
    case Health::Locked:
        return QStringLiteral("The settings file %1 is locked by another program. Settings are "
                              "read from it, but changes will not be saved.")
            .arg(m_path);
    case Health::ReadOnly:
        return QStringLiteral("The settings file %1 cannot be written. Settings are read from "
                              "it, but changes will not be saved.")
            .arg(m_path);
    case Health::Broken:
        break;
    }
    return QStringLiteral("The settings file %1 cannot be read (%2). The default settings are "
                          "used, and the file is left as it is.")
        .arg(m_path, m_problem);
}

RegistryStore::~RegistryStore()
{
    sqlite3_close_v2(d->db);
    delete d;
}

bool RegistryStore::isOpen() const
{
    return d->db != nullptr;
}

qint32 RegistryStore::openKey(HKEY parent, const QString& subPath, HKEY* key)
{
    if (!d->db)
        return ERROR_CANTREAD;
    qint64 id = d->resolve(parent);
    if (!d->exists(id))
        return ERROR_INVALID_HANDLE;
    for (const QString& part : splitPath(subPath)) {
        id = d->child(id, part);
        if (!id)
            return ERROR_FILE_NOT_FOUND;
    }
    *key = id;
    return ERROR_SUCCESS;
}

qint32 RegistryStore::createKey(HKEY parent, const QString& subPath, HKEY* key)
{
    if (!d->db)
        return ERROR_CANTWRITE;
    const QStringList parts = splitPath(subPath);
    for (const QString& part : parts)
        if (part.size() > kMaxKeyNameLength)
            return kErrorInvalidParameter;
    if (!d->begin())
        return ERROR_CANTWRITE;
    qint64 id = d->resolve(parent);
    if (!d->exists(id)) {
        d->exec("ROLLBACK");
        return ERROR_INVALID_HANDLE;
    }
    for (const QString& part : parts) {
        qint64 next = d->child(id, part);
        if (!next) {
            Statement ins(d->db, "INSERT INTO keys(parent, name, fold) VALUES (?, ?, ?)");
            ins.bind(1, id).bind(2, part).bind(3, fold(part));
            if (ins.step() != SQLITE_DONE) {
                d->exec("ROLLBACK");
                return ERROR_CANTWRITE;
            }
            next = sqlite3_last_insert_rowid(d->db);
        }
        id = next;
    }
    if (!d->exec("COMMIT")) {
        d->exec("ROLLBACK");
        return ERROR_CANTWRITE;
    }
    *key = id;
    return ERROR_SUCCESS;
}

qint32 RegistryStore::deleteKey(HKEY parent, const QString& subPath)
{
    HKEY key = 0;
    if (const qint32 st = openKey(parent, subPath, &key))
        return st;
    return deleteKey(key);
}

qint32 RegistryStore::deleteKey(HKEY handle)
{
    const qint64 key = d->resolve(handle);
    if (!d->db)
        return ERROR_CANTWRITE;
    if (key <= kRootLocalMachine)
        return ERROR_ACCESS_DENIED;
    if (!d->exists(key))
        return ERROR_KEY_DELETED;
    if (!d->begin())
        return ERROR_CANTWRITE;
    Statement kids(d->db, "SELECT 1 FROM keys WHERE parent = ? AND id <> parent LIMIT 1");
    kids.bind(1, key);
    if (kids.step() == SQLITE_ROW) {
        d->exec("ROLLBACK");
        return ERROR_ACCESS_DENIED;
    }
    Statement delVals(d->db, "DELETE FROM vals WHERE key = ?");
    delVals.bind(1, key);
    Statement delKey(d->db, "DELETE FROM keys WHERE id = ?");
    delKey.bind(1, key);
    if (delVals.step() != SQLITE_DONE || delKey.step() != SQLITE_DONE || !d->exec("COMMIT")) {
        d->exec("ROLLBACK");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

qint32 RegistryStore::renameKey(HKEY handle, const QString& newName)
{
    const qint64 key = d->resolve(handle);
    if (!d->db)
        return ERROR_CANTWRITE;
    if (key <= kRootLocalMachine)
        return ERROR_ACCESS_DENIED;
    if (newName.isEmpty() || newName.size() > kMaxKeyNameLength
        || newName.contains(QLatin1Char('\\')))
        return kErrorInvalidParameter;
    if (!d->begin())
        return ERROR_CANTWRITE;
    Statement parent(d->db, "SELECT parent FROM keys WHERE id = ?");
    parent.bind(1, key);
    if (parent.step() != SQLITE_ROW) {
        d->exec("ROLLBACK");
        return ERROR_KEY_DELETED;
    }
    const qint64 other = d->child(parent.int64(0), newName);
    if (other && other != key) {
        d->exec("ROLLBACK");
        return ERROR_ALREADY_EXISTS;
    }
    Statement upd(d->db, "UPDATE keys SET name = ?, fold = ? WHERE id = ?");
    upd.bind(1, newName).bind(2, fold(newName)).bind(3, key);
    if (upd.step() != SQLITE_DONE || !d->exec("COMMIT")) {
        d->exec("ROLLBACK");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

qint32 RegistryStore::firstSubKey(HKEY key, HKEY* child)
{
    const qint64 id = d->resolve(key);
    if (!d->db || !d->exists(id))
        return ERROR_INVALID_HANDLE;
    // A row that names itself as its parent (only a damaged file has one) is no child.
    Statement st(
        d->db, "SELECT id FROM keys WHERE parent = ? AND id <> parent ORDER BY fold, name LIMIT 1");
    st.bind(1, id);
    const int rc = st.step();
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return ERROR_CANTREAD;
    *child = st.int64(0);
    return ERROR_SUCCESS;
}

qint32 RegistryStore::subKeys(HKEY key, QStringList* names)
{
    names->clear();
    const qint64 id = d->resolve(key);
    if (!d->db || !d->exists(id))
        return ERROR_INVALID_HANDLE;
    Statement st(
        d->db, "SELECT name FROM keys WHERE parent = ? AND id <> parent ORDER BY fold, name");
    st.bind(1, id);
    while (st.step() == SQLITE_ROW)
        names->append(st.text(0));
    return ERROR_SUCCESS;
}

qint32 RegistryStore::queryValue(HKEY key, const QString& name, RegValue* value)
{
    const qint64 id = d->resolve(key);
    if (!d->db)
        return ERROR_CANTREAD;
    Statement st(d->db, "SELECT name, type, data FROM vals WHERE key = ? AND fold = ?");
    st.bind(1, id).bind(2, fold(name));
    if (st.step() != SQLITE_ROW)
        return ERROR_FILE_NOT_FOUND;
    value->name = st.text(0);
    value->type = qint32(st.int64(1));
    value->data = st.blob(2);
    return ERROR_SUCCESS;
}

qint32 RegistryStore::setValue(HKEY key, const QString& name, qint32 type, const QByteArray& data)
{
    const qint64 id = d->resolve(key);
    if (!d->db || !d->exists(id))
        return ERROR_INVALID_HANDLE;
    // An existing value keeps its name's spelling and its place in the order.
    Statement st(d->db,
        "INSERT INTO vals(key, name, fold, type, data) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    st.bind(1, id).bind(2, name).bind(3, fold(name)).bind(4, type).bindBlob(5, data);
    if (!d->stepWrite(st))
        return ERROR_CANTWRITE;
    if (type == REG_SZ && !name.isEmpty() && d->isRunKey(id))
        writeAutostart(name, QString::fromUtf8(data.left(data.indexOf('\0'))));
    return ERROR_SUCCESS;
}

qint32 RegistryStore::deleteValue(HKEY key, const QString& name)
{
    const qint64 id = d->resolve(key);
    if (!d->db || !d->exists(id))
        return ERROR_INVALID_HANDLE;
    Statement st(d->db, "DELETE FROM vals WHERE key = ? AND fold = ?");
    st.bind(1, id).bind(2, fold(name));
    if (!d->stepWrite(st))
        return ERROR_CANTWRITE;
    if (sqlite3_changes(d->db) == 0)
        return ERROR_FILE_NOT_FOUND;
    if (d->isRunKey(id))
        QFile::remove(AutostartEntryPath(name));
    return ERROR_SUCCESS;
}

qint32 RegistryStore::values(HKEY key, QList<RegValue>* values)
{
    values->clear();
    const qint64 id = d->resolve(key);
    if (!d->db || !d->exists(id))
        return ERROR_INVALID_HANDLE;
    Statement st(d->db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id");
    st.bind(1, id);
    while (st.step() == SQLITE_ROW)
        values->append({ st.text(0), qint32(st.int64(1)), st.blob(2) });
    return ERROR_SUCCESS;
}

} // namespace platform
