/*
 * Runs the clicks of menu items on the list, viewer or window handed in as arguments and keeps no
 * state of its own between calls. The two commands that create something first ask for the
 * folder's path, give up when it is empty, and raise the caller's flag before they create.
 * Programs are started through the callbacks in ShellStarters, and messages to the user go through
 * Prompts.
 */
#include "commands/mMenuCommands.h"

#include "commands/FilenameFunctions.h"
#include "commands/NewFileRule.h"
#include "commands/OpenWithDialog.h"
#include "panel/viewers/TextLinesEdit.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShList.h"

#include <QFileInfo>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

namespace {

const QString kTitle = QStringLiteral("Corvane");
constexpr unsigned long kEditorPauseMs = 500;

// Empty for a null list as well as for a list without a folder, so a caller that has tested the
// result for emptiness may use the list pointer without a null test of its own.
QString ListedFolder(PTxShList* list)
{
    return list && list->Folder() ? list->Folder()->PathName() : QString();
}

} // namespace

void mnuFileNewFolder_Click(PTxShList* list, bool* newObjectFlag)
{
    if (ListedFolder(list).isEmpty())
        return;
    // Raised ahead of the creation, so that whatever runs during that call already finds the flag
    // set.
    if (newObjectFlag)
        *newObjectFlag = true;
    list->CreateNewFolder(false);
}

QString mnuFileNewFile_Click(PTxShList* list, const QString& clipboardText, bool* newObjectFlag)
{
    QString folder = ListedFolder(list);
    if (folder.isEmpty())
        return {};
    // "/home/u//" becomes "/home/u"; the size test keeps the root "/" from shrinking to an empty
    // path.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString path = NewFileCandidate(folder, NewFileName(clipboardText), PathIsTaken);
    if (newObjectFlag)
        *newObjectFlag = true;
    // The name was free when it was looked up but may have been taken since, so the creation
    // itself decides, and a failure comes back as an empty string.
    return CreateFileExclusive(path) ? path : QString();
}

void mnuFileOpenWith_Click(PTxShList* list, QWidget* owner)
{
    if (!list)
        return;
    const PTxShListItem item = list->Selected();
    if (item.isNull())
        return;
    const QString path = item.PathName();
    if (path.isEmpty() || IsVolumeRoot(path) || QFileInfo(path).isDir())
        return;
    OpenWithChooser(path, owner);
}

QString FileFilterPattern(const QString& text)
{
    if (text.isEmpty() || text.contains(QLatin1Char('*')))
        return text;
    // "a;b" becomes "a*;*b" here and "*a*;*b*" once the outer stars are added, so each part gets a
    // star on both sides.
    QString pattern = text;
    pattern.replace(QLatin1String(";"), QLatin1String("*;*"));
    return QLatin1Char('*') + pattern + QLatin1Char('*');
}

void mnuFileFilter_Click(PTxShList* list, const QString& filterText)
{
    if (list)
        list->setFileFilter(FileFilterPattern(filterText));
}

void mnuFileMapNetworkDrive_Click(QWidget* owner)
{
    Prompts::instance().messageBox(owner, QMessageBox::Information, kTitle,
        QStringLiteral("Map Network Drive is not available on this system: network shares are "
                       "mounted by the system or the desktop's own tools."),
        QMessageBox::Ok);
}

int mnuEditEditFile_Click(
    PTxShList* list, const QString& editor, const ShellStarters& shell, QWidget* owner)
{
    if (!list)
        return 0;
    int opened = 0;
    // The paths are copied out first, so the loop that starts the editor no longer depends on the
    // list or its selection during the pauses and message boxes.
    QStringList files;
    for (int i = 0; i < list->Items().Count(); ++i) {
        const PTxShListItem item = list->Items().Item(i);
        if (item.Selected())
            files << item.PathName();
    }
    for (const QString& file : files) {
        const QString error = shell.openWithEditor(editor, file);
        // The editor gets time to take each file before the next one.
        QThread::msleep(kEditorPauseMs);
        if (error.isEmpty()) {
            ++opened;
            continue;
        }
        Prompts::instance().messageBox(owner, QMessageBox::Warning,
            QStringLiteral("Problem with the Editor"), error, QMessageBox::Ok);
    }
    // Also reached when every start failed, not just when nothing was selected.
    if (opened == 0)
        shell.openFile(editor, QString());
    return opened;
}

void mnuPRMS_Click(PTxShList* list, int index)
{
    if (!list || index < 0 || index > 7)
        return;
    // The remainder picks the column and the half picks the direction: 2 gives column 2 ascending,
    // 6 gives column 2 descending.
    list->SortByColumn(index % 4, index < 4);
}

void mnuViewerSelectAll_Click(TextLinesEdit* viewer, bool viewerShown)
{
    if (!viewer || !viewerShown)
        return;
    const bool modified = viewer->isModified();
    viewer->selectAll();
    viewer->setModified(modified);
}

void mnuViewerSelectAll_Click(QTextEdit* viewer, bool viewerShown, const QColor& viewerForeColor)
{
    if (!viewer || !viewerShown)
        return;
    // Colouring counts as a change to the document and would mark it modified, so the flag is read
    // before and put back last.
    const bool modified = viewer->document()->isModified();
    // The colour goes on the selection that stood before the command; the
    // rest keeps its own (read-only red, a rich text's colours).
    QTextCursor before = viewer->textCursor();
    if (before.hasSelection()) {
        // Only the foreground is set in this format, so the merge leaves font, weight and the rest
        // of the selection's look alone.
        QTextCharFormat colour;
        colour.setForeground(viewerForeColor);
        before.mergeCharFormat(colour);
    }
    QTextCursor cursor(viewer->document());
    cursor.select(QTextCursor::Document);
    viewer->setTextCursor(cursor);
    viewer->document()->setModified(modified);
}

void mnuHelpHelp_Click(const QString& helpFile, const ShellStarters& shell, QWidget* owner)
{
    // A folder of this name counts as missing too.
    if (QFileInfo(helpFile).isFile()) {
        shell.openFile(helpFile, QString());
        return;
    }
    Prompts::instance().messageBox(owner, QMessageBox::Information, kTitle,
        QStringLiteral("%1 Not Found").arg(helpFile), QMessageBox::Ok);
}
