/*
 * Keeps the window responsive during a long operation that reports its progress, and tells it when
 * the user has cancelled. step and counting choose the mode and pass to update, which limits how
 * often events are processed, shows the dialog only after a delay and returns false once
 * cancelled. The operation has to keep calling and stop on false, because a click on Cancel is
 * noticed only in those calls.
 */
#include "platform/shell/OperationProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

OperationProgress::OperationProgress(
    QWidget* parent, const QString& title, const QString& label, bool countItems)
    : m_parent(parent)
    , m_title(title)
    , m_label(label)
    , m_countItems(countItems)
    , m_withDialog(true)
{
    m_clock.start();
    m_sinceYield.start();
}

OperationProgress::OperationProgress()
{
    m_clock.start();
    m_sinceYield.start();
}

OperationProgress::~OperationProgress()
{
    // The pointer is null if the dialog already went with its parent window; deleting null does
    // nothing.
    delete m_dialog.data();
}

bool OperationProgress::step(qint64 done, qint64 total, bool yieldNow)
{
    m_counting = false;
    return update(done, total, yieldNow);
}

bool OperationProgress::counting(qint64 items)
{
    m_counting = true;
    return update(items, 0, false);
}

QString OperationProgress::labelText(qint64 done, qint64 total) const
{
    if (m_counting)
        return QStringLiteral("%1\nCounting the items: %L2 so far").arg(m_label).arg(done);
    if (m_countItems)
        return QStringLiteral("%1\n%L2 of %L3 items").arg(m_label).arg(done).arg(total);
    if (m_itemsTotal > 0)
        return QStringLiteral("%1\n%L2 of %L3 items")
            .arg(m_label)
            .arg(m_itemsDone)
            .arg(m_itemsTotal);
    return m_label;
}

bool OperationProgress::update(qint64 done, qint64 total, bool yieldNow)
{
    m_done = done;
    m_total = total;
    // Once cancelled, later calls return here without processing events or touching the dialog.
    if (m_cancelled)
        return false;
    const bool showNow
        = m_withDialog && !m_shown && (m_atOnce || m_clock.elapsed() >= kShowAfterMs);
    // Between yields a call costs little more than a clock check, so it can sit in a tight loop.
    if (!showNow && !yieldNow && m_sinceYield.elapsed() < kYieldMs)
        return true;
    if (showNow) {
        m_shown = true;
        m_dialog = new QProgressDialog(
            labelText(done, total), QStringLiteral("Cancel"), 0, 1000, m_parent);
        m_dialog->setWindowTitle(m_title);
        // The delay has already been waited out on m_clock.
        m_dialog->setMinimumDuration(0);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialogCounting = false;
    }
    // The dialog is drawn again at a steady pace, not on every yield: a
    // repaint costs about as much as a few milliseconds of copying.
    if (m_dialog
        && (showNow || m_dialogCounting != m_counting || !m_sinceDrawn.isValid()
            || m_sinceDrawn.elapsed() >= kRedrawMs)) {
        m_sinceDrawn.start();
        if (m_dialogCounting != m_counting) {
            // No range while counting: the bar only shows that work goes on.
            m_dialog->setRange(0, m_counting ? 0 : 1000);
            m_dialogCounting = m_counting;
        }
        // Only what changed: a new label lays the dialog out again.
        const QString label = labelText(done, total);
        if (label != m_dialog->labelText())
            m_dialog->setLabelText(label);
        // The bar counts in thousandths, so large totals fit an int: 3 of 8 gives 375. A total of
        // 0 gives 0.
        const int value = m_counting
            ? 0
            : int(total > 0 ? qBound(qint64(0), done * 1000 / total, qint64(1000)) : 0);
        if (value != m_dialog->value())
            m_dialog->setValue(value);
    }
    QCoreApplication::processEvents();
    // Restarted after the events, so time spent handling them does not count towards the next
    // yield.
    m_sinceYield.restart();
    // A dialog closed with its window counts as a cancel.
    if (m_shown && (!m_dialog || m_dialog->wasCanceled()))
        m_cancelled = true;
    return !m_cancelled;
}

void OperationProgress::finish()
{
    if (m_dialog)
        m_dialog->reset();
}
