/*
 * Seals text with libsodium's secretbox under a key file and opens it again. ProtectText and
 * UnprotectText load the key afresh for each call and wipe their copy after use, and only
 * ProtectText lets loadKey create the file. The sealed bytes run nonce, authentication tag, cipher
 * text, a layout on which both functions must agree.
 */
#include "platform/dataprotect/DataProtect.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/RegistryStore.h"

namespace platform {

namespace {

const QString kPrefix = QStringLiteral("dp1:");

void setOk(bool* ok, bool value)
{
    if (ok)
        *ok = value;
}

bool readAllFd(int fd, unsigned char* buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// Loads the key, creating it (0600, exclusively) the first time.
bool loadKey(unsigned char key[crypto_secretbox_KEYBYTES], bool create)
{
    // sodium_init returns 1 when the library is already set up, so it can run at each call.
    if (sodium_init() < 0)
        return false;
    const QByteArray path = QFile::encodeName(DataProtectKeyPath());
    if (path.isEmpty())
        return false;
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && create) {
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(path)).absolutePath());
        // O_EXCL makes this fail if the file has appeared since the first open, so a key already
        // in use is not overwritten.
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            crypto_secretbox_keygen(key);
            const ssize_t w = ::write(fd, key, crypto_secretbox_KEYBYTES);
            // The key has to reach the disk before text sealed with it is handed out, because that
            // text cannot be opened without it.
            const bool written = w == ssize_t(crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
            ::close(fd);
            // A short file left behind would fail the size check on later calls and keep a new key
            // from being created.
            if (!written) {
                ::unlink(path.constData());
                sodium_memzero(key, crypto_secretbox_KEYBYTES);
                return false;
            }
            return true;
        }
        // Another writer won the race: read theirs.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return false;
    // A file of the wrong size is refused, not replaced with a new key.
    struct stat st { };
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && st.st_size == off_t(crypto_secretbox_KEYBYTES)
        && readAllFd(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    return ok;
}

} // namespace

QString DataProtectKeyPath()
{
    const QString registry = RegistryStore::defaultPath();
    if (registry.isEmpty())
        return {};
    return QFileInfo(registry).absolutePath() + QStringLiteral("/dataprotect.key");
}

bool IsProtectedText(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

QString ProtectText(const QString& plain, bool* ok)
{
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, true)) {
        setOk(ok, false);
        return {};
    }
    const QByteArray message = plain.toUtf8();
    // The nonce takes 24 bytes and the tag 16, so 5 bytes of text make 45, which is 60 characters
    // of base64 and 64 with the prefix.
    QByteArray box(
        qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(),
        Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // The nonce must be new for each message under the same key, so equal texts give different
    // results. It is stored in front because opening needs it.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()), out,
        key);
    sodium_memzero(key, sizeof key);
    setOk(ok, true);
    return kPrefix + QString::fromLatin1(box.toBase64());
}

QString UnprotectText(const QString& stored, bool* ok)
{
    if (!IsProtectedText(stored)) {
        setOk(ok, true);
        return stored;
    }
    const auto result = QByteArray::fromBase64Encoding(
        stored.mid(kPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray* decoded = result ? &result.decoded : nullptr;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    unsigned char key[crypto_secretbox_KEYBYTES];
    // The size test keeps the length of the plain text below from going negative. No key is
    // created here, since a new one could not open old text.
    if (!decoded || decoded->size() < overhead || !loadKey(key, false)) {
        setOk(ok, false);
        return stored;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(decoded->constData());
    QByteArray plain(decoded->size() - overhead, Qt::Uninitialized);
    const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                            in + crypto_secretbox_NONCEBYTES,
                            quint64(decoded->size() - crypto_secretbox_NONCEBYTES), in, key)
        == 0;
    sodium_memzero(key, sizeof key);
    setOk(ok, opened);
    return opened ? QString::fromUtf8(plain) : stored;
}

} // namespace platform
