// The file list control: its views and columns, the folder it shows and how
// it follows it on disk, its items and selection, sorting and settings. What
// the user does to files through it is in PTxShListCommands.cpp, its keys,
// mouse and drag and drop in PTxShListEvents.cpp.
#include "platform/shell/PTxShList.h"

#include "platform/files/NativeName.h"
#include "platform/prompts/Prompts.h"
#include "platform/shell/OperationProgress.h"
#include "platform/shell/PTxShFolderRead.h"
#include "platform/shell/PTxShListModel.h"
#include "platform/shell/PTxShListSelectionRestore.h"
#include "platform/shell/ShellFormat.h"
#include "platform/shell/Twips.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Grid lines for the details view.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool grid = false;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        QStyledItemDelegate::paint(p, o, i);
        if (!grid)
            return;
        p->save();
        p->setPen(o.palette.color(QPalette::Midlight));
        p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
        p->drawLine(o.rect.topRight(), o.rect.bottomRight());
        p->restore();
    }
    // A rename starts with the name before the extension selected.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const QString name = line->text();
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot > 0)
                line->setSelection(0, dot);
        }
    }
};

// The first entries of a folder: a folder of no more is shown in one call.
PTxShListModel::Listing firstEntries(PTxShFolderRead& read, qsizetype most)
{
    // A slow disk shows what it gave by then.
    constexpr int kFirstReadMs = 50;
    PTxShListModel::Listing listing;
    listing.mode = PTxShListModel::FolderMode;
    listing.folder = read.folder();
    listing.desktop = read.desktop();
    read.read(&listing.entries, most, QDeadlineTimer(kFirstReadMs));
    return listing;
}

} // namespace

// ---------------------------------------------------------------- helpers

int PTxShListItems::Count() const
{
    return m_list->model()->visibleCount();
}

PTxShListItem PTxShListItems::Item(int position) const
{
    return m_list->itemAt(position);
}

int PTxShColumns::Count() const
{
    if (m_list->ViewStyle() != PTxShList::Details)
        return 1;
    return m_list->model()->columnCount();
}

QString PTxShColumns::Caption(int column) const
{
    if (column < 0 || column >= Count())
        return QString();
    return QString::fromLatin1(m_list->model()->columnAt(column)->caption);
}

int PTxShColumns::IndexOf(ListColumn id) const
{
    const int column = m_list->model()->columnOf(id);
    return column < Count() ? column : -1;
}

float PTxShColumns::Width(int column) const
{
    if (column < 0 || column >= Count())
        return 0;
    const double dpi = m_list->logicalDpiX() > 0 ? m_list->logicalDpiX() : 96.0;
    const int px = m_list->ViewStyle() == PTxShList::Details
        ? m_list->m_details->header()->sectionSize(column)
        : m_list->m_icons->viewport()->width();
    return float(PixelsToTwipsExact(px, dpi));
}

bool PTxShColumns::setWidth(int column, float twips)
{
    if (column < 0 || column >= Count() || m_list->ViewStyle() != PTxShList::Details || twips < 0)
        return false;
    const double dpi = m_list->logicalDpiX() > 0 ? m_list->logicalDpiX() : 96.0;
    const int asked = int(std::lround(TwipsToPixelsExact(twips, dpi)));
    m_list->m_details->header()->resizeSection(column, std::max(asked, m_list->narrowestWidth()));
    // Set on purpose: not fitted to its content later.
    m_list->m_columnsToFit.remove(Caption(column));
    m_list->m_columnsSet.insert(Caption(column));
    m_list->m_widthsAsked.insert(Caption(column), asked);
    m_list->makeRoomForColumns();
    return true;
}

float PTxShColumns::NarrowestWidth() const
{
    const double dpi = m_list->logicalDpiX() > 0 ? m_list->logicalDpiX() : 96.0;
    return float(PixelsToTwipsExact(m_list->narrowestWidth(), dpi));
}

// ---------------------------------------------------------------- the list

