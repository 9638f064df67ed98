/*
 * Builds a sheet of labelled text rows for one item or a group, reading everything in the
 * constructor. A single path is looked up with one statx call and gets a type, dates, owner and
 * permissions; several paths get summed sizes and counts instead. Rows go in through addRow(),
 * which also keeps the label in m_fields, where fieldText() finds it again. The texts are not read
 * anew while the sheet is open.
 */
#include "platform/shell/PTxShPropertiesDialog.h"

#include "platform/files/NativeName.h"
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

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString PTxShPropertiesDialog::PermissionText(uint mode)
{
    QString s;
    static const char letters[] = "rwx";
    // Bit 8 is the owner's read bit, and (8 - i) % 3 runs through r, w and x: 0644 is 110 100 100
    // in bits and gives "rw-r--r--".
    for (int i = 8; i >= 0; --i)
        s += (mode & (1u << i)) ? QLatin1Char(letters[(8 - i) % 3]) : QLatin1Char('-');
    return s;
}

// `paths` must hold at least one path, since the branch for several items takes the location from
// the first.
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
        // Read through the item's own bytes: Qt's file classes could reach another file.
        const QString p = paths.first();
        const QByteArray native = EncodeFileName(p);
        const QString name = DisplayFileName(QFileInfo(p).fileName());
        setWindowTitle(name.isEmpty() ? DisplayFileName(p) : name + QStringLiteral(" Properties"));
        addRow(QStringLiteral("Name"), name.isEmpty() ? DisplayFileName(p) : name);
        struct statx sx { };
        // AT_SYMLINK_NOFOLLOW describes the link itself, so a link to a folder is typed as a link.
        // If the call fails, `known` is false: the dates read "(Not Set)" and the rows for owner
        // and permissions are left out.
        const bool known = ::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW,
                               STATX_BASIC_STATS | STATX_BTIME, &sx)
            == 0;
        const bool isLink = known && S_ISLNK(sx.stx_mode);
        const bool isDir = known && S_ISDIR(sx.stx_mode);
        static QMimeDatabase db;
        QString type;
        if (isLink) {
            char target[4096];
            // readlink writes no closing null, so the returned length bounds the text; a failure
            // returns -1 and gives an empty target.
            const ssize_t n = ::readlink(native.constData(), target, sizeof target);
            type = QStringLiteral("Link to ")
                + DisplayFileName(DecodeFileName(QByteArray(target, n > 0 ? int(n) : 0)));
        } else if (isDir) {
            type = QStringLiteral("File Folder");
        } else {
            // The type comes from the name alone; the file's content is not looked at.
            type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
        }
        addRow(QStringLiteral("Type"), type);
        addRow(QStringLiteral("Location"), DisplayFileName(QFileInfo(p).absolutePath()));
        qint64 files = 0, folders = 0;
        const qint64 bytes = ShellVerbs::TreeSize(p, &files, &folders);
        addRow(QStringLiteral("Size"), sizeText(bytes));
        if (isDir)
            addRow(QStringLiteral("Contains"),
                QStringLiteral("%1 Files, %2 Folders").arg(files).arg(folders));
        auto timeOf = [&](const struct statx_timestamp& t, bool have) {
            // Seconds and nanoseconds are joined into milliseconds: 5 s and 250000000 ns give
            // 5250. A time that is not there becomes an invalid QDateTime, which dateText words.
            return have && known
                ? QDateTime::fromMSecsSinceEpoch(t.tv_sec * 1000 + t.tv_nsec / 1000000)
                : QDateTime();
        };
        // Not every file system records a birth time; the mask tells whether statx filled it in.
        addRow(
            QStringLiteral("Created"), dateText(timeOf(sx.stx_btime, sx.stx_mask & STATX_BTIME)));
        addRow(QStringLiteral("Modified"), dateText(timeOf(sx.stx_mtime, true)));
        addRow(QStringLiteral("Accessed"), dateText(timeOf(sx.stx_atime, true)));
        if (known) {
            // An id with no account or group entry is shown as its number.
            const struct passwd* pw = ::getpwuid(sx.stx_uid);
            const struct group* gr = ::getgrgid(sx.stx_gid);
            addRow(QStringLiteral("Owner"),
                (pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(sx.stx_uid))
                    + QLatin1Char(':')
                    + (gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(sx.stx_gid)));
            addRow(QStringLiteral("Permissions"), PermissionText(sx.stx_mode & 0777));
        }
    } else {
        setWindowTitle(QStringLiteral("Properties"));
        qint64 bytes = 0, files = 0, folders = 0;
        for (const QString& p : paths) {
            qint64 f = 0, d = 0;
            bytes += ShellVerbs::TreeSize(p, &f, &d);
            files += f;
            struct stat st;
            // A selected item that is itself a folder adds one to the count. lstat does not follow
            // links, so a link to a folder adds none.
            folders += d
                + (::lstat(EncodeFileName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0);
        }
        addRow(QStringLiteral("Name"), QStringLiteral("%1 items").arg(paths.size()));
        addRow(
            QStringLiteral("Location"), DisplayFileName(QFileInfo(paths.first()).absolutePath()));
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
    // The label is a child of the dialog, so the pointer kept here lasts as long as the sheet.
    m_fields.append({ field, label });
}

QString PTxShPropertiesDialog::fieldText(const QString& field) const
{
    for (const auto& f : m_fields) {
        if (f.first == field)
            return f.second->text();
    }
    // An empty text also stands for a field this item has no row for, such as "Contains" on a
    // plain file.
    return QString();
}

// The returned pointer is good only until the sheet closes; a caller that keeps it longer needs a
// QPointer.
PTxShPropertiesDialog* PTxShPropertiesDialog::showFor(QWidget* parent, const QStringList& paths)
{
    auto* dlg = new PTxShPropertiesDialog(parent, paths); // deletes itself on close
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    return dlg;
}
