// The side bar: the information bar with its timers, the shortcut bar, the
// command labels, the filter box, and the folder tree's keys and drops.

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <sys/stat.h>

#include "commands/ProgramVersion.h"
#include "commands/mMenuCommands.h"
#include "panel/PanelColours.h"
#include "panel/fPanel.h"
#include "platform/files/NativeName.h"
#include "platform/files/RenameNoReplace.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShItemSearch.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/PTxShTree.h"
#include "platform/shell/ScreenFont.h"
#include "platform/shell/ShellFormat.h"
#include "shell/FilterBoxRules.h"
#include "shell/ImageList.h"
#include "shell/InfoBarTexts.h"
#include "shell/LabelButton.h"
#include "shell/ShortcutBarSlots.h"
#include "shell/fCorvane.h"
#include "shell/fCorvaneLayout.h"
#include "shell/fQuibTray.h"
#include "shell/mCorvane.h"

namespace {

// System colour numbers of the side bar's looks.
constexpr qint64 kButtonFace = 0x8000000F;
constexpr qint64 kButtonText = 0x80000012;
constexpr qint64 kHighlight = 0x8000000D;
constexpr qint64 kHighlightText = 0x8000000E;
constexpr qint64 kRed = 0xFF;

// The bar's quiet lines (drive, file name, title): the system's grey text is
// the disabled colour, too light on the bar's face; the text colour drawn a
// little towards the face stays readable on any palette.
void SetQuietForeground(QWidget* label)
{
    if (!label)
        return;
    QPalette pal = label->palette();
    const QColor text = pal.color(QPalette::WindowText);
    const QColor face = pal.color(QPalette::Window);
    const auto mix = [](int t, int f) { return (t * 3 + f * 2) / 5; };
    pal.setColor(QPalette::WindowText,
        QColor(mix(text.red(), face.red()), mix(text.green(), face.green()),
            mix(text.blue(), face.blue())));
    label->setPalette(pal);
}

// An attribute box: its letter always, so that each box says what it is;
// a set attribute in the text colour and bold, an unset one quiet.
void ShowAttributeBox(QLabel* box, const QString& letter, bool set)
{
    box->setText(letter);
    box->setProperty("AttributeSet", set);
    QFont f = box->font();
    f.setBold(set);
    box->setFont(f);
    SetLabelForeground(box, 0x80000012);
    if (!set)
        SetQuietForeground(box);
}

PTxShList* localListOf(fPanel* p)
{
    return p && !p->bFtp() ? p->PTxShList1 : nullptr;
}

// The list whose filter a panel shows by: its own on a local panel, the one
// an FTP panel's remote list filters by.
PTxShList* filterListOf(fPanel* p)
{
    return p ? p->PTxShList1 : nullptr;
}

// The design's place of a side-bar control, in twips.
struct DesignPlace {
    QWidget* widget;
    int left, top, width, height;
};

// The design's faces are rarely installed here: the desktop's font, a point
// above the design's size, small enough for the narrow bar.
QFont sideBarFont(const QString& name, float size, bool bold)
{
    if (QFontDatabase::hasFamily(name))
        return ScreenFont(name, size, bold);
    QFont f = QApplication::font();
    f.setPointSizeF(qMax(size + 1, 7.0f));
    f.setBold(bold);
    return f;
}

int twipsOfPixels(const QWidget* w, int pixels)
{
    return PixelsToTwips(pixels, TwipsPerPixel(w->logicalDpiX()));
}

int driveTypeOf(const QStorageInfo& volume)
{
    if (!volume.isValid())
        return DriveUnknown;
    const QByteArray fs = volume.fileSystemType();
    if (fs == "tmpfs" || fs == "ramfs")
        return DriveRamDisk;
    const QString root = QDir::cleanPath(volume.rootPath());
    for (const ShellEntry& e : PTxShListModel::readDrives().entries) {
        if (e.path != root)
            continue;
        if (e.volumeType == QLatin1String("Removable Disk"))
            return DriveRemovable;
        if (e.volumeType == QLatin1String("Network Drive"))
            return DriveNetwork;
        if (e.volumeType == QLatin1String("CD Drive"))
            return DriveCdRom;
        return DriveFixed;
    }
    return DriveUnknown;
}

// stat of an item; a dangling link still shows as itself.
bool statItem(const QString& path, struct stat* st)
{
    const QByteArray native = EncodeFileName(path);
    return ::stat(native.constData(), st) == 0 || ::lstat(native.constData(), st) == 0;
}

// The folder an item lies in ("/" for an item of the root).
QString folderOf(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

QString itemName(const QString& path)
{
    const QString clean
        = path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
    const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? clean : name;
}

QList<BarShortcut> FirstRunShortcutCandidates()
{
    // The user's own folders first, then the mounted volumes in the place
    // that drive letters had.
    QList<BarShortcut> candidates;
    const auto addFolder = [&candidates](const QString& name, const QString& path) {
        if (!path.isEmpty() && QFileInfo(path).isDir())
            candidates.append({ name, QDir::cleanPath(path) });
    };
    addFolder(QStringLiteral("Home"), QDir::homePath());
    addFolder(QStringLiteral("Desktop"), PTxShFolder::DesktopPath());
    addFolder(QStringLiteral("Documents"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    for (const ShellEntry& e : PTxShListModel::readDrives().entries)
        addFolder(e.name, e.path);
    return candidates;
}

} // namespace

// ------------------------------------------------------------------ set-up

void fCorvane::SetUpSideBar()
{
    // Their look, before the texts.
    const QFont small = sideBarFont(QStringLiteral("Terminal"), 6, true);
    const QFont normal = sideBarFont(QStringLiteral("Terminal"), 9, false);
    for (int i = 0; i <= 9; ++i)
        lblInfo[i]->setFont(i == 0 || i == 3 ? normal : small);
    for (QLabel* l : lblCmd) {
        l->setFont(sideBarFont(QStringLiteral("MS Serif"), 6, false));
        l->setAlignment(Qt::AlignCenter);
    }
    for (QLabel* l : QHI)
        l->setFont(small);
    QHI[0]->setAlignment(Qt::AlignCenter);
    for (QLabel* quiet : { lblInfo[0], lblInfo[3], QHI[0] })
        SetQuietForeground(quiet);
    lblInfo[0]->setText(QStringLiteral("Disk Info"));
    lblInfo[3]->setText(QStringLiteral("File Info"));
    lblInfo[1]->setToolTip(QStringLiteral("Click To Refresh"));
    lblInfo[2]->setToolTip(QStringLiteral("Click To Refresh"));
    const char* const attributeTips[] = { "Readonly", "Hidden", "System", "Archive" };
    // The date and time may take two lines of the narrow bar.
    lblInfo[4]->setWordWrap(true);
    for (int i = 6; i <= 9; ++i) {
        lblInfo[i]->setFrameShape(QFrame::Box);
        lblInfo[i]->setAlignment(Qt::AlignCenter);
        lblInfo[i]->setToolTip(QString::fromLatin1(attributeTips[i - 6]));
    }
    const char* const cmdTips[] = { "ctrl+tab", "shift+tab", "del" };
    for (int i = 0; i <= 2; ++i)
        lblCmd[i]->setToolTip(QString::fromLatin1(cmdTips[i]));
    placeSideBarLabels();

    // 1. Title.
    m_barTitle = QStringLiteral("Corvane ") + VersionDigits(CurrentProgramVersion());
    QHI[0]->setText(m_barTitle);
    QHI[0]->setVisible(true);
    // 3. Command labels.
    const char* const captions[] = { "copy", "move", "del", "filter", "unfilter" };
    for (int i = 0; i <= 4; ++i)
        lblCmd[i]->setText(QString::fromLatin1(captions[i]));
    // 2, 4 to 6. The labels that act as buttons: one look and one pointer.
    for (QLabel* l : QHI)
        l->setCursor(Qt::PointingHandCursor);
    for (int i = 1; i <= kBarSlots; ++i)
        SetLabelColours(QHI[i], kButtonFace, kButtonText);
    for (int i = 6; i <= 9; ++i) {
        lblInfo[i]->setCursor(Qt::PointingHandCursor);
        SetLabelColours(lblInfo[i], kButtonFace, kButtonText);
        lblInfo[i]->setVisible(false);
    }
    for (QLabel* l : lblCmd) {
        l->setCursor(Qt::PointingHandCursor);
        SetLabelColours(l, kButtonFace, kButtonText);
    }
    SetBarDeleteMode(false);

    // 7. First run: only when slot 1 holds neither a name nor a path, so
    // stored shortcuts are never replaced.
    BarSlots bar = ReadBarSlots();
    if (bar[1].name.isEmpty() && bar[1].path.isEmpty()) {
        bar = FirstRunBarSlots(FirstRunShortcutCandidates());
        for (int i = 1; i <= kBarSlots; ++i)
            WriteBarSlot(i, bar[i]);
    }
    // 8. Restore: an entry shows while it has a name.
    for (int i = 1; i <= kBarSlots; ++i) {
        if (!bar[i].name.isEmpty())
            ShowBarEntry(i, bar[i].name, bar[i].path);
        else
            QHI[i]->setVisible(false);
    }

    connectSideBar();
}

void fCorvane::placeSideBarLabels()
{
    // The design's places; a row whose font needs more height than the
    // design gave it pushes the rows below it down, so every text shows.
    const std::vector<std::vector<DesignPlace>> rows = {
        { { txtFilter, 0, 0, 1530, 300 } },
        { { lblCmd[3], 60, 300, 645, 195 }, { lblCmd[4], 810, 300, 645, 195 } },
        { { lblInfo[0], 30, 540, 1485, 165 } },
        { { lblInfo[1], 30, 735, 1485, 165 } },
        { { lblInfo[2], 30, 900, 1485, 105 } },
        { { lblInfo[3], 30, 1035, 1485, 165 } },
        { { lblInfo[4], 30, 1230, 1485, 225 } },
        { { lblInfo[5], 30, 1470, 1485, 135 } },
        { { lblInfo[6], 150, 1650, 210, 210 }, { lblInfo[7], 495, 1650, 210, 210 },
            { lblInfo[8], 840, 1650, 210, 210 }, { lblInfo[9], 1185, 1650, 210, 210 } },
        { { lblCmd[0], 60, 1920, 435, 225 }, { lblCmd[1], 555, 1920, 435, 225 },
            { lblCmd[2], 1050, 1920, 435, 225 } },
    };
    int shift = 0;
    for (const std::vector<DesignPlace>& row : rows) {
        int height = row.front().height;
        for (const DesignPlace& d : row) {
            auto* label = qobject_cast<QLabel*>(d.widget);
            const int needed = twipsOfPixels(d.widget,
                label && label->wordWrap() ? QFontMetrics(label->font()).height() * 2 + 2
                                           : d.widget->sizeHint().height());
            height = qMax(height, qMin(needed, d.height * 3));
        }
        for (const DesignPlace& d : row)
            MoveTwips(d.widget, d.left, d.top + shift, d.width, height);
        shift += height - row.front().height;
    }
    const int entryHeight = twipsOfPixels(QHI[0], QFontMetrics(QHI[0]->font()).height() + 4);
    MoveTwips(QHI[0], 0, TopTwips(QHI[0]), DockInput {}.sideBarWidth, entryHeight);
}

void fCorvane::connectSideBar()
{
    connect(tmrInfo, &CIntervalTimer::Timer, this, [this] { tmrInfo_Timer(); });
    connect(tmrMS, &CIntervalTimer::Timer, this, [this] { tmrMS_Timer(); });

    // Information bar: the attribute boxes and the file-name line.
    for (int i = 6; i <= 9; ++i) {
        auto* b = new LabelButton(lblInfo[i]);
        b->onHover = [this, i] { SetLabelColours(lblInfo[i], kHighlight, kHighlightText); };
        b->onLeave = [this, i] {
            SetLabelColours(lblInfo[i], kButtonFace, kButtonText);
            if (i >= 6 && !lblInfo[i]->property("AttributeSet").toBool())
                SetQuietForeground(lblInfo[i]);
        };
        b->onClick = [this, i] { lblInfo_Click(i); };
    }
    auto* fileLine = new LabelButton(lblInfo[3]);
    fileLine->onMouseUp = [this](Qt::MouseButton) { lblInfo_MouseUp(3); };

    // Shortcut bar.
    auto* title = new LabelButton(QHI[0]);
    title->onHover = [this] {
        SetLabelForeground(QHI[0], kRed);
        QHI[0]->setText(QStringLiteral("Delete Shortcut"));
    };
    title->onLeave = [this] {
        SetLabelForeground(QHI[0], kButtonText);
        SetQuietForeground(QHI[0]);
        QHI[0]->setText(m_barTitle);
        QHI[0]->setVisible(true);
    };
    title->onClick = [this] { QHI_Click(0); };
    // The whole bar takes folders: its title and entries as the space below them.
    title->onFilesDropped = [this](const QStringList& files) { lblDrop_OLEDragDrop(files); };
    title->acceptFileDrops();
    for (int i = 1; i <= kBarSlots; ++i) {
        auto* b = new LabelButton(QHI[i]);
        b->onHover = [this, i] {
            SetLabelForeground(QHI[i], kHighlightText);
            QHI[0]->setText(QHI[i]->toolTip());
        };
        b->onLeave = [this, i] {
            SetLabelForeground(QHI[i], kButtonText);
            QHI[0]->setText(m_barTitle);
            QHI[0]->setVisible(true);
        };
        b->onClick = [this, i] { QHI_Click(i); };
        b->onFilesDropped = [this](const QStringList& files) { lblDrop_OLEDragDrop(files); };
        b->acceptFileDrops();
    }
    auto* drop = new LabelButton(lblDrop);
    drop->onClick = [this] { lblDrop_Click(); };
    drop->onFilesDropped = [this](const QStringList& files) { lblDrop_OLEDragDrop(files); };
    drop->acceptFileDrops();
    if (mnuPRMAddToQuibHill)
        connect(mnuPRMAddToQuibHill, &QAction::triggered, this, [this] {
            fPanel* p = ActivePanel();
            if (PTxShList* list = localListOf(p))
                AddBarShortcut(p->FolderDisplayName(), list->Folder()->PathName());
        });

    // Command labels.
    for (int i = 0; i <= 4; ++i) {
        auto* b = new LabelButton(lblCmd[i]);
        b->onHover = [this, i] { SetLabelColours(lblCmd[i], kHighlight, kHighlightText); };
        b->onLeave = [this, i] { SetLabelColours(lblCmd[i], kButtonFace, kButtonText); };
        b->onClick = [this, i] {
            SetLabelColours(lblCmd[i], kButtonFace, kButtonText);
            lblCmd_Click(i);
            if (lblCmd[i])
                SetLabelColours(lblCmd[i], kButtonFace, kButtonText);
        };
    }

    // Filter box; its text is the filter text that the filter window shares.
    connect(txtFilter, &QLineEdit::returnPressed, this, [this] {
        int key = 13;
        txtFilter_KeyPress(key);
    });
    auto* box = new LabelButton(txtFilter);
    box->onDoubleClick = [this] {
        if (mnuFileFilter)
            mnuFileFilter->trigger();
    };
    box->onFilesDropped = [this](const QStringList& files) { txtFilter_OLEDragDrop(files); };
    box->acceptFileDrops();

    // Folder tree.
    connect(PTxShTree1, &PTxShTree::OnKeyDown, this,
        [this](int& keyCode, int& shift) { PTxShTree1_KeyDown(keyCode, shift); });
    connect(PTxShTree1, &PTxShTree::OnMouseDown, this,
        [](int, int, float, float) { QCoreApplication::processEvents(); });
    connect(PTxShTree1, &PTxShTree::OnOleDragOver, this,
        [this](const QMimeData* data, int& effect, int button, int shift, float x, float y,
            int state) {
            if (fPanel* p = ActivePanel())
                p->PTxShList1_OnOleDragOver(data, effect, button, shift, x, y, state);
        });
    connect(PTxShTree1, &PTxShTree::OnOleDragDrop, this,
        [this](const QMimeData* data, int& effect, int button, int shift, float x, float y) {
            if (fPanel* p = ActivePanel())
                p->PTxShList1_OnOleDragDrop(data, effect, button, shift, x, y);
        });
}

// -------------------------------------------------------- information bar

void fCorvane::tmrInfo_Timer()
{
    if (tmrInfo)
        tmrInfo->setInterval(0);
    const QString p = lblInfo[3]->property("Tag").toString();
    struct stat st { };
    if (p.isEmpty() || !statItem(p, &st)) {
        for (int i = 3; i <= 9; ++i)
            lblInfo[i]->clear();
        for (int i = 6; i <= 9; ++i)
            lblInfo[i]->setVisible(false);
        return;
    }
    // No short names here: the name itself.
    lblInfo[3]->setText(DisplayFileName(itemName(p)));
    const QDateTime written = QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
    lblInfo[4]->setText(QLatin1Char(' ') + FileTimeToText(FileTimeFromDateTime(written), false));
    // A folder has no size of its own to show.
    lblInfo[5]->setText(S_ISDIR(st.st_mode) ? QString() : InfoSizeText(qint64(st.st_size)));
    // "r": the owner may not write; "h": a dot-name. System and archive
    // bits have no meaning here and stay empty.
    ShowAttributeBox(lblInfo[6], QStringLiteral("r"), !(st.st_mode & S_IWUSR));
    ShowAttributeBox(lblInfo[7], QStringLiteral("h"), itemName(p).startsWith(QLatin1Char('.')));
    ShowAttributeBox(lblInfo[8], QStringLiteral("s"), false);
    ShowAttributeBox(lblInfo[9], QStringLiteral("a"), false);
    for (int i = 6; i <= 9; ++i)
        lblInfo[i]->setVisible(true);
}

void fCorvane::tmrMS_Timer()
{
    const bool memoryLine = mnuConfigureGlobalMemoryCaption->isChecked();
    if (!SideBarVisible() && !memoryLine)
        return;
    ShowDriveInfo();
    if (!memoryLine)
        return;
    m_memoryCaption = MemoryCaption(ReadMemoryFigures(), lblInfo[0]->text(), lblInfo[2]->text(),
        imlImageList[0] ? imlImageList[0]->Count() : 0);
    // Without a tray every title carries the tray's mark after it.
    QString shown = windowTitle();
    if (shown.endsWith(fQuibTray::kNoTrayCaption))
        shown.chop(fQuibTray::kNoTrayCaption.size());
    const bool held = shown == m_heldCaption && !m_captionHold.hasExpired();
    if (shown != m_memoryCaption && !held)
        setWindowTitle(m_memoryCaption);
}

void fCorvane::ShowCaptionMessage(const QString& text)
{
    constexpr int kLeastHoldMs = 2000;
    const int interval = tmrMS ? tmrMS->Interval() : 0;
    m_heldCaption = text;
    m_captionHold.setRemainingTime(std::max(kLeastHoldMs, interval));
    setWindowTitle(text);
}

void fCorvane::ShowDriveInfo()
{
    fPanel* active = ActivePanel();
    if (!active || active->bFtp() || !active->PTxShList1)
        return;
    QString p = active->PTxShList1->Folder()->PathName();
    // A folder without a path (My Computer) shows the system volume.
    if (p.isEmpty())
        p = QStringLiteral("/");
    const QStorageInfo volume(QString::fromLocal8Bit(EncodeFileName(p)));
    if (!volume.isValid())
        return;
    lblInfo[0]->setText(QStringLiteral("Free on ") + volume.rootPath());
    const bool ready = volume.isReady();
    lblInfo[2]->setText(
        InfoDiskSpaceText(ready ? volume.bytesAvailable() : 0, ready ? volume.bytesTotal() : 0));
    const int type = driveTypeOf(volume);
    const int interval = InfoDriveTimerInterval(type);
    if (interval >= 0 && tmrMS)
        tmrMS->setInterval(interval);
    lblInfo[1]->setText(InfoDriveLine(type, ready, QString::fromLatin1(volume.fileSystemType())));
}

void fCorvane::InfoFileRenamed(const QString& oldPath, const QString& newPath)
{
    const QString shown = lblInfo[3] ? lblInfo[3]->property("Tag").toString() : QString();
    if (shown.isEmpty() || oldPath.isEmpty() || newPath.isEmpty() || oldPath == newPath)
        return;
    QString followed;
    if (shown == oldPath)
        followed = newPath;
    else if (shown.startsWith(oldPath + QLatin1Char('/')))
        followed = newPath + shown.mid(oldPath.size());
    else
        return;
    SetInfoFile(followed);
    if (tmrInfo)
        tmrInfo->setInterval(400);
}

void fCorvane::InfoFolderLeft(const QString& folder)
{
    const QString shown = lblInfo[3] ? lblInfo[3]->property("Tag").toString() : QString();
    if (shown.isEmpty() || folder.isEmpty() || folderOf(shown) != QDir::cleanPath(folder))
        return;
    SetInfoFile(QString());
    if (tmrInfo)
        tmrInfo->setInterval(400);
}

bool fCorvane::infoFileGone(const QString& path)
{
    struct stat st { };
    if (statItem(path, &st))
        return false;
    // Said where the side bar's other results go; the lines empty at once.
    ShowCaptionMessage(
        QStringLiteral("\"%1\" is no longer there").arg(DisplayFileName(itemName(path))));
    SetInfoFile(QString());
    tmrInfo_Timer();
    return true;
}

void fCorvane::lblInfo_Click(int Index)
{
    SetLabelColours(lblInfo[Index], kButtonFace, kButtonText);
    const QString p = lblInfo[3]->property("Tag").toString();
    if (Index < 6 || Index > 9 || p.isEmpty() || infoFileGone(p))
        return;
    if (Index == 6) {
        // Read-only is the owner's write bit.
        struct stat st { };
        const QByteArray native = EncodeFileName(p);
        const int error = ::stat(native.constData(), &st) != 0
                || ::chmod(native.constData(), (st.st_mode ^ S_IWUSR) & 07777) != 0
            ? errno
            : 0;
        if (error != 0)
            ShowCaptionMessage(
                QStringLiteral("\"%1\" not changed: %2")
                    .arg(DisplayFileName(itemName(p)), QString::fromLocal8Bit(strerror(error))));
        else if (fPanel* active = ActivePanel())
            active->ShowChangedItem(p);
    } else if (Index == 7) {
        // Hidden is a dot-name: rename to or from it, never over another item.
        const QString name = itemName(p);
        const QString other
            = name.startsWith(QLatin1Char('.')) ? name.mid(1) : QLatin1Char('.') + name;
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || other.isEmpty() || other == QLatin1String(".")
            || other == QLatin1String("..") || name == QLatin1String(".."))
            return;
        const QString to = p.left(slash + 1) + other;
        const int error = RenameNoReplace(p, to);
        if (error == 0) {
            SetInfoFile(to);
            if (fPanel* active = ActivePanel()) {
                active->ItemRenamed(p, to);
                active->ShowChangedItem(to);
            }
        } else if (error == EEXIST)
            ShowCaptionMessage(QStringLiteral("\"%1\" not renamed: \"%2\" exists")
                                   .arg(DisplayFileName(name), DisplayFileName(other)));
        else
            ShowCaptionMessage(
                QStringLiteral("\"%1\" not renamed: %2")
                    .arg(DisplayFileName(name), QString::fromLocal8Bit(strerror(error))));
    }
    if (tmrInfo)
        tmrInfo->setInterval(400);
}

void fCorvane::lblInfo_MouseUp(int Index)
{
    const QString p = lblInfo[Index]->property("Tag").toString();
    if (Index != 3 || p.isEmpty() || infoFileGone(p))
        return;
    const QString shown = DisplayFileName(p);
    QGuiApplication::clipboard()->setText(shown);
    ShowCaptionMessage(u'"' + shown + u'"' + QStringLiteral(" Copied to Clipboard"));
}

// ----------------------------------------------------------- shortcut bar

void fCorvane::SetBarDeleteMode(bool on)
{
    // The drop label shows the mode: opaque red while it is on.
    m_barDeleteMode = on;
    SetLabelBackground(lblDrop, kRed);
    lblDrop->setAutoFillBackground(on);
}

void fCorvane::ShowBarEntry(int index, const QString& name, const QString& path)
{
    QLabel* entry = QHI[index];
    entry->setToolTip(path);
    entry->setText(QLatin1Char(' ') + name + QLatin1Char(' '));
    const int width = twipsOfPixels(entry, entry->sizeHint().width() + 4);
    const int height = twipsOfPixels(entry, QFontMetrics(entry->font()).height() + 4);
    MoveTwips(
        entry, LeftTwips(entry), TopTwips(entry), qMin(width, DockInput {}.sideBarWidth), height);
    entry->setVisible(true);
}

void fCorvane::showBarSlots(int from)
{
    const BarSlots bar = ReadBarSlots();
    for (int i = qMax(from, 1); i <= kBarSlots; ++i) {
        if (!bar[i].path.isEmpty() || !bar[i].name.isEmpty()) {
            ShowBarEntry(i, bar[i].name, bar[i].path);
        } else {
            QHI[i]->setToolTip(QString());
            QHI[i]->clear();
            QHI[i]->setVisible(false);
        }
    }
    layoutSideBar();
}

void fCorvane::AddBarShortcut(const QString& name, const QString& path)
{
    if (path.isEmpty())
        return;
    if (!SideBarVisible())
        mnuViewSidePanel_Click();
    const BarSlots before = ReadBarSlots();
    BarSlots after = before;
    int first = 0;
    switch (InsertBarShortcut(after, { name, path }, &first)) {
    case BarInsert::EmptyPath:
        return;
    case BarInsert::BarFull:
        // Nothing is pushed off the end of a full bar.
        Prompts::instance().beep();
        ShowCaptionMessage(
            QStringLiteral("The shortcut bar holds %1 shortcuts: delete one first").arg(kBarSlots));
        return;
    case BarInsert::Inserted:
        break;
    }
    for (int i = first; i <= kBarSlots; ++i) {
        if (!(after[i] == before[i]))
            WriteBarSlot(i, after[i]);
    }
    showBarSlots(first);
}

void fCorvane::DeleteBarShortcut(int index)
{
    if (index < 1 || index > kBarSlots)
        return;
    const BarSlots before = ReadBarSlots();
    BarSlots after = before;
    RemoveBarShortcut(after, index);
    for (int i = index; i <= kBarSlots; ++i) {
        if (!(after[i] == before[i]))
            WriteBarSlot(i, after[i]);
    }
    showBarSlots(index);
}

void fCorvane::QHI_Click(int Index)
{
    if (Index == 0) {
        // The title switches the delete mode.
        SetBarDeleteMode(!m_barDeleteMode);
        return;
    }
    if (Index < 1 || Index > kBarSlots)
        return;
    SetLabelForeground(QHI[Index], kButtonText);
    if (m_barDeleteMode) {
        DeleteBarShortcut(Index);
        return;
    }
    fPanel* active = ActivePanel();
    if (!active)
        return;
    if (!active->bFtp()) {
        openShortcutFolder(QHI[Index]->toolTip());
        return;
    }
    // An FTP panel opens no folder; the local panel beside it gets the focus.
    if (fPanel* other = VisiblePanel(1 - active->FMts()); other && !other->bFtp()) {
        activatePanel(other);
        if (other->PTxShList1)
            other->PTxShList1->setFocus(Qt::OtherFocusReason);
    }
}

void fCorvane::lblDrop_Click()
{
    if (m_barDeleteMode)
        SetBarDeleteMode(false);
}

void fCorvane::lblDrop_OLEDragDrop(const QStringList& files)
{
    for (const QString& path : files) {
        struct stat st { };
        if (::stat(EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            AddBarShortcut(BarShortcutName(path), path);
    }
}

void fCorvane::openShortcutFolder(const QString& path)
{
    // Entries are folders; one that is gone must not reach GoToPath, which
    // would start it as a program. The panel stays where it was.
    struct stat st { };
    if (::stat(EncodeFileName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ShowCaptionMessage(QStringLiteral("\"%1\" cannot be opened").arg(DisplayFileName(path)));
        return;
    }
    QString message;
    if (GoToPath(path, message) && !message.isEmpty())
        ShowCaptionMessage(message);
}

// ----------------------------------------------------------- command labels

void fCorvane::lblCmd_Click(int Index)
{
    fPanel* active = ActivePanel();
    PTxShList* list = localListOf(active);
    switch (Index) {
    case 0:
    case 1:
        if (list)
            copyOrMoveToOtherPanel(active, Index == 1);
        break;
    case 2:
        if (list)
            list->DoCommandForAllSelected(QStringLiteral("Delete"));
        break;
    case 3: {
        int key = 13;
        txtFilter_KeyPress(key);
        break;
    }
    case 4:
        if (PTxShList* filtered = filterListOf(active))
            filtered->setFileFilter(QString());
        break;
    default:
        break;
    }
}

void fCorvane::copyOrMoveToOtherPanel(fPanel* active, bool move)
{
    // Into the folder of the panel shown on the other side; never an FTP
    // panel, whose list stands for no local folder.
    fPanel* other = VisiblePanel(1 - active->FMts());
    PTxShList* target = localListOf(other);
    if (!target || target->Folder()->PathName().isEmpty())
        return;
    QPointer<PTxShList> list = active->PTxShList1;
    std::unique_ptr<PTxShItemSearch> search = list->StartSearch();
    search->setSelectedOnly(true);
    search->setKind(PTxShItemSearch::kKindAll);
    if (search->Next().isNull())
        return;
    const bool keys = list->DefaultKeyHandling();
    list->setDefaultKeyHandling(false);
    list->DoCommandForAllSelected(move ? QStringLiteral("Cut") : QStringLiteral("Copy"));
    QPointer<PTxShList> into = target;
    if (into)
        into->DoCommandForFolder(QStringLiteral("Paste"));
    if (list)
        list->setDefaultKeyHandling(keys);
}

// -------------------------------------------------------------- filter box

void fCorvane::txtFilter_KeyPress(int& KeyAscii)
{
    if (KeyAscii != 13)
        return;
    if (PTxShList* list = filterListOf(ActivePanel()))
        list->setFileFilter(FileFilterPattern(txtFilter->text()));
    KeyAscii = 0;
}

void fCorvane::txtFilter_OLEDragDrop(const QStringList& files)
{
    QString text = txtFilter->text();
    for (const QString& path : files) {
        struct stat st { };
        // A folder, or an item that cannot be read, adds nothing.
        if (::stat(EncodeFileName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        text = AddFilterPattern(text, DroppedFilterPattern(path));
    }
    if (text != txtFilter->text())
        txtFilter->setText(text);
}

// ------------------------------------------------------------- folder tree

void fCorvane::PTxShTree1_KeyDown(int& KeyCode, int& Shift)
{
    // The tree's own keys already run these verbs on its selected folder (and
    // refresh after a paste); only without them does the window run them.
    const auto verb = [this](const char* name) {
        PTxShFolder* folder = PTxShTree1->SelectedFolder();
        if (PTxShTree1->options().testFlag(PTxShTree::DefaultKeys) || !folder
            || folder->PathName().isEmpty())
            return;
        folder->DoCommand(QString::fromLatin1(name), PTxShTree1);
    };
    if (Shift == 0 && KeyCode == Vk::F3)
        mnuFileFind_Click();
    else if (Shift == PTxShList::ShiftMask && KeyCode == Vk::Delete)
        verb("cut");
    else if (Shift == PTxShList::ShiftMask && KeyCode == Vk::Insert)
        verb("paste");
    else if (Shift == PTxShList::CtrlMask && KeyCode == Vk::Insert)
        verb("copy");
    else if (Shift == PTxShList::AltMask && KeyCode == Vk::Enter)
        mnuFileProperties_Click();
}