PTxShList::PTxShList(QWidget* parent)
    : QWidget(parent)
    , m_folder(new PTxShFolder(this, this))
    , m_model(std::make_unique<PTxShListModel>())
{
    buildViews();
    m_watcher = new QFileSystemWatcher(this);
    m_watchTimer = new QTimer(this);
    m_watchTimer->setSingleShot(true);
    m_watchTimer->setInterval(250);
    connect(
        m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_watchTimer->start(); });
    connect(m_watchTimer, &QTimer::timeout, this, &PTxShList::refreshDiff);
    // A file that came or changed is watched itself: a download or a copy
    // goes on writing after its name showed, which its folder never reports.
    // The list follows at most once a second while it is written.
    m_fileWatchTimer = new QTimer(this);
    m_fileWatchTimer->setSingleShot(true);
    m_fileWatchTimer->setInterval(1000);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        if (!m_fileWatchTimer->isActive())
            m_fileWatchTimer->start();
    });
    connect(m_fileWatchTimer, &QTimer::timeout, this, &PTxShList::refreshDiff);
    m_readTimer = new QTimer(this);
    m_readTimer->setInterval(0);
    connect(m_readTimer, &QTimer::timeout, this, &PTxShList::readMore);
    connect(m_model.get(), &PTxShListModel::entryRenamed, this,
        [this](quint64 id, const QString& oldPath) {
            emit OnItemRenamed(PTxShListItem(this, id), oldPath);
        });
    connect(m_model.get(), &PTxShListModel::renameFailed, this, [this](const QString& error) {
        Prompts::instance().messageBox(this, QMessageBox::Warning, QStringLiteral("Rename"), error);
    });
    m_model->setFilter({}, ShowHiddenFiles(), false);
    // Whatever changes the rows (a listing, the watcher, a delete, a filter,
    // a new folder), the count follows.
    const auto countRows = [this] {
        if (m_model->visibleCount() != m_shownCount) {
            m_shownCount = m_model->visibleCount();
            emit CountChanged(m_shownCount);
        }
    };
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, countRows);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, countRows);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, countRows);
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, countRows);
    // A restore under way marks the rows again once they moved.
    const auto rowsMoved = [this] {
        if (m_restore)
            m_restore->rowsChanged();
    };
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, rowsMoved);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, rowsMoved);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, rowsMoved);
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, rowsMoved);
    // Rows that came in, and cells that showed a new text, may need more room.
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, &PTxShList::scheduleGrownFit);
    connect(m_model.get(), &QAbstractItemModel::layoutChanged, this, &PTxShList::scheduleGrownFit);
    connect(m_model.get(), &PTxShListModel::shownTextsGrew, this, &PTxShList::scheduleGrownFit);
}

PTxShList::~PTxShList()
{
    // A view being destroyed still sends events; the filter would then reach
    // the other view, which may be gone already.
    for (QAbstractItemView* v :
        { static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons) }) {
        v->removeEventFilter(this);
        v->viewport()->removeEventFilter(this);
    }
    // The views go before the model they show.
    delete m_stack;
    m_stack = nullptr;
}

void PTxShList::buildViews()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_details = new QTreeView(m_stack);
    m_details->setRootIsDecorated(false);
    m_details->setUniformRowHeights(true); // keeps 100,000 rows cheap
    m_details->setItemsExpandable(false);
    m_details->setAllColumnsShowFocus(true);
    m_details->setItemDelegate(new GridDelegate(m_details));
    m_details->header()->setSectionsClickable(true);
    m_details->header()->setSortIndicatorShown(true);
    m_details->header()->setStretchLastSection(false);
    m_details->header()->setDefaultSectionSize(110);
    m_details->header()->setMinimumSectionSize(8); // a "Type" column of 300 twips is 20 px
    connect(m_details->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const bool asc = column == SortColumn() ? !SortAscending() : true;
        SortByColumn(column, asc);
    });

    m_icons = new QListView(m_stack);
    m_icons->setUniformItemSizes(true);
    m_icons->setLayoutMode(QListView::Batched);
    m_icons->setBatchSize(2000);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setItemDelegate(new GridDelegate(m_icons));

    for (QAbstractItemView* v :
        { static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons) }) {
        v->setModel(m_model.get());
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::EditKeyPressed);
        v->setDragEnabled(false); // drags start here, with our events
        v->setDragDropMode(QAbstractItemView::NoDragDrop);
        v->viewport()->setAcceptDrops(true);
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        v->viewport()->setMouseTracking(false);
    }
    // One selection for both views.
    m_icons->setSelectionModel(m_details->selectionModel());
    // The header asks at each paint whether a whole column is selected, a
    // question the selection answers by asking every row: the header keeps
    // a selection of its own that never holds anything (its sections are
    // not highlighted), so a paint costs the same whatever is selected.
    m_details->header()->setSelectionModel(
        new QItemSelectionModel(m_model.get(), m_details->header()));
    connect(m_details->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &PTxShList::onSelectionModelChanged);
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] {
        QHeaderView* header = m_details->header();
        header->setSortIndicator(
            SortColumn(), SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        // Other columns (My Computer's and a folder's, or one more or less):
        // the header keeps widths by position; a column keeps its own width
        // by its caption, a new one fits its content once rows are in.
        const QStringList captions = m_model->headers();
        if (captions != m_columnCaptions) {
            const bool first = m_columnCaptions.isEmpty();
            m_columnCaptions = captions;
            for (int c = 0; c < header->count() && c < captions.size(); ++c) {
                const auto known = m_widthsByCaption.constFind(captions.at(c));
                if (known != m_widthsByCaption.cend())
                    header->resizeSection(c, *known);
            }
            if (first)
                header->resizeSection(0, nameColumnWidth());
        }
        // Every listing, empty or not: the columns without a width of their
        // own fit what they show now.
        m_columnsToFit.clear();
        for (int c = 1; c < captions.size(); ++c) {
            if (!m_columnsSet.contains(captions.at(c)))
                m_columnsToFit.insert(captions.at(c));
        }
        fitColumns();
    });
    connect(m_details->header(), &QHeaderView::sectionResized, this,
        [this](int column, int, int width) {
            // Only while the header shows the columns the captions name.
            if (column >= m_columnCaptions.size() || m_model->headers() != m_columnCaptions)
                return;
            m_widthsByCaption.insert(m_columnCaptions.at(column), width);
            // Dragged by the user: that width stays, as one set through Columns().
            if (m_headerPressed) {
                m_columnsSet.insert(m_columnCaptions.at(column));
                m_widthsAsked.remove(m_columnCaptions.at(column));
            }
        });
    m_details->header()->viewport()->installEventFilter(this);
    m_stack->addWidget(m_details);
    m_stack->addWidget(m_icons);
    setFocusProxy(m_details);
    applyView();
}

