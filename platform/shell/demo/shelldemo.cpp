// shelldemo [folder]: the shell list, folder tree and folder combo linked as the
// main window links them, with a view-style box and an event log.
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Asked only once QApplication exists, since the platform theme supplies the name. hicolor is
    // the bare fallback theme, so it counts as having none.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Shell controls"));
    auto* layout = new QVBoxLayout(&window);
    auto* top = new QHBoxLayout;
    auto* combo = new PTxShCombo(&window);
    auto* style = new QComboBox(&window);
    style->addItems({ QStringLiteral("Large Icons"), QStringLiteral("Small Icons"),
        QStringLiteral("List"), QStringLiteral("Details"), QStringLiteral("Thumbnails") });
    // The box's index is handed unchanged to setViewStyle below, so the order of the names must
    // match the list's own style numbers. This runs before that connection is made and so changes
    // only the box.
    style->setCurrentIndex(PTxShList::Details);
    auto* filter = new QLineEdit(&window);
    filter->setPlaceholderText(QStringLiteral("Filter, e.g. *.txt;*.doc"));
    top->addWidget(combo, 2);
    top->addWidget(style);
    top->addWidget(filter, 1);
    layout->addLayout(top);

    auto* split = new QSplitter(&window);
    auto* tree = new PTxShTree(split);
    auto* list = new PTxShList(split);
    auto* log = new QListWidget(split);
    // The splitter numbers its children in the order they were made: 0 the tree, 1 the list, 2 the
    // log. Only the list has a stretch, so it takes the extra width.
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    // The links form a chain, combo to tree to list; the combo is not linked to the list directly.
    tree->setLinkedList(list);
    combo->setLinkedTree(tree);
    // Without a mouse-up handler the list shows its own background menu.
    auto note = [log](const QString& text) {
        log->addItem(text);
        log->scrollToBottom();
    };
    // The handlers are connected before the start folder is set below, so what the list emits
    // during that step is logged too. Each lambda copies note, which holds only the log's pointer.
    QObject::connect(list, &PTxShList::OnFolderChanged, list,
        [=] { note(QStringLiteral("folder changed: ") + list->Folder()->DisplayName()); });
    QObject::connect(
        list, &PTxShList::OnListingStarted, list, [=] { note(QStringLiteral("listing started")); });
    QObject::connect(list, &PTxShList::OnListingDone, list,
        [=] { note(QStringLiteral("listing done: %1 items").arg(list->Items().Count())); });
    QObject::connect(list, &PTxShList::OnItemAdded, list,
        [=](const PTxShListItem& i) { note(QStringLiteral("added: ") + i.DisplayName()); });
    QObject::connect(list, &PTxShList::OnItemDeleted, list,
        [=](const PTxShListItem& i) { note(QStringLiteral("deleted: ") + i.DisplayName()); });
    QObject::connect(list, &PTxShList::OnSelectionChanged, list, [=](const PTxShListItem& i) {
        note(QStringLiteral("%1: %2").arg(
            i.Selected() ? QStringLiteral("selected") : QStringLiteral("unselected"),
            i.DisplayName()));
    });
    QObject::connect(
        style, &QComboBox::currentIndexChanged, list, [=](int i) { list->setViewStyle(i); });
    // The filter is applied on Return, not at each key, so a half-typed pattern never reaches the
    // list.
    QObject::connect(
        filter, &QLineEdit::returnPressed, list, [=] { list->setFileFilter(filter->text()); });

    const QString start = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::homePath();
    // A start path that the folder refuses is replaced by the drives folder.
    if (!list->Folder()->setPathName(start))
        list->Folder()->setCSIDL(PTxShFolder::kCsidlDrives);
    // Wholly on the screen, whatever its size.
    QRect place(0, 0, 1100, 650);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // At most nine tenths of the free area: on 1000 x 600 the window becomes 900 x 540. The
        // size comes first because setSize keeps the top left corner, which would undo the
        // centring.
        place.setSize(place.size().boundedTo(area.size() * 9 / 10));
        place.moveCenter(area.center());
    }
    window.setGeometry(place);
    window.show();
    return app.exec();
}
