/*
 * Gives QTabBar tabs counted from 1, each with a key and an image number kept in its tab data.
 * Changes made through the methods run with the signals blocked, so the owner hears Clicked for
 * the user's own actions and not for its own calls. Mouse presses are handled here without
 * QTabBar's own handler. Drags are passed on through OLEDragOver, and a drop ends in a leave
 * report.
 */
#include "shell/TabStrip.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "commands/mMenuItem.h"
#include "shell/ImageList.h"

namespace {
constexpr int kKeyRole = 0; // tab data: key and image number in a list
struct TabData {
    QString key;
    int image = 0;
};
} // namespace

Q_DECLARE_METATYPE(TabData)

TabStrip::TabStrip(QWidget* parent)
    : QTabBar(parent)
{
    setAcceptDrops(true);
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::StrongFocus);
    Q_UNUSED(kKeyRole);
    // The arrow keys and the wheel select a tab too; our own selections run
    // with the signals blocked, so only those reach here.
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            emit Clicked();
    });
}

int TabStrip::Add(const QString& key, const QString& caption, int image)
{
    // QTabBar makes the first tab current as it is added; the blocker keeps that from going out as
    // Clicked.
    const QSignalBlocker block(this);
    const int index = addTab(CaptionFromName(caption));
    setTabData(index, QVariant::fromValue(TabData { key, image }));
    // refreshIcon reads the image number back from the tab data, so the data must be set first. It
    // takes a position, hence index + 1.
    refreshIcon(index + 1);
    return index + 1;
}

void TabStrip::Remove(int position)
{
    if (position < 1 || position > count())
        return;
    // Removing the selected tab makes Qt select another without a signal from here; a caller that
    // must follow the new selection has to do so itself.
    const QSignalBlocker block(this);
    removeTab(position - 1);
}

void TabStrip::Move(int from, int to)
{
    if (from < 1 || from > count() || to < 1 || to > count() || from == to)
        return;
    const QSignalBlocker block(this);
    moveTab(from - 1, to - 1);
}

void TabStrip::Clear()
{
    const QSignalBlocker block(this);
    while (count() > 0)
        removeTab(count() - 1);
}

void TabStrip::Select(int position)
{
    if (position < 1 || position > count())
        return;
    const QSignalBlocker block(this);
    setCurrentIndex(position - 1);
}

QString TabStrip::Key(int position) const
{
    if (position < 1 || position > count())
        return {};
    return tabData(position - 1).value<TabData>().key;
}

void TabStrip::SetKey(int position, const QString& key)
{
    if (position < 1 || position > count())
        return;
    // The tab data is a copy held in a QVariant: read it whole, change one field and write it
    // back, so that the image number survives.
    TabData d = tabData(position - 1).value<TabData>();
    d.key = key;
    setTabData(position - 1, QVariant::fromValue(d));
}

QString TabStrip::Caption(int position) const
{
    if (position < 1 || position > count())
        return {};
    return NameFromCaption(tabText(position - 1));
}

void TabStrip::SetCaption(int position, const QString& caption)
{
    if (position < 1 || position > count())
        return;
    setTabText(position - 1, CaptionFromName(caption));
}

int TabStrip::Image(int position) const
{
    if (position < 1 || position > count())
        return 0;
    return tabData(position - 1).value<TabData>().image;
}

void TabStrip::SetImage(int position, int image)
{
    if (position < 1 || position > count())
        return;
    TabData d = tabData(position - 1).value<TabData>();
    d.image = image;
    setTabData(position - 1, QVariant::fromValue(d));
    refreshIcon(position);
}

int TabStrip::PositionOfKey(const QString& key) const
{
    // With duplicate keys the leftmost tab wins.
    for (int i = 1; i <= count(); ++i) {
        if (Key(i) == key)
            return i;
    }
    return 0;
}

void TabStrip::SetImageList(const ImageList* list)
{
    // The list is not owned: it must outlive the strip or be taken away with nullptr, which also
    // clears the icons.
    m_images = list;
    for (int i = 1; i <= count(); ++i)
        refreshIcon(i);
}

void TabStrip::SetPlacement(int placement)
{
    m_placement = placement == 1 ? 1 : 0;
    setShape(m_placement == 1 ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
}

int TabStrip::HitTest() const
{
    return tabAt(mapFromGlobal(QCursor::pos()));
}

void TabStrip::refreshIcon(int position)
{
    const int image = Image(position);
    // Without a list, or with an image number of 0 or less, an empty icon replaces any earlier
    // one.
    setTabIcon(position - 1, m_images && image > 0 ? m_images->Icon(image) : QIcon());
}

void TabStrip::mousePressEvent(QMouseEvent* event)
{
    // Any button selects the tab under the pointer before a menu or swap runs.
    const int hit = tabAt(event->position().toPoint());
    if (hit >= 0 && hit != currentIndex()) {
        const QSignalBlocker block(this);
        setCurrentIndex(hit);
    }
    // A right or middle press acts as a left click on the tab first.
    if (hit >= 0 || event->button() == Qt::LeftButton)
        emit Clicked();
    if (event->button() != Qt::LeftButton)
        emit MouseDown(event->button());
    // A left press beside the tabs still emits Clicked, while a right press there emits MouseDown
    // alone.
    event->accept();
}

void TabStrip::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(event->button(), tabAt(event->position().toPoint()));
    event->accept();
}

void TabStrip::focusInEvent(QFocusEvent* event)
{
    QTabBar::focusInEvent(event);
    emit GotFocus();
}

void TabStrip::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move and drop events only to a widget that accepted the enter event.
    event->acceptProposedAction();
    emit OLEDragOver(0, event->mimeData(), tabAt(event->position().toPoint()));
}

void TabStrip::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
    emit OLEDragOver(2, event->mimeData(), tabAt(event->position().toPoint()));
}

void TabStrip::dragLeaveEvent(QDragLeaveEvent* event)
{
    emit OLEDragOver(1, nullptr, -1);
    QTabBar::dragLeaveEvent(event);
}

void TabStrip::dropEvent(QDropEvent* event)
{
    // A drop on a tab only selects it; the panel takes drops.
    emit OLEDragOver(1, nullptr, -1);
    // Qt sends no leave event after a drop, so the leave state is reported above before the drop
    // is refused.
    event->ignore();
}
