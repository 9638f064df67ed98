/*
 * Walks a folder tree on the calling thread and lists matching names while it goes. StartFind
 * works through a queue of folders and lets events run in between, which is how Stop, closing the
 * dialog and repainting get their turn. Each result keeps its real path beside the text shown, and
 * both results() and the navigator callback are given that path.
 */
#include "platform/shell/PTxShFindDialog.h"

#include "platform/files/NativeName.h"
#include "platform/shell/ShellFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

PTxShFindDialog::PTxShFindDialog(QWidget* parent, const QString& root, Navigator navigator)
    : QDialog(parent)
    , m_root(QDir::cleanPath(root))
    , m_navigator(std::move(navigator))
{
    setWindowTitle(QStringLiteral("Find: ") + m_root);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Named:"), this));
    m_pattern = new QLineEdit(this);
    row->addWidget(m_pattern, 1);
    m_find = new QPushButton(QStringLiteral("Find Now"), this);
    m_stopButton = new QPushButton(QStringLiteral("Stop"), this);
    m_stopButton->setEnabled(false);
    row->addWidget(m_find);
    row->addWidget(m_stopButton);
    layout->addLayout(row);
    m_results = new QListWidget(this);
    layout->addWidget(m_results, 1);
    m_status = new QLabel(this);
    layout->addWidget(m_status);
    connect(m_find, &QPushButton::clicked, this, &PTxShFindDialog::StartFind);
    connect(m_pattern, &QLineEdit::returnPressed, this, &PTxShFindDialog::StartFind);
    connect(m_stopButton, &QPushButton::clicked, this, &PTxShFindDialog::Stop);
    connect(m_results, &QListWidget::itemActivated, this, &PTxShFindDialog::onActivated);
    resize(520, 360);
}

// Returns while the dialog is still open. The pointer is good only until the dialog closes, so a
// caller that keeps it should hold it in a QPointer.
PTxShFindDialog* PTxShFindDialog::showFor(QWidget* parent, const QString& root, Navigator navigator)
{
    auto* dlg = new PTxShFindDialog(parent, root, std::move(navigator)); // deletes itself on close
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    return dlg;
}

void PTxShFindDialog::setPattern(const QString& pattern)
{
    m_pattern->setText(pattern);
}

QStringList PTxShFindDialog::results() const
{
    QStringList out;
    for (int i = 0; i < m_results->count(); ++i)
        out << m_results->item(i)->data(Qt::UserRole).toString();
    return out;
}

void PTxShFindDialog::StartFind()
{
    // Return in the pattern field can arrive while events run inside a search, and the field stays
    // enabled; a nested search would clear the results of the running one.
    if (m_running)
        return;
    QStringList patterns = ShellFormat::SplitFilter(m_pattern->text());
    // A bare word finds the names that contain it.
    for (QString& p : patterns) {
        // "note" becomes "*note*", while "*.txt" stays as typed.
        if (!p.contains(QLatin1Char('*')) && !p.contains(QLatin1Char('?')))
            p = QLatin1Char('*') + p + QLatin1Char('*');
    }
    m_results->clear();
    m_stop = false;
    m_running = true;
    m_find->setEnabled(false);
    m_stopButton->setEnabled(true);
    m_status->setText(QStringLiteral("Searching..."));

    struct stat rootSt;
    // The root's device number marks the file system to stay on. If it cannot be read, no
    // subfolder is entered and just the root's own entries are matched.
    const bool haveRoot = ::stat(EncodeFileName(m_root).constData(), &rootSt) == 0;
    // The dialog may be destroyed while events run; this pointer then turns null, and no member
    // may be touched after that.
    QPointer<PTxShFindDialog> self(this);
    QElapsedTimer clock;
    clock.start();
    QStringList pending { m_root };
    int found = 0;
    while (!pending.isEmpty() && !m_stop) {
        // Taking from the front and adding at the back searches level by level, so matches near
        // the root come first. m_stop is looked at between folders: one already begun is read to
        // its end.
        const QString dir = pending.takeFirst();
        // Names as their own bytes carry them: a found item leads to that very item.
        DIR* d = ::opendir(EncodeFileName(dir).constData());
        // A folder that cannot be opened is passed over, and the search goes on.
        if (!d)
            continue;
        const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
        while (const dirent* de = ::readdir(d)) {
            const char* n = de->d_name;
            // Queueing "." would search the same folder without end, and ".." would leave the
            // root.
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            const QString name = DecodeFileName(QByteArray(n));
            const QString path = prefix + name;
            if (ShellFormat::MatchesFilter(patterns, DisplayFileName(name))) {
                auto* item = new QListWidgetItem(DisplayFileName(path), m_results);
                item->setData(Qt::UserRole, path);
                ++found;
            }
            struct stat st;
            // Unfollowed, a symlink does not count as a directory, which also rules out loops
            // through links. A mount point can be listed as a match, but its different device
            // keeps it from being entered.
            if (haveRoot && ::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(st.st_mode) && st.st_dev == rootSt.st_dev)
                pending << path;
            if (clock.elapsed() > 50) {
                QCoreApplication::processEvents();
                if (!self) {
                    ::closedir(d);
                    // The directory handle is local and has to be closed on this way out too.
                    return;
                }
                clock.restart();
            }
        }
        ::closedir(d);
    }
    m_running = false;
    m_find->setEnabled(true);
    m_stopButton->setEnabled(false);
    m_status->setText(
        (m_stop ? QStringLiteral("Stopped: ") : QString()) + QStringLiteral("%1 found").arg(found));
}

void PTxShFindDialog::onActivated()
{
    const auto* item = m_results->currentItem();
    if (item && m_navigator)
        m_navigator(item->data(Qt::UserRole).toString());
}
