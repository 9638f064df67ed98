#pragma once
// The progress of one long verb (a copy, a move, a delete): pending events
// run at least every 16 ms of its work, so the window repaints and answers,
// and once the work has lasted 300 ms (at once when asked) a cancellable,
// window-modal progress dialog shows how far it is.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

class OperationProgress {
public:
    // label heads the dialog; with countItems it is followed by "12 of 345 items".
    OperationProgress(
        QWidget* parent, const QString& title, const QString& label, bool countItems = false);
    // Only the pace: events run every 16 ms, no dialog ever shows.
    OperationProgress();
    ~OperationProgress();
    OperationProgress(const OperationProgress&) = delete;
    OperationProgress& operator=(const OperationProgress&) = delete;

    void setShowAtOnce(bool on) { m_atOnce = on; }
    // done of total so far (any unit). False once the user has cancelled,
    // and from then on. With yieldNow the events run whatever the time
    // (after a piece of work that others may look at, such as a block
    // written).
    bool step(qint64 done, qint64 total, bool yieldNow = false);
    // A step that moves nothing on: inside one item's long work.
    bool yield() { return update(m_done, m_total, false); }
    // Before the work knows how much there is: the dialog says that it is
    // counting and how many items so far, with a bar that only moves.
    bool counting(qint64 items);
    // The items done of all, shown under the label while the bar follows
    // another unit (bytes).
    void setItems(qint64 done, qint64 total)
    {
        m_itemsDone = done;
        m_itemsTotal = total;
    }
    bool cancelled() const { return m_cancelled; }
    // Hands the dialog back before the run's last messages show.
    void finish();

    // The longest stretch of work between two yields.
    static constexpr qint64 kYieldMs = 16;
    static constexpr qint64 kShowAfterMs = 300;
    // How often the dialog shows the progress anew.
    static constexpr qint64 kRedrawMs = 100;

private:
    bool update(qint64 done, qint64 total, bool yieldNow);
    QString labelText(qint64 done, qint64 total) const;

    QPointer<QWidget> m_parent;
    QString m_title;
    QString m_label;
    bool m_countItems = false;
    bool m_withDialog = false;
    bool m_atOnce = false;
    bool m_shown = false;
    bool m_cancelled = false;
    bool m_counting = false;
    bool m_dialogCounting = false; // what the dialog's bar shows now
    qint64 m_done = 0;
    qint64 m_total = 0;
    qint64 m_itemsDone = 0;
    qint64 m_itemsTotal = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceYield;
    QElapsedTimer m_sinceDrawn; // invalid until the dialog was first drawn
    // Owned by its parent widget when there is one, which may go while events run.
    QPointer<QProgressDialog> m_dialog;
};
