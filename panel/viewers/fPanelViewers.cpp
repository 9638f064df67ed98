// The viewer area of a panel: which viewer shows a file, keeping exactly one
// viewer on screen, and laying the viewers out when the area changes size.
#include <QApplication>
#include <QLabel>
#include <QTextEdit>
#include <functional>

#include "panel/PanelHost.h"
#include "panel/fPanel.h"
#include "panel/viewers/ArchiveViewer.h"
#include "panel/viewers/MoviePlayer.h"
#include "panel/viewers/PictureViewer.h"
#include "panel/viewers/RichTextViewer.h"
#include "panel/viewers/TextViewer.h"
#include "panel/viewers/ViewerDispatch.h"
#include "panel/viewers/WebViewer.h"
#include "platform/files/NativeFile.h"
#include "platform/files/NativeName.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/SystemColours.h"
#include "platform/timer/CIntervalTimer.h"

#include <QPointer>

bool gCleanAsciiOnce = false;

namespace {

const QString kTextViewerName = QStringLiteral("rtbViewer");
const QString kWebViewerName = QStringLiteral("wbViewer");
const QString kFrameName = QStringLiteral("fraViewer");
const QString kMovieName = QStringLiteral("fraMovie");
const QString kPictureName = QStringLiteral("imgViewer");

// No more windows than this are ever hosted in the frame.
constexpr int kMaxHostedWindows = 64;

// Lays the viewers out whenever the area changes size.
class ViewerResizeWatch : public QObject {
public:
    ViewerResizeWatch(QWidget* area, std::function<void()> onResize)
        : QObject(area)
        , m_onResize(std::move(onResize))
    {
        area->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

QString listSetting(const char* name, const QString& fallback)
{
    return RegReadValue(
        HKEY_LOCAL_MACHINE, kCorvaneSettingsKey, QString::fromLatin1(name), fallback, false)
        .toString();
}

} // namespace

void fPanel::createViewers()
{
    textViewer = new TextViewer(picViewer);
    rtbViewer = textViewer->rtbViewer;
    connect(textViewer, &TextViewer::written, this, &fPanel::ShowChangedItem);
    fraViewer = new QWidget(picViewer);
    fraViewer->setObjectName(kFrameName);
    fraViewer->hide();
    m_richText = std::make_unique<RichTextViewer>(textViewer);
    m_archive = std::make_unique<ArchiveViewer>(textViewer);
    imgViewer = new PictureViewer(picViewer);
    new ViewerResizeWatch(picViewer, [this] { picViewer_Resize(); });
}

// The options the viewers follow, read each time a file is shown.
void fPanel::applyViewerLook()
{
    TextViewerLook look;
    if (PanelHost* m = m_host) {
        const QPalette pal = textViewer->palette();
        const auto colour
            = [&](PanelOption id) { return OleColorToQColor(m->Option(id).toLongLong(), pal); };
        look.limitText = m->Option(PanelOption::TextBoxLimit).toString();
        look.fore = colour(PanelOption::ViewerForeColor);
        look.altFore = colour(PanelOption::ViewerAltForeColor);
        look.back = colour(PanelOption::ViewerBackColor);
        look.fontName = m->Option(PanelOption::ViewerFontName).toString();
        look.fontSize = m->Option(PanelOption::ViewerFontSize).toFloat();
        look.searchBold = m->Option(PanelOption::ViewerFontBold).toBool();
    }
    textViewer->setLook(look);
}

void fPanel::ViewFile(const QString& sFile)
{
    // A missing entry or a folder: nothing changes, not even the caption.
    if (sFile.isEmpty() || !picViewer)
        return;
    const ViewedEntry entry = ViewedEntryKind(sFile);
    if (entry == ViewedEntry::Missing || entry == ViewedEntry::Folder)
        return;
    // A viewer may let the window go on while it reads (a long listing); a
    // file shown meanwhile, or the viewer cleared, ends this view.
    const quint64 view = ++m_viewSerial;
    QPointer<fPanel> self(this);
    applyViewerLook();
    // The header names the file from now on, also in a message about it.
    showViewedName(sFile);
    if (entry != ViewedEntry::File) {
        // A pipe or a device would never end a read; the viewer says why it
        // shows nothing rather than keep the file before.
        ResetViewer(kTextViewerName);
        textViewer->setGeometry(picViewer->rect());
        textViewer->showNotice(UnreadEntryText(sFile, entry));
        finishView(sFile);
        return;
    }

    ViewerLists lists;
    lists.browser = listSetting(kBrowserListValue, QString::fromLatin1(kBrowserListDefault));
    lists.movie = listSetting(kMovieListValue, QString::fromLatin1(kMovieListDefault));
    lists.archive = listSetting(kArchiveListValue, ArchiveListDefault());
    const bool clean = gCleanAsciiOnce;
    const ViewerRoute route = ChooseViewer(sFile, lists, clean || bHtmlAsText);
    sViewerExt = route.extension;
    applyViewerLook();

    bool shown = false;
    switch (route.kind) {
    case ViewerKind::ScreenSaver:
        shown = PreviewScreenSaver(sFile);
        break;
    case ViewerKind::Web:
        ResetTextViewer();
        if (!bBrowserAdded) {
            wbViewer = new WebViewer(picViewer);
            // A link leads on only to a plain file; to anything else it
            // changes nothing.
            wbViewer->openLocal = [this](const QString& path) {
                if (ViewedEntryKind(path) == ViewedEntry::File)
                    ViewFile(path);
            };
            wbViewer->openRemote = [this](const QUrl& url) {
                const QString failure = m_host ? m_host->OpenDocument(url.toString()) : QString();
                if (!failure.isEmpty())
                    Prompts::instance().messageBox(wbViewer, QMessageBox::Information,
                        QApplication::applicationName(), failure);
            };
            bBrowserAdded = true;
        }
        ResetViewer(kWebViewerName);
        wbViewer->setGeometry(picViewer->rect());
        shown = wbViewer->showFile(sFile);
        break;
    case ViewerKind::Archive:
        ResetViewer(kTextViewerName);
        shown = m_archive->showFile(sFile);
        break;
    case ViewerKind::RichText:
        ResetViewer(kTextViewerName);
        shown = m_richText->showFile(sFile);
        break;
    case ViewerKind::Movie:
        ResetTextViewer();
        createMoviePlayer();
        ResetViewer(kMovieName);
        moviePlayer->layOut();
        shown = !PlayMedia(sFile);
        break;
    case ViewerKind::Picture:
        shown = ShowPicture(sFile);
        break;
    case ViewerKind::Text:
        break;
    }
    if (!self || view != m_viewSerial)
        return;
    if (shown && route.kind == ViewerKind::Web)
        ResetTextViewer();
    if (!shown)
        showAsText(sFile, clean);
    else
        textViewer->setGeometry(picViewer->rect());
    finishView(sFile);
}

// The text fallback takes every file no other viewer took.
void fPanel::showAsText(const QString& path, bool cleanAscii)
{
    ResetViewer(kTextViewerName);
    textViewer->setGeometry(picViewer->rect());
    textViewer->showTextFile(path, cleanAscii);
}

void fPanel::showViewedName(const QString& path)
{
    const QString shown = DisplayFileName(path);
    if (PanelHost* m = m_host)
        m->SetCaption(shown);
    if (lblHdr[0])
        lblHdr[0]->setText(shown);
}

void fPanel::finishView(const QString& path)
{
    if (PanelHost* m = m_host) {
        if (CIntervalTimer* ms = m->MemoryTimer())
            ms->setInterval(2000);
    }
    showViewedName(path);
    gCleanAsciiOnce = false;
    if (PTxShList1 && PTxShList1->isVisible())
        PTxShList1->setFocus(Qt::OtherFocusReason);
}

bool fPanel::ShowPicture(const QString& path)
{
    ResetViewer(kPictureName);
    imgViewer->setAutoSize(!m_host || m_host->Option(PanelOption::AutoSizeLargeImages).toBool());
    if (!imgViewer->showFile(path))
        return false;
    ResetTextViewer();
    return true;
}

bool fPanel::PlayMedia(const QString& path)
{
    return moviePlayer->PlayMedia(path);
}

// The player is made the first time a movie is viewed: it starts the media
// framework, which most panels never need.
void fPanel::createMoviePlayer()
{
    if (moviePlayer)
        return;
    moviePlayer = new MoviePlayer(picViewer);
    // An error that comes once the file plays: shown as text while the
    // player is still the viewer on screen (it then holds this file).
    connect(moviePlayer, &MoviePlayer::mediaFailed, this, [this](const QString& path) {
        if (sLastViewer != kMovieName)
            return;
        showAsText(path, false);
        finishView(path);
    });
}

// A screen saver is a Windows program, and a file is never run because it was
// selected: the preview always fails over to the text view.
bool fPanel::PreviewScreenSaver(const QString& path)
{
    Q_UNUSED(path);
    ResetViewer(kFrameName);
    fraViewer->setGeometry(picViewer->rect());
    return false;
}

void fPanel::ResetViewer(const QString& name)
{
    const QString prev = sLastViewer;
    if (prev == kMovieName) {
        if (moviePlayer)
            moviePlayer->hide();
    } else if (prev == kFrameName) {
        ViewerFrameKill();
    } else if (prev == kWebViewerName) {
        if (bBrowserAdded && wbViewer)
            wbViewer->clear();
    } else if (prev == kPictureName) {
        imgViewer->clear();
    } else if (prev == kTextViewerName) {
        ResetTextViewer();
    }
    sLastViewer = name;
}

void fPanel::ResetTextViewer()
{
    if (!textViewer)
        return;
    applyViewerLook();
    textViewer->clear();
}

void fPanel::ViewerClearAll()
{
    ++m_viewSerial;
    for (const QString& name :
        { kMovieName, kFrameName, kWebViewerName, kPictureName, kTextViewerName, QString() })
        ResetViewer(name);
    sViewedFile.clear();
}

bool fPanel::textViewerShown() const
{
    return viewerShown() && !pieMode() && textViewer && !textViewer->isHidden();
}

void fPanel::ViewerFrameKill()
{
    if (!fraViewer)
        return;
    // Each hosted window is asked to close; one that stays is removed, so
    // this always ends.
    for (int n = 0; n < kMaxHostedWindows; ++n) {
        QWidget* w = fraViewer->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (!w)
            break;
        w->close();
        if (w->parent() == fraViewer)
            delete w;
    }
    fraViewer->hide();
}

void fPanel::picViewer_Resize()
{
    if (bInViewerResize)
        return;
    bInViewerResize = true;
    const QRect area = picViewer->rect();
    if (textViewer && !textViewer->isHidden())
        textViewer->setGeometry(area);
    else if (wbViewer && !wbViewer->isHidden())
        wbViewer->setGeometry(area);
    else if (fraViewer && !fraViewer->isHidden())
        fraViewer->setGeometry(area);
    else if (moviePlayer && moviePlayer->isShown())
        moviePlayer->layOutForResize();
    if (pieMode() && tmrPie)
        tmrPie->setInterval(1);
    bInViewerResize = false;
}