int PTxShList::nameColumnWidth() const
{
    // Room for about 30 average characters of the list's font, 260 at least.
    return qMax(260, 30 * m_details->fontMetrics().averageCharWidth());
}

void PTxShList::fitColumns(bool grownOnly)
{
    if (!grownOnly && m_columnsToFit.isEmpty())
        return;
    // Each to its cells and its caption (its caption alone in an empty folder).
    QHeaderView* header = m_details->header();
    bool widened = false;
    for (int c = 1; c < header->count() && c < m_columnCaptions.size(); ++c) {
        const QString& caption = m_columnCaptions.at(c);
        if (grownOnly ? m_columnsSet.contains(caption) : !m_columnsToFit.contains(caption))
            continue;
        const int width = fittedWidth(c);
        if (grownOnly && width <= header->sectionSize(c))
            continue;
        header->resizeSection(c, width);
        widened = true;
    }
    if (!grownOnly)
        m_columnsToFit.clear();
    if (widened || !grownOnly)
        makeRoomForColumns();
}

int PTxShList::cellMargin() const
{
    return 2
        * (m_details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_details) + 1);
}

int PTxShList::narrowestWidth() const
{
    // Half a dozen characters and the ellipsis: "Text d…", "JPEG i…".
    constexpr int kStartCharacters = 6;
    const QFontMetricsF fm(m_details->font());
    return int(std::ceil(
               kStartCharacters * fm.averageCharWidth() + fm.horizontalAdvance(QChar(0x2026))))
        + cellMargin();
}

int PTxShList::fittedWidth(int column) const
{
    // A folder of up to this many rows is measured cell by cell.
    constexpr int kMeasureEveryRow = 256;
    const QFontMetricsF fm(m_details->font());
    const int margin = cellMargin();
    qreal widest = 0;
    const auto measure = [&](const QString& text) {
        if (!text.isEmpty())
            widest = std::max(widest, fm.horizontalAdvance(text));
    };
    const int rows = m_model->visibleCount();
    if (rows <= kMeasureEveryRow) {
        for (int r = 0; r < rows; ++r)
            measure(m_model->cellText(*m_model->entryAt(r), column));
    } else {
        // Many rows: the ones in view, the texts the column has shown so far,
        // and for dates and attributes the widest any cell can read.
        const int top = std::max(0, m_details->indexAt(QPoint(0, 0)).row());
        const int inView
            = std::max(64, m_details->viewport()->height() / std::max(1, int(fm.height())));
        for (int r = top; r < rows && r < top + inView; ++r)
            measure(m_model->cellText(*m_model->entryAt(r), column));
        for (const QString& text : m_model->shownTexts(column))
            measure(text);
        const ListColumnSpec* spec = m_model->columnAt(column);
        if (spec && spec->id == ListColumn::Modified) {
            QChar digit = QLatin1Char('0');
            for (char d = '1'; d <= '9'; ++d) {
                if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(digit))
                    digit = QLatin1Char(d);
            }
            measure(QStringLiteral("dddd-dd-dd dd:dd").replace(QLatin1Char('d'), digit));
        } else if (spec && spec->id == ListColumn::Attributes) {
            measure(QStringLiteral("RHLX"));
        }
    }
    const int contents = widest > 0 ? int(std::ceil(widest)) + margin : 0;
    return std::max(contents, m_details->header()->sectionSizeHint(column));
}

void PTxShList::scheduleGrownFit()
{
    if (m_grownFitPending)
        return;
    m_grownFitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_grownFitPending = false;
        fitColumns(true);
    });
}

void PTxShList::makeRoomForColumns()
{
    // Every column stands in view: the name gives up room down to a dozen
    // characters, unless the user gave it its width, and takes it back as
    // the view grows. A view not shown yet has no width to go by: this
    // waits until it is shown.
    QHeaderView* header = m_details->header();
    const int room = m_details->viewport()->width();
    if (room <= 0 || !m_details->isVisible())
        return;
    if (m_columnCaptions.isEmpty() || m_columnsSet.contains(m_columnCaptions.at(0))) {
        m_nameOwnWidth = 0;
        return;
    }
    int others = 0;
    for (int c = 1; c < header->count(); ++c)
        others += header->sectionSize(c);
    const int own = m_nameOwnWidth > 0 ? m_nameOwnWidth : header->sectionSize(0);
    const int nameMin = 12 * m_details->fontMetrics().averageCharWidth();
    const int width = qMax(qMin(nameMin, own), qMin(own, room - others));
    m_nameOwnWidth = width < own ? own : 0;
    if (width != header->sectionSize(0))
        header->resizeSection(0, width);
}

