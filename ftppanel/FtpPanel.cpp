// The FTP form's controls and the FTP steps of the bFtp let.
#include "ftppanel/FtpPanel.h"

#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTreeView>

#include "ftppanel/FtpLabelButton.h"
#include "ftppanel/FtpViewItems.h"
#include "ftppanel/RemoteListModel.h"
#include "ftppanel/RemoteTreeModel.h"
#include "ftppanel/SiteSettingRules.h"
#include "panel/PanelColours.h"
#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "platform/dataprotect/DataProtect.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/helpers/mAppPaths.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/Twips.h"

namespace {

// Held for the whole run, so that DefaultHost can hand out a reference.
const QString kDefaultHost = QString::fromLatin1(FindSiteSetting(SlotHost)->seed);

struct CommandLabel {
    const char* text;
    int width; // twips
};
// "<" and ">" are targets a pointer can hit (20 pixels at 96 dpi); the
// words give up what their texts leave free, so the row keeps about its
// old length and fits the tree column's default width.
constexpr CommandLabel kCommandLabels[7] = {
    { "Quit", 450 },
    { "Mkd", 450 },
    { "List-a", 630 },
    { "Queue", 570 },
    { "<", 300 },
    { "", 150 }, // the maximum-workers display, not a button
    { ">", 300 },
};
// In twips, 1440 to the inch: 12 pixels at 96 dpi.
constexpr int kCommandLabelHeight = 180;
constexpr int kCloseSize = 330; // twips

// Starts from the default font and lets an option override it only where it holds something
// usable: an empty family name or a size that is not above 0 leaves the default in place. Without
// a host the plain default font comes back.
QFont fileFont(const PanelHost* host)
{
    QFont font;
    if (!host)
        return font;
    if (const QString name = host->Option(PanelOption::FileFontName).toString(); !name.isEmpty())
        font.setFamily(name);
    if (const float size = host->Option(PanelOption::FileFontSize).toFloat(); size > 0)
        font.setPointSizeF(size);
    font.setBold(host->Option(PanelOption::FileFontBold).toBool());
    return font;
}

// An invalid back colour leaves the widget's background as it is, so a label shows the frame
// behind it; only the text colour changes then.
void setColours(QWidget* w, const QColor& back, const QColor& fore)
{
    QPalette pal = w->palette();
    if (back.isValid()) {
        pal.setColor(QPalette::Window, back);
        // A child widget does not paint its Window colour by itself; without this the colour would
        // be set but not seen.
        w->setAutoFillBackground(true);
    }
    pal.setColor(QPalette::WindowText, fore);
    w->setPalette(pal);
}

} // namespace

// The panel is the QObject parent, so it deletes this object, and Of can find it among the panel's
// children. The panel's frames, log and lists must exist already, because buildControls puts
// widgets into them and installs event filters on them.
FtpPanel::FtpPanel(fPanel& panel)
    : QObject(&panel)
    , m_panel(panel)
    , m_client(new SkelvoClient(this))
    , m_remoteList(new RemoteListModel(this))
    , m_remoteTree(new RemoteTreeModel(this))
    , m_queue(new QStandardItemModel(this))
{
    // Of searches by this very name; the two must change together.
    setObjectName(QStringLiteral("FtpPanel"));
    buildControls();
    // The remote list filters by the panel's own list filter.
    if (m_panel.PTxShList1)
        connect(
            m_panel.PTxShList1, &PTxShList::FileFilterChanged, this, &FtpPanel::RefillRemoteList);
}

// The client is a child of this object and is deleted after this body has run, so it can still be
// detached here.
FtpPanel::~FtpPanel()
{
    // The panel's controls go before this object: no engine event may reach them.
    m_client->attach(nullptr);
}

// Gives null for a panel that has no FTP form. The search stops at direct children, so a form
// nested deeper is not taken for this panel's own.
FtpPanel* FtpPanel::Of(const fPanel& panel)
{
    return panel.findChild<FtpPanel*>(QStringLiteral("FtpPanel"), Qt::FindDirectChildrenOnly);
}

const QString& FtpPanel::DefaultHost()
{
    return kDefaultHost;
}

