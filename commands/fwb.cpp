/*
 * Fetches one page over HTTP or HTTPS and turns the result into an Outcome, which it shows and
 * emits. navigate starts the request and a deadline; the bytes gather in m_bytes as they arrive,
 * and replyFinished judges them once the reply ends, whether complete or aborted. Failures go
 * through finish, which writes a plain message and closes an automatic window. A page that passes
 * the checks is loaded into the document and brings the window up, its title deciding between the
 * two page outcomes.
 */
#include "commands/fwb.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>

#include "panel/viewers/HtmlDocument.h"
#include "platform/helpers/mFunctionsEx.h"
#include "platform/registry/SettingsStore.h"

namespace {

// The version digits are appended directly, so a base needs its closing slash.
const QString kDefaultBase = QStringLiteral("https://www.bellwick.example/updates/");
const QString kOffline = QStringLiteral("Hmmmmmm... my best guess is....You are not connected to "
                                        "the internet or a firewall has blocked port 80.");
const QString kNoUpdates = QStringLiteral("No Updates Are Available.");
const QString kTooLarge = QStringLiteral("The update page is too large to show.");
// An update page is a small document; anything larger is not one.
constexpr qint64 kLargestPage = 1024 * 1024;
// Limits a stall without any data, in milliseconds. A server that keeps trickling bytes never
// reaches it, hence the separate deadline for the whole check.
constexpr int kTransferTimeout = 30000;
constexpr int kMaxRedirects = 5;

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || QHostAddress(host).isLoopback();
}

} // namespace

QUrl UpdatePageUrl(const QString& base, const QString& versionDigits)
{
    return QUrl(base + versionDigits + QStringLiteral(".htm"));
}

QString UpdatePageBase()
{
    // A variable that is set but empty counts as not set.
    const QString fromEnvironment = qEnvironmentVariable("CORVANE_UPDATE_BASE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return ReadSettingText(QStringLiteral("UpdatePageBase"), kDefaultBase);
}

fwb::fwb(const QUrl& url, bool automatic, QWidget* owner, int deadlineMs)
    : QDialog(owner, Qt::Window)
    , m_automatic(automatic)
    , m_deadlineMs(deadlineMs)
{
    setObjectName(QStringLiteral("fwb"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(480, 360);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
    setWindowTitle(automatic ? QStringLiteral("Auto checking for updates")
                             : QStringLiteral("Corvane Updater"));

    // A page, never a program: no scripts, and nothing loaded from elsewhere.
    objwb = new QTextBrowser(this);
    objwb->setObjectName(QStringLiteral("objwb"));
    objwb->setOpenLinks(false);
    // A page from the network gets no local file at all, nor anything else.
    m_page = new HtmlDocument([](int, const QUrl&) { return QByteArray(); }, objwb);
    objwb->setDocument(m_page);
    objwb->setGeometry(0, 0, width(), height());
    connect(objwb, &QTextBrowser::anchorClicked, this, [](const QUrl& link) {
        if (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(link);
    });

    m_network = new QNetworkAccessManager(this);
    // Comes last because it uses the network manager and its outcomes write to the browser.
    navigate(url);
}

fwb::~fwb()
{
    if (m_reply)
        m_reply->abort();
}

void fwb::navigate(const QUrl& url)
{
    // An address that is invalid or of another scheme ends as Offline without any request. The
    // delay also lets the caller connect to outcomeReached first.
    if (!url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        // Deferred, so that the caller sees the window before it closes.
        QTimer::singleShot(0, this, [this] { finish(Outcome::Offline, kOffline); });
        return;
    }
    // Through a proxy, a loopback address would mean the proxy's own machine.
    if (isLoopback(url))
        m_network->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeout);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    m_reply = m_network->get(request);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (m_reply && m_outcome == Outcome::Waiting) {
            // Set before the abort, since abort emits finished and replyFinished reads the flag.
            m_timedOut = true;
            m_reply->abort();
        }
    });
    m_deadline->start(m_deadlineMs);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // Reads at most one byte past the limit, which is enough to prove the page too large while
        // memory stays bounded. With 1,000,000 bytes gathered, it asks for no more than 48,577.
        m_bytes += m_reply->read(kLargestPage + 1 - m_bytes.size());
        if (m_bytes.size() > kLargestPage)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] { replyFinished(); });
}

void fwb::replyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Deferred because this runs inside a signal of the reply itself.
    reply->deleteLater();
    if (m_deadline)
        m_deadline->stop();
    // Must come before the status test: an aborted reply may already carry status 200 and part of
    // a page.
    if (m_timedOut) {
        finish(Outcome::Offline, kOffline);
        return;
    }
    m_bytes += reply->read(qMax<qint64>(0, kLargestPage + 1 - m_bytes.size()));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // This is the address after redirects, so a missing page redirected to something like
    // /Error.htm counts as no update even with status 200.
    const QUrl finalUrl = reply->url();
    // No HTTP status means that no server answered.
    if (status == 0) {
        finish(Outcome::Offline, kOffline);
        return;
    }
    // The server's error page, or no page at all, for this version.
    if (status >= 400
        || finalUrl.toString().contains(QLatin1String("error"), Qt::CaseInsensitive)) {
        finish(Outcome::NoUpdates, kNoUpdates);
        return;
    }
    // The page came, but more of it than an update page can be.
    if (m_bytes.size() > kLargestPage) {
        finish(Outcome::TooLarge, kTooLarge);
        return;
    }
    // Must precede the title test, as the title comes from the parsed document.
    m_page->setBoundedHtml(DecodeAnsi(m_bytes));
    if (objwb->documentTitle().contains(QLatin1String("Corvane Updates"), Qt::CaseInsensitive)) {
        setWindowTitle(QStringLiteral("Corvane Updates Are Ready To Download"));
        show();
        raise();
        m_outcome = Outcome::UpdatesReady;
    } else {
        m_outcome = Outcome::PageShown;
        show();
    }
    emit outcomeReached(m_outcome);
}

void fwb::finish(Outcome outcome, const QString& message)
{
    // Set before the signal, so that a slot calling outcome() sees the result. The signal goes out
    // before close, and therefore before unloaded.
    m_outcome = outcome;
    objwb->setPlainText(message);
    emit outcomeReached(outcome);
    if (m_automatic)
        close();
}

void fwb::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        // Set before the abort, which can lead through replyFinished and finish to another close;
        // unloaded is still emitted only once.
        m_unloaded = true;
        if (m_reply)
            m_reply->abort();
        emit unloaded();
    }
    QDialog::closeEvent(event);
}