void PTxShList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange || !m_details)
        return;
    // Another font: every column the program sized fits the new one; a
    // width someone set stays, as the next setWidth decides.
    // A width set below the start of the content keeps to it in this font.
    QHeaderView* header = m_details->header();
    for (int c = 1; c < m_columnCaptions.size(); ++c) {
        if (!m_columnsSet.contains(m_columnCaptions.at(c)))
            m_columnsToFit.insert(m_columnCaptions.at(c));
        else if (const auto asked = m_widthsAsked.constFind(m_columnCaptions.at(c));
                 asked != m_widthsAsked.cend() && c < header->count())
            header->resizeSection(c, std::max(*asked, narrowestWidth()));
    }
    m_nameOwnWidth = 0;
    m_details->header()->resizeSection(0, nameColumnWidth());
    fitColumns();
}

void PTxShList::applyView()
{
    m_model->setThumbnails(m_viewStyle == Thumbnails);
    if (m_viewStyle == Details) {
        m_stack->setCurrentWidget(m_details);
        setFocusProxy(m_details);
        return;
    }
    m_icons->setUniformItemSizes(true); // keeps 100,000 icons cheap
    switch (m_viewStyle) {
    case LargeIcons:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(32, 32));
        m_icons->setGridSize(QSize(96, 72));
        m_icons->setWrapping(true);
        break;
    case SmallIcons:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize());
        m_icons->setWrapping(true);
        break;
    case Thumbnails:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(96, 96));
        m_icons->setGridSize(QSize(120, 124));
        m_icons->setWrapping(true);
        break;
    default: // List
        // Each column of names as wide as its longest name.
        m_icons->setUniformItemSizes(false);
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setGridSize(QSize());
        m_icons->setWrapping(true);
        break;
    }
    const bool hadFocus = m_details->hasFocus();
    m_stack->setCurrentWidget(m_icons);
    setFocusProxy(m_icons);
    if (hadFocus)
        m_icons->setFocus();
}

void PTxShList::setViewStyle(int style)
{
    if (style < LargeIcons || style > Thumbnails)
        return;
    m_viewStyle = style;
    applyView();
}

QWidget* PTxShList::ViewWidget() const
{
    return m_viewStyle == Details ? static_cast<QWidget*>(m_details)
                                  : static_cast<QWidget*>(m_icons);
}

bool PTxShList::HasViewFocus() const
{
    const QWidget* f = QApplication::focusWidget();
    return f && (f == m_details || f == m_icons || m_stack->isAncestorOf(f));
}

// ---------------------------------------------------------------- navigation

bool PTxShList::navigateFolder(int csidl, const QString& path, QString* error)
{
    PTxShListModel::Listing listing;
    std::unique_ptr<PTxShFolderRead> read;
    if (csidl == PTxShFolder::kCsidlDrives) {
        listing = PTxShListModel::readDrives();
    } else {
        read = PTxShFolderRead::open(path, csidl == PTxShFolder::kCsidlDesktop, error);
        if (!read)
            return false; // the old folder stays
        listing = firstEntries(*read, kFirstEntries);
    }
    const quint64 gen = ++m_generation;
    QPointer<PTxShList> self(this);
    m_readTimer->stop();
    m_watchTimer->stop();
    releaseLater(std::move(m_restore));
    m_revealPath.clear();
    m_model->clear();
    m_folder->assign(csidl, path);
    watchFolderSoon(read.get());
    emit OnFolderChanged();
    if (!self || gen != m_generation)
        return true; // a handler went on to another folder
    emit OnListingStarted();
    if (!self || gen != m_generation)
        return true;
    m_model->commit(std::move(listing));
    if (read && !read->atEnd()) {
        startReading(std::move(read));
        return true;
    }
    emit OnListingDone();
    return true;
}

void PTxShList::startReading(std::unique_ptr<PTxShFolderRead> read)
{
    m_model->continueListing(std::move(read));
    m_readTimer->start();
}

void PTxShList::watchFolderSoon(const PTxShFolderRead* read)
{
    // The kernel looks at every name of a folder it holds in memory when
    // the folder's watch starts, a tenth of a second for a million names:
    // a large folder's watch starts once its first rows are shown. What
    // came or went before that is read again once the read is over.
    constexpr int kLargeWatchDelayMs = 100;
    m_watchFolderPending = read && !read->atEnd() && m_autoRefresh;
    updateWatcher();
    if (!m_watchFolderPending)
        return;
    QTimer::singleShot(kLargeWatchDelayMs, this,
        [this, gen = m_generation, folder = read->folder(), stamp = read->stamp()] {
            if (gen != m_generation || !m_watchFolderPending)
                return;
            m_watchFolderPending = false;
            updateWatcher();
            if (PTxShFolderRead::changedSince(folder, stamp))
                scheduleWatchRefresh();
        });
}

bool PTxShList::Listing() const
{
    return m_model->growing() || m_restore;
}

void PTxShList::readMore()
{
    const QDeadlineTimer deadline(kReadSliceMs);
    if (m_model->growing()) {
        // A re-read's kept paths are read meanwhile: the rows they were
        // read off can then go.
        if (m_restore)
            m_restore->readKept(*m_model, QDeadlineTimer(kReadSliceMs / 2));
        if (!m_model->grow(deadline))
            listingComplete();
        return;
    }
    // All rows are in: a re-read's selection is set again, then what it
    // kept goes, and the paths are indexed for the look-ups to come (a
    // delete, the watcher), each a slice at a time.
    if (m_restore) {
        if (!m_restore->step(*m_model, deadline)) {
            std::unique_ptr<PTxShListSelectionRestore> done = std::move(m_restore);
            // What the user chose meanwhile stays; the kept items join it.
            applyRestored(*done, false);
            releaseLater(std::move(done));
        }
        return;
    }
    if (!m_releasing.empty()) {
        if (!m_releasing.front()->release(*m_model, deadline))
            m_releasing.erase(m_releasing.begin());
        return;
    }
    if (!m_model->indexPaths(deadline))
        m_readTimer->stop();
}

