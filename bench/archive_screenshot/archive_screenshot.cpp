// archive_screenshot OUTPUT.png
//
// Builds a small RAR 5 archive (signature, main header, file headers with
// their times, sizes and UTF-8 names, end of archive), lists it as the viewer
// does and saves the text viewer showing that listing.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <time.h>

#include "crc/Crc32Paths.h"
#include "panel/viewers/ArchiveListers.h"
#include "panel/viewers/TextViewer.h"

namespace {

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC
// 02. The do loop still gives zero its one byte.
QByteArray vint(quint64 v)
{
    QByteArray b;
    do {
        uchar c = v & 0x7F;
        v >>= 7;
        if (v)
            c |= 0x80;
        b += char(c);
    } while (v);
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// The size field counts only the body after it, while the checksum covers size and body. The data
// area lies outside both, so its length has to be declared in the body, announced by flag 2.
QByteArray block(quint64 type, const QByteArray& fields, quint64 dataSize = 0)
{
    QByteArray body = vint(type) + vint(dataSize ? 2 : 0);
    if (dataSize)
        body += vint(dataSize);
    body += fields;
    const QByteArray sized = vint(quint64(body.size())) + body;
    // The seed of all ones and the final inversion are both supplied here, around the table
    // routine.
    const quint32 crc = ~crc32paths::Crc32Table(
        reinterpret_cast<const uchar*>(sized.constData()), size_t(sized.size()), 0xFFFFFFFFu);
    return le32(crc) + sized + QByteArray(qsizetype(dataSize), 'd');
}

QByteArray file(const QByteArray& name, quint64 size, quint32 mtime, bool folder = false)
{
    // The name length counts UTF-8 bytes, not characters.
    const QByteArray fields = vint((folder ? 1 : 0) | 2) + vint(size) + vint(0x20) + le32(mtime)
        + vint(0) + vint(1) + vint(quint64(name.size())) + name;
    // Packed size is a tenth of the size, rounded up: 2,048 gives 205 filler bytes. Folders get
    // none.
    return block(2, fields, folder ? 0 : (size + 9) / 10);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before any time is formatted, so the listing doesn't depend on the machine's zone.
    qputenv("TZ", "UTC");
    ::tzset();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: archive_screenshot OUTPUT.png\n");
        return 2;
    }
    // The explicit length keeps the signature's final zero byte, which a plain C string would
    // drop.
    QByteArray rar = QByteArray("Rar!\x1A\x07\x01\x00", 8) + block(1, vint(0));
    const quint32 t = 1'700'000'000;
    rar += file("photos", 0, t, true);
    rar += file("photos/harbour at dawn.jpg", 2'483'117, t + 3'600);
    rar += file("photos/lighthouse.jpg", 1'907'246, t + 7'322);
    rar += file("documents", 0, t + 90'000, true);
    rar += file("documents/report 2023.pdf", 418'304, t + 90'061);
    rar += file("documents/\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", 12'288, t + 95'000);
    rar += file("documents/caf\xc3\xa9 menu.txt", 2'048, t + 99'999);
    rar += file("music/overture.flac", 41'200'640, t + 200'000);
    rar += file("readme.txt", 1'536, t + 300'002);
    rar += block(5, vint(0));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("holiday.rar"));
    QFile out(path);
    if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(rar) != rar.size())
        return 1;
    // Flushes buffered bytes before the lister opens the file by path.
    out.close();
    ArchiveListing listing = ListArchiveFile(path, QStringLiteral("rar"));
    if (!listing.found)
        return 1;

    QWidget window;
    window.resize(760, 420);
    auto* viewer = new TextViewer(&window);
    viewer->setGeometry(0, 0, 760, 420);
    window.show();
    // The temp folder's name is random; a fixed path keeps the picture the same between runs.
    viewer->showListing(listing.text.replace(dir.path(), QStringLiteral("/home/user/Downloads")));
    // No event loop runs here, so pending events are handled before the grab.
    app.processEvents();
    return viewer->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
