#include "commands/OpenWithDialog.h"

#include "platform/prompts/Prompts.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

OpenWithDialog::OpenWithDialog(
    const QString& file, const QList<DesktopApplication>& apps, QWidget* parent)
    : QDialog(parent)
    , m_apps(apps)
{
    setWindowTitle(QStringLiteral("Open With"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Open %1 with:").arg(QFileInfo(file).fileName()), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    m_list = new QListWidget(this);
    for (const DesktopApplication& app : m_apps)
        m_list->addItem(new QListWidgetItem(QIcon::fromTheme(app.icon), app.name));
    if (!m_apps.isEmpty())
        m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

const DesktopApplication* OpenWithDialog::chosen() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_apps.size() ? &m_apps.at(row) : nullptr;
}

void OpenWithChooser(const QString& file, QWidget* owner)
{
    const QString mime = QMimeDatabase().mimeTypeForFile(file).name();
    const QList<DesktopApplication> apps = ApplicationsForMimeType(mime, XdgDataDirs());
    if (apps.isEmpty()) {
        Prompts::instance().messageBox(owner, QMessageBox::Information, QStringLiteral("Open With"),
            QStringLiteral("No application on this system opens files of the type %1.").arg(mime),
            QMessageBox::Ok);
        return;
    }
    OpenWithDialog dialog(file, apps, owner);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    QString program;
    QStringList arguments;
    if (!ExecCommandForFile(dialog.chosen()->exec, file, &program, &arguments))
        return;
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty() || !QProcess::startDetached(program, arguments))
        Prompts::instance().messageBox(owner, QMessageBox::Warning, QStringLiteral("Open With"),
            QStringLiteral("%1 could not be started.").arg(dialog.chosen()->name), QMessageBox::Ok);
}
