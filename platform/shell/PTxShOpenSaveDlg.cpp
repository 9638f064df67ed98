/*
 * Runs the open and save prompts and leaves the chosen path in FileName. Both calls make a start
 * path from InitialDir and FileName, turn Filter into Qt's form and add DefaultExt to a choice
 * without a suffix. A cancelled prompt returns false and leaves FileName as it was.
 */
#include "platform/shell/PTxShOpenSaveDlg.h"

#include "platform/prompts/Prompts.h"

#include <QDir>
#include <QFileInfo>

QString PTxShOpenSaveDlg::QtFilter(const QString& designFilter)
{
    const QStringList parts = designFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, so a lone part after the last bar is dropped: "A|*.a;*.b|" splits
    // into three parts and gives "A (*.a *.b)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString caption = parts.at(i).trimmed();
        const QString patterns = parts.at(i + 1).trimmed();
        if (caption.isEmpty() && patterns.isEmpty())
            continue;
        QString list = patterns;
        list.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the last parentheses of the caption.
        out << (caption.endsWith(QLatin1Char(')')) && caption.contains(list)
                ? caption
                : caption + QStringLiteral(" (") + list + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

QString startPath(const QString& dir, const QString& name)
{
    if (name.isEmpty())
        return dir;
    if (QDir::isAbsolutePath(name) || dir.isEmpty())
        return name;
    return QDir(dir).filePath(name);
}

} // namespace

bool PTxShOpenSaveDlg::ShowOpen(QWidget* parent)
{
    LastError.clear();
    for (;;) {
        const QString chosen = Prompts::instance().openFileName(
            parent, Title, startPath(InitialDir, FileName), QtFilter(Filter));
        if (chosen.isEmpty())
            return false;
        QString path = chosen;
        // With "txt" as the extension, "notes" becomes "notes.txt" unless a file "notes" exists;
        // that one is opened under its own name.
        if (!DefaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path))
            path += QLatin1Char('.') + DefaultExt;
        if (FileMustExist && !QFileInfo::exists(path)) {
            Prompts::instance().messageBox(parent, QMessageBox::Warning, Title,
                QStringLiteral("%1\nFile not found.").arg(path));
            // FileName has not changed yet, so the prompt opens again at the same start path.
            continue;
        }
        FileName = path;
        return true;
    }
}

bool PTxShOpenSaveDlg::ShowSave(QWidget* parent)
{
    LastError.clear();
    const QString chosen = Prompts::instance().saveFileName(
        parent, Title, startPath(InitialDir, FileName), QtFilter(Filter));
    if (chosen.isEmpty())
        return false;
    QString path = chosen;
    if (!DefaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + DefaultExt;
    FileName = path;
    return true;
}
