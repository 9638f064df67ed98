/*
 * Carries the rules behind option items: a click changes marks, Tags or enabled states, and where
 * the option is stored, the setting is written under the item's name. Choice groups keep their
 * index in the parent's Tag, which SelectChoice compares with the new index before it writes. The
 * startup option rests on two things, a Run value and an autostart file, and the editor functions
 * work out a default program and its caption.
 */
#include "commands/mOptions.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>

#include "commands/DesktopApplications.h"
#include "commands/mMenuItem.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"

namespace {

const QString kRunValue = QStringLiteral("Corvane");

} // namespace

void StoreCheckOption(const QAction* item)
{
    // The name is the key in the store, so an item without one has nowhere to go.
    if (!item || item->objectName().isEmpty())
        return;
    WriteSettingNumber(item->objectName(), item->isChecked() ? 1 : 0);
}

bool ReadCheckOption(const QString& name, bool defaultValue)
{
    return ReadSettingNumber(name, defaultValue ? 1 : 0) != 0;
}

int ChoiceIndex(const QAction* parent, int fallback)
{
    bool ok = false;
    // A null parent, an empty Tag or one that is not a number makes the conversion fail and leads
    // to the fallback.
    const int index = MenuTag(parent).toInt(&ok);
    return ok ? index : fallback;
}

bool SelectChoice(QAction* parent, QAction* const* items, int first, int last, int index)
{
    if (!parent || index < first || index > last)
        return false;
    bool ok = false;
    const int old = MenuTag(parent).toInt(&ok);
    const bool changed = !ok || old != index;
    if (changed) {
        // The old Tag may hold no number or one outside the group; these tests keep it from
        // indexing past the array.
        if (ok && old >= first && old <= last && items[old])
            items[old]->setChecked(false);
        SetMenuTag(parent, QString::number(index));
        WriteSettingNumber(parent->objectName(), index);
    }
    // Done even when the index is unchanged, because a click on the item already chosen has just
    // taken its mark off.
    if (items[index])
        items[index]->setChecked(true);
    return changed;
}

int MruAddDelayForIndex(int index)
{
    switch (index) {
    case 1:
        return 500;
    case 2:
        return 10000;
    case 3:
        return 20000;
    case 4:
        return 30000;
    case 5:
        return 60000;
    default:
        return -1;
    }
}

void TypeColumnShrinker::click(QAction* item, const QList<PTxShList*>& lists)
{
    if (!item)
        return;
    // Zero means that no width is held, so switching off before ever switching on gives 18 * 100 =
    // 1800.
    if (m_w100 == 0)
        m_w100 = 18;
    const bool on = item->isChecked();
    bool first = true;
    for (PTxShList* list : lists) {
        if (!list)
            continue;
        PTxShColumns& columns = list->Columns();
        float width = float(m_w100) * 100;
        if (on) {
            // Only the first list that is not null is read, and before its own column is narrowed
            // below; otherwise the 300 would be remembered instead.
            if (first) {
                // The wide width to come back to, in hundreds; only its low byte
                // is kept. Read where a folder's Type column stands, in every
                // view (in My Computer that place holds the total size).
                const qint64 w = std::llround(
                    double(columns.Width(PTxShListModel::FolderColumn(ListColumn::Type))));
                // A width of 1850 is kept as 18 and comes back as 1800; 25600 would give 256,
                // whose low byte is 0, and the next click then starts from 18 again.
                m_w100 = quint8(quint64(w / 100) & 0xFF);
                first = false;
            }
            width = 300;
        }
        // A list that does not show the column has no index for it and is left as it is.
        if (const int type = columns.IndexOf(ListColumn::Type); type >= 0)
            columns.setWidth(type, width);
    }
}

void RememberFoldersClick(const QAction* rememberFolders, QAction* setFolders, QAction* rememberFtp)
{
    if (rememberFolders && !rememberFolders->isChecked() && rememberFtp)
        rememberFtp->setChecked(false);
    ApplyRememberFoldersRule(rememberFolders, setFolders, rememberFtp);
}

void ApplyRememberFoldersRule(
    const QAction* rememberFolders, QAction* setFolders, QAction* rememberFtp)
{
    // A missing item counts as switched off.
    const bool on = rememberFolders && rememberFolders->isChecked();
    if (setFolders)
        setFolders->setEnabled(!on);
    if (rememberFtp)
        rememberFtp->setEnabled(on);
}

bool StartupWithSystemOn(const QString& programPath)
{
    const QString run
        = RegReadValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, QString(), false).toString();
    // The value must name this very program, apart from letter case, so a value left by a copy in
    // another folder reads as off.
    if (run.isEmpty() || run.compare(programPath, Qt::CaseInsensitive) != 0)
        return false;
    // The desktop starts what the autostart entry says; without it the value starts nothing.
    return QFileInfo::exists(platform::AutostartEntryPath(kRunValue));
}

void StartupWithSystemClick(bool on, const QString& programPath)
{
    if (on) {
        RegWriteValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, programPath, false);
    } else {
        RegRemoveValue(HKEY_LOCAL_MACHINE, kRunKey, kRunValue);
        // An entry left from an earlier value would still start the program.
        QFile::remove(platform::AutostartEntryPath(kRunValue));
    }
}

QString EditorCaption(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole text from position 0 is the name.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "code.sh" becomes "code" and "a.tar.gz" becomes "a.tar"; a dot in first place, as in
    // ".tool", is kept, since cutting there would leave nothing.
    if (dot > 0)
        name.truncate(dot);
    return name;
}

QString DefaultEditorPath()
{
    if (const auto app
        = DefaultApplicationFor(QStringLiteral("text/plain"), XdgConfigDirs(), XdgDataDirs())) {
        QString program;
        // Filled by the call but not used further: the caller gets the program's path alone.
        QStringList arguments;
        // One that needs a terminal cannot take a file as an editor does.
        if (ExecCommandForFile(*app, QString(), QString(), &program, &arguments)) {
            const QString found = QStandardPaths::findExecutable(program);
            if (!found.isEmpty())
                return found;
        }
    }
    const QString open = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // The fixed path is the last resort, so the result is not empty even when the search finds
    // nothing.
    return open.isEmpty() ? QStringLiteral("/usr/bin/xdg-open") : open;
}