// Creates the command row and the worker frames inside the panel's FTP column, then installs the
// event filters. The widgets are owned by their parents; the arrays keep plain pointers to them
// for access by index.
void FtpPanel::buildControls()
{
    QWidget* column = m_panel.fraFTP[1];
    picSpawn = new QWidget(column);
    picSpawn->setObjectName(QStringLiteral("picSpawn"));
    // Opaque: nothing of the panel behind it shows between the frames.
    picSpawn->setAutoFillBackground(true);
    // eventFilter turns the resize events of this widget into picSpawn_Resize calls.
    picSpawn->installEventFilter(this);

    // The index is at once the row in kCommandLabels, the slot in cmdFTP and the number handed to
    // cmdFTP_Click, so reordering the table changes what a click does.
    for (int k = 0; k < 7; ++k) {
        const QString text = QString::fromLatin1(kCommandLabels[k].text);
        QLabel* label = nullptr;
        if (k == 5) {
            label = new QLabel(picSpawn);
            label->setAlignment(Qt::AlignCenter);
        } else {
            auto* button = new FtpLabelButton(text, picSpawn);
            connect(button, &FtpLabelButton::clicked, this, [this, k] { cmdFTP_Click(k); });
            label = button;
        }
        label->setObjectName(QStringLiteral("cmdFTP%1").arg(k));
        QFont font = label->font();
        font.setPointSizeF(7);
        label->setFont(font);
        label->resize(TwipsToPixels(label, kCommandLabels[k].width),
            TwipsToPixels(label, kCommandLabelHeight));
        cmdFTP[size_t(k)] = label;
    }

    QFont terminal(QStringLiteral("Terminal"));
    terminal.setStyleHint(QFont::TypeWriter);
    terminal.setPointSizeF(7);
    QFont closeFont(QStringLiteral("Arial"));
    closeFont.setPointSizeF(9);
    closeFont.setBold(true);
    // One index ties a frame to its status text, progress bar and close label, and the close label
    // passes it to lblSpawnClose_Click. The four arrays must stay in step.
    for (int i = 0; i < kWorkerFrames; ++i) {
        auto* frame = new QGroupBox(picSpawn);
        frame->setObjectName(QStringLiteral("fraSpawn%1").arg(i));
        frame->setFlat(true);
        setColours(frame, QColor(0, 64, 64), QColor(224, 224, 224));
        frame->hide();
        fraSpawn[size_t(i)] = frame;

        auto* status = new QLabel(QStringLiteral("Time Remaining"), frame);
        status->setObjectName(QStringLiteral("lblSpawn%1").arg(i));
        status->setFont(terminal);
        status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The invalid first colour keeps the frame's dark background behind the text.
        setColours(status, QColor(), QColor(255, 255, 192));
        lblSpawn[size_t(i)] = status;

        auto* bar = new QLabel(QStringLiteral("0"), frame);
        bar->setObjectName(QStringLiteral("lblProgress%1").arg(i));
        QFont barFont = bar->font();
        // The text has to fit a bar 105 twips high: at 96 dpi that is 7 pixels, which gives a 6
        // pixel font. The lower bound of 5 keeps the size valid and the text from vanishing at
        // small scales.
        barFont.setPixelSize(qMax(5, TwipsToPixels(bar, 105) - 1));
        bar->setFont(barFont);
        bar->setAlignment(Qt::AlignCenter);
        setColours(bar, QColor(128, 255, 255), QColor(0, 64, 0));
        MoveTwips(bar, 30, 0, 0, 105);
        lblProgress[size_t(i)] = bar;

        auto* close = new FtpLabelButton(QStringLiteral("x"), frame);
        close->setObjectName(QStringLiteral("lblSpawnClose%1").arg(i));
        close->setFont(closeFont);
        close->setHoverColour(Qt::white);
        close->setAlignment(Qt::AlignCenter);
        // A target the size of a small button, inside the frame.
        close->resize(TwipsToPixels(close, kCloseSize), TwipsToPixels(close, kCloseSize));
        connect(close, &FtpLabelButton::clicked, this, [this, i] { lblSpawnClose_Click(i); });
        lblSpawnClose[size_t(i)] = close;
    }
    m_panel.txtLog->installEventFilter(this);
    // The viewport is watched rather than the view, because a scroll bar that appears or goes
    // resizes the viewport while the view keeps its size.
    m_panel.lvArray[0]->viewport()->installEventFilter(this);
}

// Writes the default site's settings once and returns true only when it did so. Any text in the
// marker value stops the seeding, so later changes to the defaults are not overwritten at the next
// start; an empty marker counts as not seeded.
bool FtpPanel::SeedDefaultSite()
{
    // The reconnect attempts are present once the default site was seeded.
    const QString marker = RegReadValue(HKEY_CURRENT_USER, kSkelvoDefaultKey,
        SiteSettingName(SlotReconnectAttempts), QString(), false)
                               .toString();
    if (!marker.isEmpty())
        return false;
    for (const auto& [name, value] : SiteSettingDefaults())
        RegWriteValue(HKEY_CURRENT_USER, kSkelvoDefaultKey, name, value, false);
    return true;
}

