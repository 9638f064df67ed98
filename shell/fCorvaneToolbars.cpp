// The main window's two image lists, its toolbars and the path box: the
// buttons the load puts on both toolbars, what a click on each does, and
// GoToPath, which turns a typed path into a navigation or a program start.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "commands/UserTools.h"
#include "commands/mMenuItem.h"
#include "panel/fPanel.h"
#include "platform/files/NativeFile.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/icon/NumberedImages.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShFolder.h"
#include "platform/shell/PTxShLink.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/ShellDrives.h"
#include "platform/shell/Twips.h"
#include "shell/ImageList.h"
#include "shell/MainWindowSettingsKeys.h"
#include "shell/PathBox.h"
#include "shell/fCorvane.h"
#include "shell/fCorvaneLayout.h"
#include "shell/mAPI.h"
#include "shell/mCorvane.h"

namespace {

// One entry of kMainButtons. BuildToolbars tests key first, so a separator's image and tip are not
// used. A null key and an empty one differ: null gives a separator, "" gives a button that takes
// its key from the menu item.
struct ButtonRow {
    const char* key; // nullptr: a separator
    int image; // in imlImageList(1)
    const char* tip;
};

// The fixed buttons of the main toolbar, in order. The last one's key is the
// name of the side-bar menu item.
constexpr ButtonRow kMainButtons[] = {
    { "UPONELVL", 1, "Up One" },
    { nullptr, 0, nullptr },
    { "PIE", 7, "Pie Chart" },
    { "PROPRTIES", 4, "Properties" },
    { nullptr, 0, nullptr },
    { "VLIST", 5, "List" },
    { "VDETAILS", 6, "Details" },
    { "VTHUMB", 3, "ThumbNails" },
    { nullptr, 0, nullptr },
    { "FIND", 2, "Find Files/Folders" },
    { nullptr, 0, nullptr },
    { "VIEW", 8, "Viewer for selected Panel" },
    { "VIEWTV", 9, "Toggle Viewer Alignment" },
    { nullptr, 0, nullptr },
    { "MAX", 14, "Max" },
    { "RESTORE", 15, "Restore" },
    { nullptr, 0, nullptr },
    { "NEWFTP", 16, "New Ftp Session" },
    { nullptr, 0, nullptr },
    { "NEW", 17, "New Panel" },
    { nullptr, 0, nullptr },
    { "CLOSE", 18, "Close Active Panel" },
    { nullptr, 0, nullptr },
    { "GOBACK", 20, "Go Back" },
    { "GOFORWARD", 21, "Go Forward" },
    { nullptr, 0, nullptr },
    { "TREE", 13, "Shift Tree" },
    { nullptr, 0, nullptr },
    { "", 19, "Show/Hide Quib Hill" },
};

// The shell list of a local panel; nullptr for none or an FTP panel.
PTxShList* LocalList(const fPanel* p)
{
    // Callers must test the result for null. GoToPath relies on it to refuse folder changes while
    // an FTP panel is active.
    return p && !p->bFtp() ? p->PTxShList1 : nullptr;
}

// Routes the path box's keys and focus and the pointer over the main toolbar
// to the window's handlers.
class ToolbarEvents : public QObject {
public:
    // The window is also the QObject parent, so the filter is deleted along with it and needs no
    // owner of its own.
    explicit ToolbarEvents(fCorvane* window)
        : QObject(window)
        , m_window(window)
    {
    }

protected:
    // Returning true would keep the event from its widget. That happens solely when
    // cboPath_KeyDown reports a key as used up; in the other cases the widget goes on to handle
    // the event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The box holds the focus and hands its keys to its line edit itself.
        if (watched == m_window->cboPath) {
            switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                // cboPath_KeyDown takes the code by reference and may rewrite it. The new value
                // stays in this local variable and the event is unchanged; the returned bool
                // decides whether the box still sees the key.
                int code = key->key();
                return m_window->cboPath_KeyDown(code, int(key->modifiers()));
            }
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                // A held key sends a release for each repeat. Completion follows those repeats,
                // while Escape and Enter are handled once, on the real release.
                if (!key->isAutoRepeat() || IsCompletionKey(key->key()))
                    m_window->cboPath_KeyUp(key->key(), int(key->modifiers()));
                break;
            }
            case QEvent::FocusIn:
                m_window->cboPath_GotFocus();
                break;
            default:
                break;
            }
            return false;
        }
        // The path toolbar places its buttons after the window's layout ran.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize)
            && qobject_cast<QWidget*>(watched)
            && static_cast<QWidget*>(watched)->parentWidget() == m_window->tbToolbar[1]) {
            // The events of the box itself returned further up, so moving it here cannot lead back
            // into this branch.
            m_window->PlacePathBox();
            return false;
        }
        // Moves come from the toolbar itself or from one of its buttons, either as mouse or as
        // hover events, so both kinds are accepted and their positions brought to one form.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) {
            auto* w = qobject_cast<QWidget*>(watched);
            QToolBar* bar = m_window->tbToolbar[0];
            if (w && bar && (w == bar || w->parentWidget() == bar)) {
                const QPointF local = event->type() == QEvent::MouseMove
                    ? static_cast<QMouseEvent*>(event)->position()
                    : static_cast<QHoverEvent*>(event)->position();
                // The position is relative to the widget under the pointer. It has to be mapped to
                // the toolbar first, because tbToolbar_MouseMove compares it with button positions
                // on the bar. With 15 twips to the pixel, a pointer 10 pixels into a button at x
                // 200 is reported as 3150.
                const QPoint onBar = w->mapTo(bar, local.toPoint());
                const double tpp = TwipsPerPixel(bar->logicalDpiX());
                m_window->tbToolbar_MouseMove(0, int(QGuiApplication::mouseButtons()),
                    int(QGuiApplication::keyboardModifiers()), onBar.x() * tpp, onBar.y() * tpp);
            }
        }
        return false;
    }

