/*
 * Turns a plain widget into a button by filtering its events and reporting them through optional
 * callbacks. Events of the drop target are looked at first, and drag and drop events end there;
 * the rest go on to the hover and click tracking if they belong to the label. Two flags carry
 * state between events: one for the pointer being over the label, one for a left press waiting for
 * its release.
 */
#include "shell/LabelButton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "platform/shell/ShellVerbs.h"

LabelButton::LabelButton(QWidget* label)
    : QObject(label)
    , m_label(label)
{
    // Without tracking, move events arrive only while a button is held, and the hover could not
    // start from a move.
    label->setMouseTracking(true);
    label->installEventFilter(this);
}

void LabelButton::acceptFileDrops(QWidget* target)
{
    m_dropTarget = target ? target : m_label;
    m_dropTarget->setAcceptDrops(true);
    // The label already has the filter from the constructor.
    if (m_dropTarget != m_label)
        m_dropTarget->installEventFilter(this);
}

bool LabelButton::eventFilter(QObject* watched, QEvent* event)
{
    QPointer<LabelButton> self(this);
    if (m_dropTarget && watched == m_dropTarget) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDropEvent*>(event);
            if (!ShellVerbs::FilesFromMime(de->mimeData(), nullptr).isEmpty()) {
                de->setDropAction(Qt::CopyAction);
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(event);
            const QStringList files = ShellVerbs::FilesFromMime(de->mimeData(), nullptr);
            if (files.isEmpty()) {
                de->ignore();
                return true;
            }
            de->setDropAction(Qt::CopyAction);
            de->accept();
            if (onFilesDropped)
                onFilesDropped(files);
            return true;
        }
        default:
            break;
        }
    }
    if (watched != m_label)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // The flag makes onHover run once per stay, though moves keep coming.
        if (!m_hot) {
            m_hot = true;
            if (onHover)
                onHover();
        }
        break;
    case QEvent::Leave:
        m_pressed = false;
        if (m_hot) {
            m_hot = false;
            if (onLeave)
                onLeave();
        }
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_pressed = true;
        break;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        const bool inside = m_label->rect().contains(me->position().toPoint());
        const bool click = me->button() == Qt::LeftButton && m_pressed && inside;
        // Cleared before the callbacks, since onClick may destroy this object.
        m_pressed = false;
        if (click && onClick)
            onClick();
        // self becomes null if onClick destroyed this object, so it is tested before onMouseUp is
        // read.
        if (self && inside && onMouseUp)
            onMouseUp(me->button());
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Qt sends the second press of a double click as this event, so m_pressed stays false and
        // the second release calls onMouseUp but not onClick.
        if (onDoubleClick) {
            onDoubleClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
