#include "panel/viewers/ArchiveListers.h"

#include <QStringList>

#include "panel/viewers/MappedFile.h"
#include "panel/viewers/ViewerDispatch.h"
#include "platform/files/NativeFile.h"

QString NextVolumeExtension(const QString& current, const QString& first, QChar letter)
{
    if (current.compare(first, Qt::CaseInsensitive) == 0)
        return QString(letter) + QLatin1String("00");
    bool ok = false;
    const int number = current.mid(1).toInt(&ok);
    if (!ok || number >= 99)
        return {};
    return QString(letter) + QString::number(number + 1).rightJustified(2, QLatin1Char('0'));
}

namespace {

using ImageLister = ArchiveListing (*)(QByteArrayView image, ArchivePacer* pacer);
using VolumeLister = bool (*)(QByteArrayView image, const QString& volumePath, QString& text,
    ArchiveBudget* budget, QString* damage);

// The formats by the extension that chooses them, in the order of the
// archive list's default. A format read volume by volume names the letter of
// its numbered volumes.
struct ArchiveFormat {
    const char* extension;
    ImageLister image;
    VolumeLister volume;
    char volumeLetter;
};
constexpr ArchiveFormat kFormats[] = {
    { "zip", ListZipImage, nullptr, 0 },
    { "z", ListZipImage, nullptr, 0 },
    { "arj", ListArjImage, nullptr, 0 },
    { "ace", nullptr, ListAceVolume, 'c' },
    { "rar", nullptr, ListRarVolume, 'r' },
};

// Volume after volume: the first file, then the same path with the numbered
// extensions, for as long as those files exist. One budget covers them all.
// A damaged volume before any good one fails the listing; a later one says so
// in a line of its own.
ArchiveListing listVolumes(const QString& path, const QString& first, QChar letter,
    VolumeLister listVolume, ArchivePacer* pacer)
{
    ArchiveListing result;
    ArchiveBudget budget;
    budget.pacer = pacer;
    budget.listing = &result.text;
    QString volumePath = path;
    QString extension = first;
    for (;;) {
        if (!StatFile(volumePath).isFile)
            break;
        const MappedFile file(volumePath);
        if (!file.ok()) {
            result.error = file.errorString();
            result.text.clear();
            return result;
        }
        QString damage;
        const bool found = listVolume(file.bytes(), volumePath, result.text, &budget, &damage);
        if (!damage.isEmpty() && !result.found) {
            result.error = damage;
            result.text.clear();
            return result;
        }
        if (!damage.isEmpty())
            result.text += ArchiveDamagedVolumeLine();
        result.found = result.found || found;
        result.text += QLatin1String("\r\n");
        extension = NextVolumeExtension(extension, first, letter);
        if (budget.exhausted || budget.stopped || extension.isEmpty() || volumePath.size() < 3)
            break;
        volumePath = volumePath.left(volumePath.size() - 3) + extension;
    }
    result.stopped = budget.stopped;
    AppendBudgetLine(result.text, budget);
    return result;
}

} // namespace

QString ArchiveListDefault()
{
    QStringList extensions;
    for (const ArchiveFormat& format : kFormats)
        extensions << QLatin1String(format.extension);
    return extensions.join(QLatin1Char(','));
}

ArchiveListing ListArchiveFile(const QString& path, const QString& extension, ArchivePacer* pacer)
{
    const ArchiveFormat* format = &kFormats[0]; // an extension of no format's is read as ZIP
    for (const ArchiveFormat& f : kFormats) {
        if (extension == QLatin1String(f.extension))
            format = &f;
    }
    if (format->volume) {
        return listVolumes(path, QLatin1String(format->extension),
            QLatin1Char(format->volumeLetter), format->volume, pacer);
    }
    const MappedFile file(path);
    if (!file.ok()) {
        ArchiveListing failed;
        failed.error = file.errorString();
        return failed;
    }
    return format->image(file.bytes(), pacer);
}