private:
    fCorvane* m_window;
};

} // namespace

// ------------------------------------------------------------- image lists

void fCorvane::LoadImageLists()
{
    // Picture k of each list is bitmap 100 + k (16 px) or 200 + k (24 px).
    for (int resource = kSmallImageFirst; resource <= kSmallImageLast; ++resource)
        imlImageList[0]->Add(NumberedImage(resource));
    // The order of adding fixes the picture numbers that the button table and AddToolbarButton
    // use, so the resources must be added in rising order and without gaps.
    for (int resource = kLargeImageFirst; resource <= kLargeImageLast; ++resource)
        imlImageList[1]->Add(NumberedImage(resource));
    // Pictures only; a toolbar's buttons are flat (raised under the pointer).
    for (QToolBar* bar : tbToolbar)
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// ---------------------------------------------------------------- the load

QAction* fCorvane::AddToolbarButton(
    int bar, const QString& key, int image, const QString& tip, const QString& tag)
{
    // The main toolbar (0) takes its pictures from the large list (1), the path toolbar (1) from
    // the small list (0). The same image number therefore means different pictures on the two
    // bars.
    QAction* a = tbToolbar[bar]->addAction(imlImageList[bar == 0 ? 1 : 0]->Icon(image), QString());
    a->setObjectName(key);
    // Key and Tag are what tbToolbar_ButtonClick reads back: on the main toolbar Key picks the
    // command and Tag serves the user's tools, on the path toolbar Tag alone decides.
    a->setProperty("Key", key);
    a->setProperty("Tag", tag);
    a->setProperty("ImageNumber", image);
    a->setToolTip(tip);
    if (QWidget* w = tbToolbar[bar]->widgetForAction(a)) {
        w->setObjectName(key.isEmpty() ? QString() : QStringLiteral("button") + key);
        // Pointer moves over a button, and its moves and resizes by the toolbar layout, reach the
        // window through this filter. m_toolbarEvents must therefore be created before the first
        // button.
        w->installEventFilter(m_toolbarEvents);
    }
    return a;
}

// Needs the image lists filled and the menu items created, since it takes icons, a key and a check
// state from them. It is to run once: a second call would append the buttons again and connect
// each toolbar's clicks twice.
void fCorvane::BuildToolbars()
{
    m_toolbarEvents = new ToolbarEvents(this);
    for (int i = 0; i < 2; ++i) {
        // One connection per toolbar serves the buttons added later too. The index is captured by
        // value because i is gone by the time a click arrives.
        connect(tbToolbar[i], &QToolBar::actionTriggered, this,
            [this, i](QAction* button) { tbToolbar_ButtonClick(i, button); });
    }
    // Without tracking, Qt reports moves over the bar only while a mouse button is held down.
    tbToolbar[0]->setMouseTracking(true);
    tbToolbar[0]->installEventFilter(m_toolbarEvents);

    // Main toolbar: the fixed buttons, then the user's.
    for (const ButtonRow& row : kMainButtons) {
        if (!row.key) {
            tbToolbar[0]->addSeparator();
            continue;
        }
        QString key = QString::fromLatin1(row.key);
        // The table cannot know the menu item's name at compile time, so the key is filled in
        // here. tbToolbar_ButtonClick compares with the same objectName, which must not change
        // afterwards.
        if (key.isEmpty())
            key = mnuViewSidePanel->objectName();
        int image = row.image;
        // The picture shows the alignment at load time: 9 when the menu item is unchecked, 10 when
        // it is checked.
        if (key == QLatin1String("VIEWTV") && mnuViewTileViewerVertically->isChecked())
            image += 1;
        AddToolbarButton(0, key, image, QString::fromLatin1(row.tip), QString());
    }
    AddUserToolbarButtons();

    // Path toolbar: desktop, My Computer, one button per drive, the two Explore buttons.
    AddToolbarButton(
        1, QStringLiteral("Desktop"), 2, QStringLiteral("Desktop"), QStringLiteral("Desktop"));
    // The empty tag is deliberate input for GoToPath, which takes an empty path as the drives
    // folder.
    AddToolbarButton(1, QStringLiteral("Drives"), 42, QStringLiteral("Drives"), QString());
    for (const ShellDrive& drive : ShellDrives()) {
        // The button starts with picture 0 and gets its real icon below, once GetPathIcon has
        // given a number. Its tag is the drive's root, so a click goes to GoToPath like a typed
        // path.
        QAction* button = AddToolbarButton(1, QString(), 0,
            DriveButtonTip(
                drive.driveType, drive.ready, drive.volumeName, drive.shareName, drive.root),
            drive.root);
        bool overlay = true;
        qint32 openIcon = 0;
        // The first argument matches the image list the number is used with: 0 here, 1 for the
        // user's buttons on the main toolbar. The overlay and open-icon results are not used.
        const int image = GetPathIcon(0, drive.root, overlay, openIcon);
        button->setIcon(imlImageList[0]->Icon(image));
        button->setProperty("ImageNumber", image);
    }
    // The tags "ex" and "e" are caught in tbToolbar_ButtonClick before GoToPath is reached, where
    // they would be taken for a command line.
    AddToolbarButton(1, QString(), 64, QStringLiteral("Explore"), QStringLiteral("ex"));
    AddToolbarButton(1, QString(), 65, QStringLiteral("Explore"), QStringLiteral("e"));

    // Path box and its list of typed paths.
    cboPath->raise();
    cboPath->setCompleter(nullptr); // the box completes from its list itself
    cboPath->installEventFilter(m_toolbarEvents);
    cboPath->clear();
    // Reading stops at the first empty value, so a gap in the stored list hides whatever follows
    // it.
    for (int i = 0; i < kPathListMost; ++i) {
        const QString path = ReadSettingText(PathListValueName(i), QString());
        if (path.isEmpty())
            break;
        cboPath->addItem(path);
    }
    // Adding the first item to an empty combo box makes it current and shows its text, so the edit
    // line is emptied again.
    cboPath->setEditText(QString());
}

void fCorvane::AddUserToolbarButtons()
{
    // A missing folder, or one without files, adds nothing, not even the separator. If the folder
    // holds files but no shortcut could be read from them, the separator is still added.
    const QString folder = WorkingFolderPath(WorkingFolder::Toolbar);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QList<ShortcutFile> files = ReadShortcutFolder(folder, -1);
    if (files.isEmpty() && QDir(folder).isEmpty(QDir::Files | QDir::System | QDir::Hidden))
        return;
    tbToolbar[0]->addSeparator();
    for (const ShortcutFile& file : files) {
        bool overlay = false;
        qint32 openIcon = 0;
        const int image = GetPathIcon(1, file.path, overlay, openIcon);
        const QString tip = file.description.isEmpty() ? file.caption : file.description;
        QAction* button = AddToolbarButton(0, QString(), image, tip, file.tag);
        // An empty Key equals none of the fixed names, so a click falls through to the last branch
        // of tbToolbar_ButtonClick, which runs the Tag as a user tool.
        button->setProperty("Key", QString());
    }
}

void fCorvane::PlacePathBox()
{
    if (!cboPath || !tbToolbar[1])
        return;
    const double tpp = TwipsPerPixel(logicalDpiX());
    const QList<QAction*> buttons = tbToolbar[1]->actions();
    const int n = int(buttons.size());
    // Where a button ends, with the toolbar's margin and spacing.
    auto rightOf = [&](int i) {
        // A missing button counts as ending at 0, so the callers below need no test for an empty
        // toolbar.
        QWidget* w = i >= 0 && i < n ? tbToolbar[1]->widgetForAction(buttons.at(i)) : nullptr;
        return w ? PixelsToTwips(w->x() + w->width(), tpp) : 0;
    };
    const int first = rightOf(0);
    // Rounded up, so that the box never reaches back over the last button.
    const int pitch = n > 1 ? (rightOf(n - 1) - first + n - 2) / (n - 1) : 0;
    // PathBoxRect gets an average button width rather than each single one. If the first of five
    // buttons ends at 600 and the last at 3002, the pitch is (2402 + 3) / 4 = 601, and 600 + 4 *
    // 601 = 3004 lies just past the last button. The width comes from the window, the height from
    // the box as it is.
    const TwipsRect r
        = PathBoxRect(first, pitch, n, PixelsToTwips(width(), tpp), HeightTwips(cboPath));
    MoveTwips(cboPath, r.left, r.top, r.width, r.height);
}

// ---------------------------------------------------------------- clicks

void fCorvane::tbToolbar_ButtonClick(int Index, QAction* Button)
{
    if (!Button)
        return;
    // Stays empty on success; text from any branch is shown in the caption at the end.
    QString message;
    if (Index == 0) {
        const QString key = Button->property("Key").toString();
        fPanel* p = ActivePanel();
        PTxShList* list = p ? p->PTxShList1 : nullptr;
        // An FTP panel shows its remote list in list or details view.
        const auto setView = [p, list](int localStyle, int ftpView) {
            // The two kinds of panel number their views differently, so each call passes both
            // numbers. With no panel at all, nothing happens.
            if (p && p->bFtp()) {
                if (p->lvArray[0])
                    p->lvArray[0]->setProperty("View", ftpView);
            } else if (list) {
                list->setViewStyle(localStyle);
            }
        };
        if (key == QLatin1String("UPONELVL")) {
            if (p)
                p->GoUp();
        } else if (key == QLatin1String("GOBACK")) {
            if (p)
                p->GoBack();
        } else if (key == QLatin1String("GOFORWARD")) {
            if (p)
                p->GoForward();
        } else if (key == QLatin1String("NEWFTP")) {
            mnuWindowNewFtpPanel->trigger();
        } else if (key == QLatin1String("NEW")) {
            CreatePanel(false, 0);
        } else if (key == QLatin1String("CLOSE")) {
            mnuWindowCloseActivePanel_Click();
        } else if (key == mnuViewSidePanel->objectName()) {
            mnuViewSidePanel_Click();
        } else if (key == QLatin1String("VIEW")) {
            mnuViewToggleViewer_Click();
        } else if (key == QLatin1String("PIE")) {
            mnuViewPieChart->trigger();
        } else if (key == QLatin1String("PROPRTIES")) {
            mnuFileProperties_Click();
        } else if (key == QLatin1String("FIND")) {
            if (list)
                list->DoCommandForFolder(QStringLiteral("FIND"));
        } else if (key == QLatin1String("VDETAILS")) {
            setView(PTxShList::Details, 3);
        } else if (key == QLatin1String("VLIST")) {
            setView(PTxShList::List, 2);
        } else if (key == QLatin1String("VTHUMB")) {
            // The FTP number is 2, as for VLIST, so on an FTP panel this button gives the list
            // view.
            setView(PTxShList::Thumbnails, 2);
        } else if (key == QLatin1String("VIEWTV")) {
            mnuViewTileViewerVertically->trigger();
        } else if (key == QLatin1String("MAX")) {
            mnuWindowMaximize_Click();
        } else if (key == QLatin1String("RESTORE")) {
            mnuWindowRestore_Click();
        } else if (key == QLatin1String("TREE")) {
            picSplMDI_DblClick();
        } else {
            // The callback lets a tool open a path through GoToPath. Its bool is dropped because a
            // failure there also sets the text, so an empty string means success.
            message = RunUserTool(Button->property("Tag").toString(), ToolPlaceholderValues(),
                WorkingFolderPath(WorkingFolder::Tmp), [this](const QString& path) {
                    QString error;
                    GoToPath(path, error);
                    return error;
                });
        }
    } else {
        const QString tag = Button->property("Tag").toString();
        if (tag == QLatin1String("e") || tag == QLatin1String("ex")) {
            // The path box's folder in the desktop's own file manager; never
            // a program typed there.
            const PTxShList* list = LocalList(ActivePanel());
            message = ExploreFolder(
                cboPath->currentText(), list ? list->Folder()->PathName() : QString());
        } else
            GoToPath(tag, message);
    }
    if (!message.isEmpty())
        ShowCaptionMessage(message);
}

// Brings the Back and Forward tips up to date just before they can be read, while the pointer is
// in that part of the bar, so panels need not report each change of their history.
void fCorvane::tbToolbar_MouseMove(int Index, int, int, double X, double)
{
    if (Index != 0)
        return;
    QAction* back = ToolbarButton(0, QStringLiteral("GOBACK"));
    QAction* forward = ToolbarButton(0, QStringLiteral("GOFORWARD"));
    QAction* side = ToolbarButton(0, mnuViewSidePanel->objectName());
    QWidget* backButton = back ? tbToolbar[0]->widgetForAction(back) : nullptr;
    QWidget* sideButton = side ? tbToolbar[0]->widgetForAction(side) : nullptr;
    fPanel* p = ActivePanel();
    if (!backButton || !sideButton || !forward || !p)
        return;
    const double tpp = TwipsPerPixel(tbToolbar[0]->logicalDpiX());
    // A button the toolbar has no room for stands in its overflow menu.
    const int sideLeft = sideButton->isVisible() ? sideButton->x() : tbToolbar[0]->width();
    // X is in twips and the button positions are in pixels, hence the factor. With 15 twips to the
    // pixel, Back at 500 and the side-bar button at 580, only X from 7500 to 8700 goes on.
    if (X < backButton->x() * tpp || X > sideLeft * tpp)
        return;
    if (back->toolTip() != p->GoBackToolTip())
        back->setToolTip(p->GoBackToolTip());
    if (forward->toolTip() != p->GoForwardToolTip())
        forward->setToolTip(p->GoForwardToolTip());
}

// Gathers what a user tool's placeholders can stand for: the folders of side 0, side 1, the active
// side and the other side, then the current item. An FTP panel or an empty side gives empty text.
ToolPlaceholders fCorvane::ToolPlaceholderValues() const
{
    const fPanel* active = ActivePanel();
    // Without an active panel side 0 counts as active. The side must be 0 or 1, as 1 - side names
    // the other one: with side 1 the third value is the folder of side 1 and the fourth that of
    // side 0.
    const int side = active ? active->FMts() : 0;
    const auto folderOf = [this](int s) {
        const PTxShList* list = LocalList(VisiblePanel(s));
        return list ? list->Folder()->PathName() : QString();
    };
    ToolPlaceholders values { folderOf(0), folderOf(1), folderOf(side), folderOf(1 - side), {} };
    if (const PTxShList* list = LocalList(VisiblePanel(side))) {
        const PTxShListItem current = list->CurrentItem();
        if (!current.isNull())
            values.currentItem = current.PathName();
    }
    return values;
}

// --------------------------------------------------------------- GoToPath

bool fCorvane::GoToPath(const QString& Path, QString& Message)
{
    // A shortcut may lead to another; a chain that comes back ends here.
    static int depth = 0;
    // Eight nested calls may run; the ninth finds depth at 8 and gives up. It returns before the
    // increment, so the count stays balanced.
    if (depth >= 8) {
        Message = Path + QStringLiteral(" : too many shortcuts in a row");
        return true;
    }
    ++depth;
    // Undoes the increment on every way out of the function. Without it, the count would creep up
    // until all paths were refused.
    const struct Leave {
        ~Leave() { --depth; }
    } leave;

    // The function returns true on failure, not on success. A successful folder change leaves
    // Message as it was, so callers pass in an empty string and can then rely on the text alone.
    bool failed = false;
    QString P = Path;
    PTxShList* list = LocalList(ActivePanel());
    // Tries a folder change, and goes back where it was when it fails.
    const auto show = [&](const std::function<bool(PTxShFolder*)>& change) {
        if (!list) {
            Message = QStringLiteral("Folder Unavailable");
            failed = true;
            return;
        }
        // Read before the change, since a failed change may leave the folder object somewhere
        // else. A folder without a path cannot be set again this way and is left alone.
        const QString before = list->Folder()->PathName();
        if (!change(list->Folder())) {
            if (!before.isEmpty())
                list->Folder()->setPathName(before);
            Message = QStringLiteral("Folder Unavailable");
            failed = true;
        }
    };

    // By the path's own bytes: a name that is no UTF-8 must not reach its twin.
    const FileStatus info = StatFile(P);
    // Only text starting with a slash is treated as a file path; a relative name such as docs goes
    // on to the address and command-line tests even if such a folder exists. An absolute path that
    // is not found goes there too, so "/usr/bin/vi a.txt" can start a program with an argument.
    const bool absolute = P.startsWith(QLatin1Char('/'));
    if (absolute && info.isDir) {
        // Already there: only the box's text is put right, without a new navigation. cleanPath
        // makes "/home/" and "/home" compare equal.
        if (list && QDir::cleanPath(list->Folder()->PathName()) == QDir::cleanPath(P)) {
            P = list->Folder()->PathName();
            SetPathBoxText(P, false);
        } else {
            show([&P](PTxShFolder* f) { return f->setPathName(P); });
        }
    } else if (P.compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
        show([](PTxShFolder* f) { return f->setCSIDL(PTxShFolder::kCsidlDesktop); });
    } else if (P.isEmpty()) {
        show([](PTxShFolder* f) { return f->setCSIDL(PTxShFolder::kCsidlDrives); });
    } else if (absolute && info.exists) {
        // A document opens with its application; a shortcut or a program starts.
        PTxShLink link;
        if (link.Open(P) && link.IsShortcut()) {
            // The link is let go before the start, because the callback can come back into
            // GoToPath and open another one.
            link.Release();
            Message = StartShortcut(P, [this](const QString& target) {
                QString error;
                GoToPath(target, error);
                return error;
            });
        } else {
            Message = ShellOpenFile(P, QString());
        }
        failed = !Message.isEmpty();
    } else if (IsAddress(P)) {
        // A web address, mail address or file URL opens with the desktop's handler.
        Message = ShellOpenFile(P, QString());
        failed = !Message.isEmpty();
    } else {
        const CommandLine line = SplitCommandLine(P);
        // A line that cannot be split starts nothing and is reported as a file not found.
        Message = line.ok ? ShellStartProgram(line.program, line.arguments)
                          : ShellOpenErrorText(kShellFileNotFound, P);
        failed = !Message.isEmpty();
        // The title is emptied only after a program was started from a command line; the other
        // branches do not touch it here.
        if (!failed)
            setWindowTitle(QString());
    }
    if (QLineEdit* edit = cboPath->lineEdit())
        edit->setCursorPosition(int(edit->text().size()));
    return failed;
}

// --------------------------------------------------------------- path box

bool fCorvane::cboPath_KeyDown(int& KeyCode, int)
{
    const bool dropped = cboPath->view() && cboPath->view()->isVisible();
    // Down on a closed box opens the list. Returning true keeps the box from also stepping to the
    // next entry with the same key press.
    if (KeyCode == Qt::Key_Down && !dropped) {
        KeyCode = Qt::Key_F4;
        cboPath->showPopup();
        return true;
    }
    if (KeyCode != Qt::Key_Return && KeyCode != Qt::Key_Enter)
        return false;
    // With the list open, Enter is left to the popup, so a choice made there does not navigate at
    // this point.
    if (dropped)
        return false;
    // Copied before GoToPath runs, because that can replace the text in the box, and the list
    // below must record what was typed.
    const QString T = cboPath->currentText();
    QString message;
    const bool failed = GoToPath(T, message);
    if (failed)
        ShowCaptionMessage(message);
    QStringList list;
    for (int i = 0; i < cboPath->count(); ++i)
        list << cboPath->itemText(i);
    // A failed path is not stored. For a box holding /a and /b, Enter on /b writes /b, /a, /b, cut
    // to kPathListMost from the end.
    if (!failed) {
        // What is written may keep the older copy of T until the next success.
        QStringList written = list;
        written.prepend(T);
        while (written.size() > kPathListMost)
            written.removeLast();
        for (int i = 0; i < written.size(); ++i)
            WriteSettingText(PathListValueName(i), written.at(i));
    }
    list = PathListAfterEnter(list, T, !failed);
    // Clearing and refilling also changes the edit line, so T is put back afterwards.
    cboPath->clear();
    cboPath->addItems(list);
    cboPath->setEditText(T);
    cboPath->lineEdit()->setCursorPosition(int(T.size()));
    return true;
}

void fCorvane::cboPath_KeyUp(int KeyCode, int)
{
    QLineEdit* edit = cboPath->lineEdit();
    if (IsCompletionKey(KeyCode)) {
        QStringList list;
        for (int i = 0; i < cboPath->count(); ++i)
            list << cboPath->itemText(i);
        // This runs on key release, when the edit line already contains the character just typed.
        const PathCompletion c = CompletePath(list, edit->text());
        if (c.found && c.selectionLength > 0) {
            edit->setText(c.text);
            // The selected part is overwritten by the next character typed, so a suggestion does
            // not get in the way of a different path.
            edit->setSelection(c.selectionStart, c.selectionLength);
        }
    } else if (KeyCode == Qt::Key_Escape) {
        // Escape goes back to the text that cboPath_GotFocus saved in Tag.
        edit->setText(cboPath->property("Tag").toString());
        edit->selectAll();
    } else if (KeyCode == Qt::Key_Return || KeyCode == Qt::Key_Enter) {
        edit->setCursorPosition(int(edit->text().size()));
    }
}

void fCorvane::cboPath_GotFocus()
{
    const int second = now().time().msecsSinceStartOfDay() / 1000;
    // Focus that returns within the same or the next second keeps the older saved text: after 100,
    // second 101 saves nothing and 102 does. Past midnight the count restarts, and abs makes the
    // large difference count as a new visit.
    if (isVisible() && std::abs(second - m_pathBoxFocusSecond) > 1)
        cboPath->setProperty("Tag", cboPath->currentText());
    // Updated even when nothing was saved, so a run of quick focus changes keeps the text from its
    // start.
    m_pathBoxFocusSecond = second;
}
