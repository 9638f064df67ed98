/*
 * Finds the applications for a file's MIME type, lets the user pick one and starts it detached.
 * OpenWithChooser settles the type and the list, runs the dialog and passes the pick to
 * StartApplicationFor, which builds the command and shows a message box when it cannot be built or
 * started. The terminal program is looked up once and serves both to filter the list and to build
 * the command.
 */
#include "commands/OpenWithDialog.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/DetachedProcess.h"
#include "platform/files/NativeName.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/DesktopIcon.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QVBoxLayout>

#include <cstring>

OpenWithDialog::OpenWithDialog(
    const QString& file, const QList<DesktopApplication>& apps, QWidget* parent)
    : QDialog(parent)
    , m_apps(apps)
{
    setWindowTitle(QStringLiteral("Open With"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QStringLiteral("Open %1 with:").arg(DisplayFileName(QFileInfo(file).fileName())), this);
    // A file name may hold text that looks like markup; the plain format shows it literally.
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    m_list = new QListWidget(this);
    // Rows are added in the order of m_apps, so a row number is also an index into it, which
    // chosen() relies on.
    for (const DesktopApplication& app : m_apps)
        m_list->addItem(new QListWidgetItem(DesktopIcon(app.icon), app.name));
    if (!m_apps.isEmpty())
        m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// The pointer leads into the dialog's own m_apps and is valid only as long as the dialog lives.
const DesktopApplication* OpenWithDialog::chosen() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_apps.size() ? &m_apps.at(row) : nullptr;
}

void OpenWithChooser(const QString& file, QWidget* owner)
{
    // Qt would read the content of another file for a name that is no UTF-8.
    const QString mime = QMimeDatabase()
                             .mimeTypeForFile(file,
                                 IsPlainFileName(file) ? QMimeDatabase::MatchDefault
                                                       : QMimeDatabase::MatchExtension)
                             .name();
    QList<DesktopApplication> apps = ApplicationsForMimeType(mime, XdgDataDirs());
    // An entry for a terminal dies at once without one: left out when there is none.
    const QString terminal = TerminalProgram();
    if (terminal.isEmpty())
        apps.removeIf([](const DesktopApplication& app) { return app.terminal; });
    if (apps.isEmpty()) {
        Prompts::instance().messageBox(owner, QMessageBox::Information, QStringLiteral("Open With"),
            QStringLiteral("No application on this system opens files of the type %1.").arg(mime),
            QMessageBox::Ok);
        return;
    }
    OpenWithDialog dialog(file, apps, owner);
    // Accepted alone is not enough: without a current row chosen() is null, and it is dereferenced
    // below.
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    StartApplicationFor(*dialog.chosen(), file, terminal, owner);
}

void StartApplicationFor(
    const DesktopApplication& app, const QString& file, const QString& terminal, QWidget* owner)
{
    QString program;
    QStringList arguments;
    QString why;
    // Two failures share the message box below: ExecCommandForFile gives its reason in why, while
    // a failed start returns an error number that strerror turns into text.
    if (ExecCommandForFile(app, file, terminal, &program, &arguments, &why)) {
        const int error = StartDetachedProcess(program, arguments);
        if (error == 0)
            return;
        why = QString::fromLocal8Bit(std::strerror(error));
    }
    Prompts::instance().messageBox(owner, QMessageBox::Warning, QStringLiteral("Open With"),
        QStringLiteral("%1 could not be started: %2").arg(app.name, why), QMessageBox::Ok);
}