void PTxShList::releaseLater(std::unique_ptr<PTxShListSelectionRestore> restore)
{
    if (!restore)
        return;
    m_releasing.push_back(std::move(restore));
    m_readTimer->start();
}

void PTxShList::listingComplete()
{
    QPointer<PTxShList> self(this);
    const quint64 gen = m_generation;
    // A kept selection (m_restore) is set again by the slices to come.
    if (!m_revealPath.isEmpty())
        revealWhenListed(m_revealPath);
    emit OnListingDone();
    if (self && gen == m_generation)
        scheduleGrownFit();
}

void PTxShList::revealWhenListed(const QString& path)
{
    const int row = m_model->rowOfPath(path);
    if (row < 0) {
        // Not in yet: once the whole folder is.
        m_revealPath = m_model->growing() ? path : QString();
        return;
    }
    m_revealPath.clear();
    m_details->selectionModel()->setCurrentIndex(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    static_cast<QAbstractItemView*>(ViewWidget())->scrollTo(m_model->index(row, 0));
}

void PTxShList::updateWatcher()
{
    m_fileWatchTimer->stop();
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (m_autoRefresh && !m_watchFolderPending && !m_folder->PathName().isEmpty())
        m_watcher->addPath(m_folder->PathName());
}

void PTxShList::restoreSelection(std::unique_ptr<PTxShListSelectionRestore> restore)
{
    if (restore->keptCount() <= kFirstEntries) {
        restore->step(*m_model, QDeadlineTimer(QDeadlineTimer::Forever));
        applyRestored(*restore, true);
        return;
    }
    m_restore = std::move(restore);
    m_restore->rowsChanged();
    m_readTimer->start();
}

void PTxShList::applyRestored(const PTxShListSelectionRestore& restore, bool replace)
{
    // Set as runs: a range per row would make every paint of a cell ask
    // each of them.
    std::vector<bool> marks = restore.marks();
    marks.resize(size_t(m_model->visibleCount()), false);
    const int cur = restore.currentRow();
    QItemSelectionModel* selection = m_details->selectionModel();
    if (!replace) {
        // What the user chose meanwhile stays.
        const std::vector<bool> chosen = SelectionMarks();
        for (size_t row = 0; row < marks.size() && row < chosen.size(); ++row)
            marks[row] = marks[row] || chosen[row];
    }
    const QItemSelection sel = markedRuns(marks);
    {
        const QSignalBlocker block(selection);
        // All off, then the runs: merging ranges compares each with each.
        if (!sel.isEmpty()) {
            selection->clearSelection();
            selection->select(sel, QItemSelectionModel::Select);
        }
        if (cur >= 0 && cur < int(marks.size())
            && (replace || !selection->currentIndex().isValid()))
            selection->setCurrentIndex(m_model->index(cur, 0), QItemSelectionModel::NoUpdate);
    }
    m_details->viewport()->update();
    m_icons->viewport()->update();
}

void PTxShList::Refresh()
{
    const int csidl = m_folder->CSIDL();
    const QString path = m_folder->PathName();
    PTxShListModel::Listing listing;
    std::unique_ptr<PTxShFolderRead> read;
    QString error;
    if (csidl == PTxShFolder::kCsidlDrives) {
        listing = PTxShListModel::readDrives();
    } else {
        read = PTxShFolderRead::open(path, csidl == PTxShFolder::kCsidlDesktop, &error);
        if (!read) {
            // The folder went away: show the nearest folder that is still there.
            QString up = path;
            while (!up.isEmpty() && up != QLatin1String("/")) {
                up = QFileInfo(up).path();
                if (m_folder->setPathName(up))
                    return;
            }
            m_folder->setPathName(QString());
            return;
        }
    }
    // Keep what was checked; the selection is read off the rows it leaves.
    QSet<QString> checked;
    for (int r = 0; r < m_model->visibleCount(); ++r) {
        if (m_model->entryAt(r)->checked)
            checked.insert(m_model->entryAt(r)->path);
    }
    if (read) {
        read->keepChecked(std::move(checked));
        listing = firstEntries(*read, kFirstEntries);
    } else {
        for (ShellEntry& e : listing.entries)
            e.checked = checked.contains(e.path);
    }
    const quint64 gen = ++m_generation;
    QPointer<PTxShList> self(this);
    m_readTimer->stop();
    m_watchTimer->stop();
    watchFolderSoon(read.get());
    emit OnListingStarted();
    if (!self || gen != m_generation)
        return;
    // A re-read whose selection is still to be set again keeps that.
    std::unique_ptr<PTxShListSelectionRestore> restore = std::move(m_restore);
    if (restore) {
        m_model->commit(std::move(listing));
    } else {
        QItemSelectionModel* selection = m_details->selectionModel();
        std::vector<PTxShListSelectionRestore::RowRun> selected
            = PTxShListSelectionRestore::runsOf(selection->selection());
        const ShellEntry* current = m_model->entryAt(selection->currentIndex().row());
        const QString currentPath = current ? current->path : QString();
        PTxShListModel::Replaced replaced;
        m_model->commit(std::move(listing), &replaced);
        restore = std::make_unique<PTxShListSelectionRestore>(
            std::move(replaced), std::move(selected), currentPath);
    }
    if (read && !read->atEnd()) {
        m_restore = std::move(restore);
        m_restore->rowsChanged();
        startReading(std::move(read));
        return;
    }
    restoreSelection(std::move(restore));
    emit OnListingDone();
}

void PTxShList::scheduleWatchRefresh()
{
    m_watchTimer->start();
}

void PTxShList::refreshDiff()
{
    if (m_model->mode() != PTxShListModel::FolderMode || m_folder->PathName().isEmpty())
        return;
    // A delete or paste at work shows its own changes when it ends, and a
    // re-read that lets events run is not begun twice: the folder is read
    // again after that. A folder still coming in is compared once it is in.
    LongWork work(this, false);
    if (!work.started() || m_model->growing()) {
        m_watchTimer->start();
        return;
    }
    QString error;
    if (!QFileInfo(m_model->folderPath()).isDir()) {
        Refresh(); // goes to the nearest folder still there
        return;
    }
    PTxShListModel::Diff diff = m_model->diffFolder(&error);
    if (!error.isEmpty())
        return;
    QPointer<PTxShList> self(this);
    const quint64 gen = m_generation;
    if (!removeGoneItems(diff.removed))
        return;
    for (const ShellEntry& e : diff.changed) {
        m_model->updateEntry(e);
        if (!e.isDir)
            watchFile(e.path);
        emit OnItemChanged(PTxShListItem(this, e.id));
        if (!self || gen != m_generation)
            return;
    }
    for (ShellEntry& e : diff.added) {
        if (!e.isDir)
            watchFile(e.path);
        const quint64 id = m_model->addEntry(std::move(e));
        emit OnItemAdded(PTxShListItem(this, id));
        if (!self || gen != m_generation)
            return;
    }
    // What the listing shows has changed: its count and sizes are read again
    // (a long fill of folder sizes holds no other command back).
    work.release();
    if (!diff.removed.isEmpty() || !diff.changed.empty() || !diff.added.empty())
        emit OnListingDone();
}

bool PTxShList::removeGoneItems(const QList<quint64>& ids)
{
    if (ids.isEmpty())
        return true;
    QPointer<PTxShList> self(this);
    const quint64 gen = m_generation;
    // Each is reported while the list still counts it.
    OperationProgress pace;
    for (quint64 id : ids) {
        emit OnItemDeleted(PTxShListItem(this, id));
        pace.yield();
        if (!self || gen != m_generation)
            return false;
    }
    // A removal in one reset forgets the selection, the current item and the
    // place in the list: the items left keep them.
    QItemSelectionModel* selection = m_details->selectionModel();
    const QSet<quint64> gone(ids.cbegin(), ids.cend());
    QList<quint64> selected;
    for (const int row : selectedRowNumbers()) {
        const quint64 id = m_model->entryAt(row)->id;
        if (!gone.contains(id))
            selected << id;
    }
    const ShellEntry* current = m_model->entryAt(selection->currentIndex().row());
    const quint64 currentId = current && !gone.contains(current->id) ? current->id : 0;
    const int detailsTop = m_details->verticalScrollBar()->value();
    const int iconsTop = m_icons->verticalScrollBar()->value();
    if (!m_model->removeEntries(ids))
        return true;
    QItemSelection keep;
    for (quint64 id : std::as_const(selected)) {
        const int row = m_model->rowOf(id);
        keep.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    }
    {
        const QSignalBlocker block(selection);
        selection->select(keep, QItemSelectionModel::ClearAndSelect);
        if (currentId != 0)
            selection->setCurrentIndex(
                m_model->index(m_model->rowOf(currentId), 0), QItemSelectionModel::NoUpdate);
    }
    m_details->verticalScrollBar()->setValue(detailsTop);
    m_icons->verticalScrollBar()->setValue(iconsTop);
    return true;
}

void PTxShList::FollowChanges()
{
    m_watchTimer->stop();
    m_fileWatchTimer->stop();
    refreshDiff();
}

void PTxShList::watchFile(const QString& path)
{
    // The watcher takes Qt's form of a name: only names that form reaches.
    const QStringList watched = m_watcher->files();
    if (!m_autoRefresh || watched.size() >= kWatchedFiles || watched.contains(path)
        || QFile::encodeName(path) != EncodeFileName(path))
        return;
    m_watcher->addPath(path);
}

bool PTxShList::UpOneLevel(int levels)
{
    if (levels < 1)
        levels = 1;
    int csidl = m_folder->CSIDL();
    QString path = m_folder->PathName();
    const QString from = path;
    for (int i = 0; i < levels; ++i) {
        if (csidl == PTxShFolder::kCsidlDesktop) {
            if (i == 0) {
                m_folder->assign(csidl, path); // nothing above the desktop
                return false;
            }
            break;
        }
        if (csidl == PTxShFolder::kCsidlDrives) {
            csidl = PTxShFolder::kCsidlDesktop;
            path = PTxShFolder::DesktopPath();
        } else if (path == QLatin1String("/")) {
            csidl = PTxShFolder::kCsidlDrives;
            path.clear();
        } else {
            path = QFileInfo(path).path();
        }
    }
    // Folders above that cannot be read are passed over.
    for (;;) {
        QString error;
        if (navigateFolder(csidl, path, &error))
            break;
        if (csidl != PTxShFolder::kCsidlNone || path == QLatin1String("/")) {
            if (!navigateFolder(PTxShFolder::kCsidlDrives, QString(), &error))
                return false;
            break;
        }
        path = QFileInfo(path).path();
    }
    // Show where we came from.
    if (!from.isEmpty())
        revealWhenListed(from);
    return true;
}

// ---------------------------------------------------------------- items

PTxShListItem PTxShList::itemAt(int position) const
{
    const ShellEntry* e = m_model->entryAt(position);
    return e ? PTxShListItem(const_cast<PTxShList*>(this), e->id) : PTxShListItem();
}

int PTxShList::positionOf(quint64 id) const
{
    return m_model->rowOf(id);
}

PTxShListItem PTxShList::ItemByPath(const QString& path) const
{
    return itemAt(m_model->rowOfPath(path));
}

QList<quint64> PTxShList::idsInOrder(bool selectedOnly) const
{
    QList<quint64> ids;
    if (selectedOnly) {
        for (const int r : selectedRowNumbers())
            ids << m_model->entryAt(r)->id;
        return ids;
    }
    ids.reserve(m_model->visibleCount());
    for (int r = 0; r < m_model->visibleCount(); ++r)
        ids << m_model->entryAt(r)->id;
    return ids;
}

void PTxShList::SetItemsSelected(const QList<PTxShListItem>& items, bool on)
{
    QList<int> rows;
    for (const PTxShListItem& item : items) {
        const int row = item.list() == this ? m_model->rowOf(item.id()) : -1;
        if (row >= 0)
            rows << row;
    }
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // Runs of adjacent rows become one range each.
    QItemSelection selection;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows.at(j + 1) <= rows.at(j) + 1)
            ++j;
        selection.select(m_model->index(rows.at(i), 0), m_model->index(rows.at(j), 0));
        i = j + 1;
    }
    m_details->selectionModel()->select(selection,
        (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
            | QItemSelectionModel::Rows);
}