// Prepares settings, folders, views and input handling first and connects the engine last, so that
// its events find the views ready. Without an engine the panel still shows the bookmarks, but no
// engine events are connected.
void FtpPanel::SetUp(std::unique_ptr<QObject> engine)
{
    SeedDefaultSite();
    for (const WorkingFolderRow& row : kWorkingFolders) {
        if (row.forFtp)
            MakeWorkingFolder(row.folder);
    }
    m_panel.sTmpDownloadPath
        = ReadSettingText(QStringLiteral("TmpDownloadPath"), WorkingFolderPath(WorkingFolder::Tmp));
    PanelHost* host = m_panel.host();
    if (host)
        host->SetTabIcon(&m_panel, FtpImage::FtpTab);

    const QFont font = fileFont(host);
    // The list's columns come with the model it shows: the bookmarks' below,
    // the remote folder's once connected.
    QTreeView* remote = m_panel.lvArray[0];
    remote->setFont(font);
    remote->setRootIsDecorated(false);
    remote->setSelectionMode(QAbstractItemView::ExtendedSelection);
    remote->setIconSize(QSize(16, 16));

    QTreeView* queue = m_panel.lvArray[1];
    QFont terminal(QStringLiteral("Terminal"));
    terminal.setStyleHint(QFont::TypeWriter);
    terminal.setPointSizeF(6);
    queue->setFont(terminal);
    queue->setRootIsDecorated(false);
    m_queue->setHorizontalHeaderLabels({ QStringLiteral("File"), QStringLiteral("Time"),
        QStringLiteral("Type"), QStringLiteral("From"), QStringLiteral("To") });
    SetViewModel(queue, m_queue);
    queue->setSelectionMode(QAbstractItemView::ExtendedSelection);
    queue->setIconSize(QSize(16, 16));
    queue->hide();

    QTreeView* tree = m_panel.tvFTP;
    tree->setFont(font);
    // 240 twips are 16 pixels at 96 dpi, the width of the icons set below.
    tree->setIndentation(TwipsToPixels(tree, 240));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIconSize(QSize(16, 16));

    ShowBookmarkTree();
    installListInput();
    installDragHandling();

    QPalette pal = m_panel.txtLog->palette();
    pal.setColor(QPalette::Base, QColor(192, 192, 192));
    m_panel.txtLog->setPalette(pal);
    m_panel.txtLog->setReadOnly(true);
    m_panel.txtLog->setLineWrapMode(QTextEdit::NoWrap);

    if (engine) {
        // Ownership passes from the unique_ptr to the QObject parent, so the engine is deleted
        // with this form. The pointer kept in the panel does not own it.
        QObject* workers = engine.release();
        workers->setParent(this);
        m_panel.mWorkers = workers;
        m_client->attach(workers);
        m_client->setAppPath(AppDataPath());
        connectEvents();
    }
}

// The slots listen to the client, not to the engine object itself. Calling this twice would run
// each handler twice per event, since the connections are not made unique.
void FtpPanel::connectEvents()
{
    connect(m_client, &SkelvoClient::AddToLog, this, &FtpPanel::mWorkers_AddToLog);
    connect(m_client, &SkelvoClient::FtpEvent, this, &FtpPanel::mWorkers_FtpEvent);
    connect(m_client, &SkelvoClient::TransferProgress, this, &FtpPanel::mWorkers_TransferProgress);
    connect(m_client, &SkelvoClient::Closed, this, &FtpPanel::mWorkers_Closed);
    connect(m_client, &SkelvoClient::Status, this, &FtpPanel::mWorkers_Status);
    connect(m_client, &SkelvoClient::TransferComplete, this, &FtpPanel::mWorkers_TransferComplete);
}

// Reacts to events of watched widgets without consuming them: the base class returns false, so the
// widget still handles its own resize or focus change.
bool FtpPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picSpawn && event->type() == QEvent::Resize)
        picSpawn_Resize();
    else if (watched == m_panel.txtLog && event->type() == QEvent::FocusIn)
        fraFTP_Resize(2);
    else if (watched == m_panel.txtLog && event->type() == QEvent::FocusOut)
        fraFTP_Resize(0);
    else if (watched == m_panel.lvArray[0]->viewport() && event->type() == QEvent::Resize
        && m_panel.bConnected)
        m_panel.ResizeRemoteColumns(); // the scroll bar came or went
    return QObject::eventFilter(watched, event);
}

QString FtpPanel::cacheFolder() const
{
    return WorkingFolderPath(WorkingFolder::FtpCache);
}
