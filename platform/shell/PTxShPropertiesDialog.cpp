#include "platform/shell/PTxShPropertiesDialog.h"

#include "platform/shell/PTxShListModel.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/ShellVerbs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QVBoxLayout>

#include <sys/stat.h>

QString PTxShPropertiesDialog::PermissionText(uint mode)
{
    QString s;
    static const char letters[] = "rwx";
    for (int i = 8; i >= 0; --i)
        s += (mode & (1u << i)) ? QLatin1Char(letters[(8 - i) % 3]) : QLatin1Char('-');
    return s;
}

PTxShPropertiesDialog::PTxShPropertiesDialog(QWidget* parent, const QStringList& paths)
    : QDialog(parent)
    , m_paths(paths)
{
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    auto dateText = [](const QDateTime& d) {
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                           : QStringLiteral("(Not Set)");
    };
    auto sizeText = [](qint64 bytes) {
        return ShellFormat::DiskSize(bytes) + QStringLiteral(" (") + ShellFormat::GroupDigits(bytes)
            + QStringLiteral(" bytes)");
    };

    if (paths.size() == 1) {
        const QString p = paths.first();
        const QFileInfo fi(p);
        setWindowTitle(fi.fileName().isEmpty() ? p : fi.fileName() + QStringLiteral(" Properties"));
        addRow(QStringLiteral("Name"), fi.fileName().isEmpty() ? p : fi.fileName());
        static QMimeDatabase db;
        QString type;
        if (fi.isSymLink())
            type = QStringLiteral("Link to ") + fi.symLinkTarget();
        else if (fi.isDir())
            type = QStringLiteral("File Folder");
        else
            type = db.mimeTypeForFile(fi, QMimeDatabase::MatchExtension).comment();
        addRow(QStringLiteral("Type"), type);
        addRow(QStringLiteral("Location"), fi.absolutePath());
        qint64 files = 0, folders = 0;
        const qint64 bytes = ShellVerbs::TreeSize(p, &files, &folders);
        addRow(QStringLiteral("Size"), sizeText(bytes));
        if (fi.isDir() && !fi.isSymLink())
            addRow(QStringLiteral("Contains"),
                QStringLiteral("%1 Files, %2 Folders").arg(files).arg(folders));
        addRow(QStringLiteral("Created"), dateText(fi.birthTime()));
        addRow(QStringLiteral("Modified"), dateText(fi.lastModified()));
        addRow(QStringLiteral("Accessed"), dateText(fi.lastRead()));
        addRow(QStringLiteral("Owner"), fi.owner() + QLatin1Char(':') + fi.group());
        struct stat st;
        if (::lstat(QFile::encodeName(p).constData(), &st) == 0)
            addRow(QStringLiteral("Permissions"), PermissionText(st.st_mode & 0777));
    } else {
        setWindowTitle(QStringLiteral("Properties"));
        qint64 bytes = 0, files = 0, folders = 0;
        for (const QString& p : paths) {
            qint64 f = 0, d = 0;
            bytes += ShellVerbs::TreeSize(p, &f, &d);
            files += f;
            folders += d + (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink() ? 1 : 0);
        }
        addRow(QStringLiteral("Name"), QStringLiteral("%1 items").arg(paths.size()));
        addRow(QStringLiteral("Location"), QFileInfo(paths.first()).absolutePath());
        addRow(QStringLiteral("Size"), sizeText(bytes));
        addRow(QStringLiteral("Contains"),
            QStringLiteral("%1 Files, %2 Folders").arg(files).arg(folders));
    }
}

void PTxShPropertiesDialog::addRow(const QString& field, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText); // names are shown as they are, never as markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_form->addRow(field + QLatin1Char(':'), label);
    m_fields.append({ field, label });
}

QString PTxShPropertiesDialog::fieldText(const QString& field) const
{
    for (const auto& f : m_fields) {
        if (f.first == field)
            return f.second->text();
    }
    return QString();
}

PTxShPropertiesDialog* PTxShPropertiesDialog::showFor(QWidget* parent, const QStringList& paths)
{
    auto* dlg = new PTxShPropertiesDialog(parent, paths); // deletes itself on close
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    return dlg;
}
