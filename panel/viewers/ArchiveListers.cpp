#include "panel/viewers/ArchiveListers.h"

#include "panel/viewers/MappedFile.h"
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

// Volume after volume: the first file, then the same path with the numbered
// extensions, for as long as those files exist. One budget covers them all.
// A damaged volume before any good one fails the listing; a later one says so
// in a line of its own.
ArchiveListing listVolumes(const QString& path, const QString& first, QChar letter,
    bool (*listVolume)(QByteArrayView, const QString&, QString&, ArchiveBudget*, QString*))
{
    ArchiveListing result;
    ArchiveBudget budget;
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
        if (budget.exhausted || extension.isEmpty() || volumePath.size() < 3)
            break;
        volumePath = volumePath.left(volumePath.size() - 3) + extension;
    }
    AppendBudgetLine(result.text, budget);
    return result;
}

} // namespace

ArchiveListing ListArchiveFile(const QString& path, const QString& extension)
{
    if (extension == QLatin1String("ace"))
        return listVolumes(path, QStringLiteral("ace"), QLatin1Char('c'), ListAceVolume);
    if (extension == QLatin1String("rar"))
        return listVolumes(path, extension, QLatin1Char('r'), ListRarVolume);
    const MappedFile file(path);
    if (!file.ok()) {
        ArchiveListing failed;
        failed.error = file.errorString();
        return failed;
    }
    return extension == QLatin1String("arj") ? ListArjImage(file.bytes())
                                             : ListZipImage(file.bytes());
}
