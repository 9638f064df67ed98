#pragma once
// The update window: fetches the maker's update page for this version and
// reports the outcome in its page area and caption. Whether an update exists
// is the server's answer: a page titled "Corvane Updates" announces one; a
// missing page (404, or an address holding "error") means none.

#include <QDialog>
#include <QPointer>
#include <QUrl>

class HtmlDocument;
class QNetworkAccessManager;
class QTimer;
class QNetworkReply;
class QTextBrowser;

// The page of a version: the base followed directly by the version digits
// and ".htm" (2.5.7 → base + "20507.htm").
QUrl UpdatePageUrl(const QString& base, const QString& versionDigits);
// The base address: $CORVANE_UPDATE_BASE, else the setting "UpdatePageBase",
// else the maker's server.
QString UpdatePageBase();

class fwb : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Waiting, Offline, NoUpdates, TooLarge, UpdatesReady, PageShown };

    // automatic: the reminder opened it (then the offline, no-updates and
    // too-large outcomes close the window at once). A page that arrives shows the
    // window, shown or not before.
    // The check as a whole ends after deadlineMs, however slowly the page
    // comes in.
    static constexpr int kCheckDeadlineMs = 45000;
    fwb(const QUrl& url, bool automatic, QWidget* owner, int deadlineMs = kCheckDeadlineMs);
    ~fwb() override;

    Outcome outcome() const { return m_outcome; }
    QTextBrowser* objwb = nullptr;

signals:
    void outcomeReached(fwb::Outcome outcome);
    // The window is going; the main window forgets its address and reminder.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void navigate(const QUrl& url);
    void replyFinished();
    void finish(Outcome outcome, const QString& message);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_bytes;
    HtmlDocument* m_page = nullptr;
    QPointer<QTimer> m_deadline; // one for the whole check
    bool m_timedOut = false;
    bool m_automatic = false;
    int m_deadlineMs = kCheckDeadlineMs;
    bool m_unloaded = false;
    Outcome m_outcome = Outcome::Waiting;
};
