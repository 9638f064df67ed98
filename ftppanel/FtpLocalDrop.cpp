#include "ftppanel/FtpLocalDrop.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

#include "ftppanel/BookmarkStore.h"
#include "ftppanel/FtpDragState.h"
#include "ftppanel/FtpPanel.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/files/ServerText.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/propertybag/QueueFile.h"
#include "platform/propertybag/TransferClipboardData.h"
#include "platform/propertybag/TransferRecord.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListItem.h"
#include "platform/shell/ShellVerbs.h"

namespace {

constexpr qint32 kRed = 255;

// Lines about a drop of remote rows go to the log of the panel they came from.
void logOnSource(const fPanel& panel, const QString& line)
{
    PanelHost* host = panel.host();
    fPanel* source = host ? host->Panel(gDragSourcePanel) : nullptr;
    if (FtpPanel* form = source ? FtpPanel::Of(*source) : nullptr)
        form->mWorkers_AddToLog(0, line, kRed);
}

bool hasParentStep(const QString& path)
{
    const QStringList parts
        = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

bool knownSite(const QString& siteKey)
{
    const QStringList parts = siteKey.split(QLatin1Char('\\'));
    for (const QString& part : parts) {
        if (!IsValidBookmarkName(part))
            return false;
    }
    return !RegListValues(
        HKEY_CURRENT_USER, BookmarkKey(kBookmarkRootText + QLatin1Char('\\') + siteKey))
                .isEmpty();
}

// The local folder below the drop folder: "" or "\name" levels from the record.
bool localLevels(const QString& filePath, QString* levels)
{
    levels->clear();
    if (filePath.isEmpty())
        return true;
    if (!filePath.startsWith(QLatin1Char('\\')))
        return false;
    for (const QString& part : filePath.mid(1).split(QLatin1Char('\\'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part.contains(QLatin1Char('/')))
            return false;
        *levels += QLatin1Char('/') + part;
    }
    return true;
}

// Why a record from the clipboard is not taken; empty when it is.
QString refusal(const QObject& t, QString* levels)
{
    const QString type = t.property("TransferType").toString();
    const QString name = t.property("FileName").toString();
    const QString remote = t.property("RemotePath").toString();
    const QString local = t.property("FilePath").toString();
    if (type.compare(QLatin1String("download"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("not a download");
    if (hasParentStep(name) || hasParentStep(remote) || hasParentStep(local))
        return QStringLiteral("a path holds \"..\"");
    if (name != QLatin1String("*")
        && (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\'))))
        return QStringLiteral("the file name is no single name");
    if (!localLevels(local, levels))
        return QStringLiteral("the local folder is no list of names");
    if (!knownSite(t.property("SiteKey").toString()))
        return QStringLiteral("unknown site");
    return {};
}

// The drop folder: the folder tree's on an FTP panel (the tree handed the
// drop over), else the folder item under the pointer or the listed folder.
QString dropFolder(const fPanel& panel)
{
    QString folder;
    if (panel.bIsFtp) {
        if (PanelHost* host = panel.host())
            folder = host->FolderTreeDropPath();
    } else {
        const PTxShListItem item = panel.PTxShList1->DropItem();
        folder = item.isNull() ? panel.PTxShList1->Folder()->PathName() : item.PathName();
    }
    // The root stays "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

void LocalPanelDragOver(fPanel&, const QMimeData* AData, int& aEffect, int aButton, int aShift,
    float, float, int aState)
{
    if (aState == PTxShList::DragLeave || !AData)
        return;
    const QStringList files = ShellVerbs::FilesFromMime(AData, nullptr);
    if ((aEffect & PTxShList::EffectLink) && aButton == PTxShList::LeftButton && aShift != 3
        && std::all_of(files.cbegin(), files.cend(), [](const QString& f) {
               return f.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
           })) {
        aEffect = PTxShList::EffectCopy;
        return;
    }
    // The list takes only drags of files; a drag of remote rows carries its
    // records on the clipboard instead, and is copied in by the drop.
    const QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* clip = cb ? cb->mimeData() : nullptr;
    if (gDragSourcePanel != 0 && files.isEmpty() && clip
        && clip->hasFormat(platform::TransferClipFormat()))
        aEffect = PTxShList::EffectCopy;
}

void LocalPanelDragDrop(fPanel& panel, const QMimeData* AData, int& aEffect, int aButton,
    int aShift, float ax, float ay)
{
    const QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* clip = cb ? cb->mimeData() : nullptr;
    // Records count only while a drag of ours runs: left by another program
    // they could name any folder and site.
    if (gDragSourcePanel == 0 || !clip || !clip->hasFormat(platform::TransferClipFormat())) {
        if (AData && AData->hasUrls())
            LocalPanelDragOver(
                panel, AData, aEffect, aButton, aShift, ax, ay, PTxShList::DragEnter);
        return;
    }
    const QString folder = dropFolder(panel);
    if (!QDir::isAbsolutePath(folder)) {
        logOnSource(panel, QStringLiteral("Not downloaded: no local folder to download into"));
        return;
    }
    bool wellFormed = false;
    const QList<QByteArray> records = platform::ReadTransferClipboardData(
        clip->data(platform::TransferClipFormat()), &wellFormed);
    if (!wellFormed)
        logOnSource(
            panel, QStringLiteral("The dragged records are damaged; read as far as they go"));
    for (qsizetype i = 0; i < records.size(); ++i) {
        QObject t;
        QString error;
        if (!platform::ReadTransferContainer(records.at(i), t, &error)) {
            logOnSource(panel, QStringLiteral("The dragged records are damaged: ") + error);
            return;
        }
        QString levels;
        const QString why = refusal(t, &levels);
        if (!why.isEmpty()) {
            logOnSource(panel,
                QStringLiteral("Not downloaded (") + why + QStringLiteral("): ")
                    + t.property("FileName").toString());
            continue;
        }
        // The record keeps the folder's own bytes in the form UTF-8 can hold.
        t.setProperty("FilePath",
            folder == QLatin1String("/") && !levels.isEmpty()
                ? levels
                : RecordFormOfLocalName(folder) + levels);
        // The engine fills these itself; a record from outside has no say.
        t.setProperty("FXP", QString());
        t.setProperty("Batch", QString());
        if (platform::WriteQueueFile(AppDataPath(), t, int(i + 1), &error).isEmpty()) {
            logOnSource(panel,
                QStringLiteral("Not queued: ") + t.property("FileName").toString()
                    + QStringLiteral(" : ") + error);
            return;
        }
    }
}