std::vector<bool> PTxShList::SelectionMarks() const
{
    // From the selection's ranges, in one pass: asking the selection model
    // row by row costs time that grows with the square of thousands of rows.
    const int count = m_model->visibleCount();
    std::vector<bool> marks(size_t(count), false);
    for (const QItemSelectionRange& range : m_details->selectionModel()->selection()) {
        for (int row = std::max(0, range.top()); row <= range.bottom() && row < count; ++row)
            marks[size_t(row)] = true;
    }
    return marks;
}

QItemSelection PTxShList::markedRuns(const std::vector<bool>& marks) const
{
    const int count = std::min(m_model->visibleCount(), int(marks.size()));
    const int last = m_model->columnCount() - 1;
    QItemSelection selection;
    for (int row = 0; row < count;) {
        if (!marks[size_t(row)]) {
            ++row;
            continue;
        }
        int end = row;
        while (end + 1 < count && marks[size_t(end + 1)])
            ++end;
        selection.append(QItemSelectionRange(m_model->index(row, 0), m_model->index(end, last)));
        row = end + 1;
    }
    return selection;
}

void PTxShList::SetSelectionMarks(const std::vector<bool>& marks)
{
    const QItemSelection selection = markedRuns(marks);
    QItemSelectionModel* model = m_details->selectionModel();
    // The selection model compares the old ranges with the new ones, each
    // with each and again with every piece the comparison splits off: more
    // than a few on both sides go in two changes, all off then the new.
    constexpr qsizetype kFewRanges = 64;
    const qsizetype before = model->selection().size();
    if (before > 0 && !selection.isEmpty() && before + selection.size() > kFewRanges) {
        model->clearSelection();
        model->select(selection, QItemSelectionModel::Select);
        return;
    }
    model->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool PTxShList::isItemSelected(quint64 id) const
{
    const int row = m_model->rowOf(id);
    return row >= 0 && m_details->selectionModel()->isSelected(m_model->index(row, 0));
}

void PTxShList::setItemSelected(quint64 id, bool on)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    m_details->selectionModel()->select(m_model->index(row, 0),
        (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
            | QItemSelectionModel::Rows);
}

PTxShListItem PTxShList::Selected() const
{
    const QItemSelectionModel* sm = m_details->selectionModel();
    const QModelIndex cur = sm->currentIndex();
    if (cur.isValid() && sm->isSelected(cur.siblingAtColumn(0)))
        return itemAt(cur.row());
    int best = -1;
    for (const QItemSelectionRange& range : sm->selection()) {
        if (best < 0 || range.top() < best)
            best = range.top();
    }
    return itemAt(best);
}

QList<int> PTxShList::selectedRowNumbers() const
{
    const std::vector<bool> marks = SelectionMarks();
    QList<int> rows;
    for (size_t row = 0; row < marks.size(); ++row) {
        if (marks[row])
            rows << int(row);
    }
    return rows;
}

PTxShListItem PTxShList::CurrentItem() const
{
    const QModelIndex cur = m_details->selectionModel()->currentIndex();
    return cur.isValid() ? itemAt(cur.row()) : PTxShListItem();
}

std::unique_ptr<PTxShItemSearch> PTxShList::StartSearch()
{
    return std::make_unique<PTxShItemSearch>(this);
}

QString PTxShList::GetItemText(int position, int column) const
{
    const ShellEntry* e = m_model->entryAt(position);
    if (!e || column < 0)
        return QString();
    if (column > 0 && m_viewStyle != Details)
        return QString(); // only the details view has cells beside the name
    if (column >= m_model->columnCount())
        return QString();
    return m_model->cellText(*e, column);
}

bool PTxShList::SetItemText(int position, int column, const QString& text)
{
    ShellEntry* e = m_model->entryAt(position);
    if (!e || column < 1 || column >= m_model->columnCount())
        return false;
    e->cellText.insert(column, text);
    const QModelIndex i = m_model->index(position, column);
    emit m_model->dataChanged(i, i);
    // The column fits its cells again (folder sizes written into it).
    scheduleGrownFit();
    return true;
}

void PTxShList::editItem(quint64 id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    auto* view = static_cast<QAbstractItemView*>(ViewWidget());
    const QModelIndex i = m_model->index(row, 0);
    view->scrollTo(i);
    m_details->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    view->edit(i);
}

// ---------------------------------------------------------------- long work

PTxShList::LongWork::LongWork(PTxShList* list, bool beepWhenBusy)
    : m_list(list)
    , m_started(!list->m_longWork)
{
    if (m_started)
        list->m_longWork = true;
    else if (beepWhenBusy)
        Prompts::instance().beep();
}

void PTxShList::LongWork::release()
{
    if (m_started && m_list)
        m_list->m_longWork = false;
    m_started = false;
}

// ---------------------------------------------------------------- sorting

void PTxShList::SortByColumn(int column, bool ascending)
{
    if (column < 0 || column >= m_model->columnCount())
        return;
    m_model->sortBy(column, ascending);
    m_details->header()->setSortIndicator(
        column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int PTxShList::SortColumn() const
{
    return m_model->sortColumn();
}

bool PTxShList::SortAscending() const
{
    return m_model->sortAscending();
}

// ---------------------------------------------------------------- settings

void PTxShList::setFileFilter(const QString& filter)
{
    const bool changed = filter != m_fileFilter;
    m_fileFilter = filter;
    m_model->setFilter(ShellFormat::SplitFilter(filter), ShowHiddenFiles(),
        m_hideFoldersWhenLinked && m_linkedTree);
    if (changed)
        emit FileFilterChanged();
}

void PTxShList::setOptions(Options options)
{
    m_options = options;
    m_details->viewport()->setAcceptDrops(options.testFlag(OleDrop));
    m_icons->viewport()->setAcceptDrops(options.testFlag(OleDrop));
    setFileFilter(m_fileFilter);
}

void PTxShList::setShowHiddenFiles(bool on)
{
    setOptions(on ? (m_options | ShowHidden) : (m_options & ~Options(ShowHidden)));
}

void PTxShList::setDefaultKeyHandling(bool on)
{
    m_options.setFlag(DefaultKeys, on);
}

void PTxShList::setHideFoldersWhenLinkedToTree(bool on)
{
    m_hideFoldersWhenLinked = on;
    setFileFilter(m_fileFilter);
}

void PTxShList::setLinkedTree(QObject* tree)
{
    m_linkedTree = tree;
    setFileFilter(m_fileFilter);
}

bool PTxShList::CheckBoxes() const
{
    return m_model->checkable();
}

void PTxShList::setCheckBoxes(bool on)
{
    m_model->setCheckable(on);
}

void PTxShList::setGridLines(bool on)
{
    m_gridLines = on;
    static_cast<GridDelegate*>(m_details->itemDelegate())->grid = on;
    m_details->viewport()->update();
}

bool PTxShList::ShowAttribCol() const
{
    return m_model->showAttributes();
}

void PTxShList::setShowAttribCol(bool on)
{
    m_model->setShowAttributes(on);
}

void PTxShList::setForeColor(const QColor& c)
{
    for (QAbstractItemView* v :
        { static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons) }) {
        QPalette p = v->palette();
        p.setColor(QPalette::Text, c);
        v->setPalette(p);
    }
}

void PTxShList::setBackColor(const QColor& c)
{
    for (QAbstractItemView* v :
        { static_cast<QAbstractItemView*>(m_details), static_cast<QAbstractItemView*>(m_icons) }) {
        QPalette p = v->palette();
        p.setColor(QPalette::Base, c);
        v->setPalette(p);
    }
}

void PTxShList::setAutoRefresh(bool on)
{
    m_autoRefresh = on;
    if (!on) {
        m_watchTimer->stop();
        m_fileWatchTimer->stop();
    }
    updateWatcher();
}

void PTxShList::setOleDropEnabled(bool on)
{
    setOptions(on ? (m_options | OleDrop) : (m_options & ~Options(OleDrop)));
}

void PTxShList::setInfoTips(bool on)
{
    m_infoTips = on;
}
