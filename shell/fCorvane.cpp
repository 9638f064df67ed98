// The main window: controls, load, layout, splitter, window menu and close.
// The panel set and the tab strips live in mPanelSet.cpp, the menus in
// fCorvaneMenus.cpp, the twips arithmetic in fCorvaneLayout.cpp.

#include "shell/fCorvane.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "commands/FontChoices.h"
#include "commands/fColours.h"
#include "commands/fFilter.h"
#include "commands/mMenuItem.h"
#include "commands/mOptions.h"
#include "panel/PanelSettingsKeys.h"
#include "panel/PanelTexts.h"
#include "panel/fPanel.h"
#include "platform/helpers/WorkingFolders.h"
#include "platform/icon/ProgramIcon.h"
#include "platform/prompts/Prompts.h"
#include "platform/registry/SettingsStore.h"
#include "platform/shell/DesktopIcon.h"
#include "platform/shell/PTxGroup.h"
#include "platform/shell/PTxShCombo.h"
#include "platform/shell/PTxShLink.h"
#include "platform/shell/PTxShList.h"
#include "platform/shell/PTxShTree.h"
#include "platform/shell/ScreenFont.h"
#include "platform/shell/SystemColours.h"
#include "shell/ImageList.h"
#include "shell/MainWindowSettingsKeys.h"
#include "shell/OptionItem.h"
#include "shell/PathBox.h"
#include "shell/TabStrip.h"
#include "shell/fCorvaneLayout.h"
#include "shell/mAPI.h"
#include "shell/mCorvane.h"

namespace {

// While this is empty, now() reads the system clock. A clock set here governs what is reckoned
// from now(), such as whether the update reminder is due; setting an empty function goes back to
// the system clock.
std::function<QDateTime()> gClock;

// A Boolean stored as text: "True"/"False" as the program writes them, or a
// number (non-zero is true); anything else gives the default.
bool textToBool(const QString& text, bool def)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // So "-1" counts as true and "0" as false, while text that is neither a word above nor a
    // number leaves the caller's default in place.
    const double v = StoredNumber(t, &ok);
    return ok ? v != 0 : def;
}

// Stored twips as the text of a single-precision number.
QString twipsText(int twips)
{
    // QString::number keeps six significant digits by default: 15000 gives "15000", but 1234567
    // would give "1.23457e+06". Whole numbers of up to six digits come out exact.
    return QString::number(double(float(twips)));
}

// A drawn picture where the icon theme has none, so nothing is blank.
QIcon drawnIcon(const QString& kind, int size)
{
    // All coordinates are fractions of the size, so one drawing serves each size: at 16 pixels the
    // folder's body starts at x = 1.28 and is 13.44 wide. A kind other than "folder" or "drive"
    // gets a sheet of paper.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    if (kind == QLatin1String("folder")) {
        p.setBrush(QColor(0xE8, 0xB8, 0x4A));
        p.setPen(QColor(0x9A, 0x70, 0x10));
        p.drawRect(QRectF(s * 0.08, s * 0.3, s * 0.84, s * 0.6));
        p.drawRect(QRectF(s * 0.08, s * 0.18, s * 0.38, s * 0.14));
    } else if (kind == QLatin1String("drive")) {
        p.setBrush(QColor(0xB0, 0xB0, 0xB8));
        p.setPen(QColor(0x50, 0x50, 0x58));
        p.drawRoundedRect(QRectF(s * 0.06, s * 0.3, s * 0.88, s * 0.44), 2, 2);
        p.setBrush(QColor(0x30, 0xC0, 0x30));
        p.drawEllipse(QRectF(s * 0.72, s * 0.46, s * 0.12, s * 0.12));
    } else {
        p.setBrush(Qt::white);
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.drawRect(QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.84));
        p.drawLine(QPointF(s * 0.3, s * 0.35), QPointF(s * 0.7, s * 0.35));
        p.drawLine(QPointF(s * 0.3, s * 0.55), QPointF(s * 0.7, s * 0.55));
    }
    return QIcon(pm);
}

// The size matters only for the drawn picture; an icon that was found is returned as it is.
QIcon themeIcon(const QString& name, const QString& fallbackKind, int size)
{
    // A shortcut may name its picture by file.
    const QIcon icon = DesktopIcon(name);
    return icon.isNull() ? drawnIcon(fallbackKind, size) : icon;
}

// Our stand-in for the system's small-icon indexes: one number per icon name.
QStringList& systemIconNames()
{
    // Names are only ever appended, so a number once handed out keeps its meaning until the
    // program ends, for a later main window too.
    static QStringList names;
    return names;
}
int systemIconIndex(const QString& iconName)
{
    // The number is the list position plus one: the first name asked for gets 1, and asking again
    // gives 1 again. That leaves 0 free to mean "no icon yet", which GetPathIcon relies on.
    QStringList& names = systemIconNames();
    qsizetype i = names.indexOf(iconName);
    if (i < 0) {
        names.append(iconName);
        i = names.size() - 1;
    }
    return int(i) + 1;
}
QString iconNameOf(int index)
{
    // The reverse of systemIconIndex; 0 or a number not handed out gives an empty name.
    const QStringList& names = systemIconNames();
    return index >= 1 && index <= names.size() ? names.at(index - 1) : QString();
}
QString iconNameForPath(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return {};
    if (fi.isDir()) {
        // A directory counts as a drive only when it is the root of the volume it lies on. With a
        // volume mounted at /home, /home is a drive and /home/music a folder. cleanPath removes
        // differences such as a trailing slash before the two are compared.
        const QStorageInfo volume(path);
        if (volume.isValid()
            && QDir::cleanPath(volume.rootPath()) == QDir::cleanPath(fi.absoluteFilePath()))
            return QStringLiteral("drive-harddisk");
        return QStringLiteral("folder");
    }
    // A shortcut shows the picture it names.
    if (fi.suffix() == QLatin1String("desktop")) {
        // A shortcut whose named icon cannot be found falls through to the icon of its file type.
        PTxShLink link;
        if (link.Open(path) && link.IsShortcut() && !DesktopIcon(link.IconName()).isNull())
            return link.IconName();
    }
    return QMimeDatabase().mimeTypeForFile(fi).iconName();
}
QString fallbackKindFor(const QString& iconName)
{
    // Reduces a theme name to a kind drawnIcon can draw: "drive-harddisk" becomes "drive", and a
    // name with neither prefix becomes "file".
    if (iconName.startsWith(QLatin1String("folder")))
        return QStringLiteral("folder");
    if (iconName.startsWith(QLatin1String("drive")))
        return QStringLiteral("drive");
    return QStringLiteral("file");
}

} // namespace

void fCorvane::setClock(std::function<QDateTime()> clock)
{
    gClock = std::move(clock);
}

QDateTime fCorvane::now()
{
    return gClock ? gClock() : QDateTime::currentDateTime();
}

// --------------------------------------------------------------- creation

fCorvane::fCorvane(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fCorvane"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Corvane"));
    // The hicolor theme is only the common fallback and lacks most standard icons, so a theme that
    // has them is named in its place.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Needed before the next statement, which converts twips to pixels. A twip is 1/1440 inch, so
    // at 96 dots per inch a pixel is 15 twips.
    m_tpp = TwipsPerPixel(logicalDpiX());
    // Off screen until the first layout restores the saved place.
    setGeometry(TwipsToPixels(kHiddenLeft, m_tpp), 0, 800, 600);
    // Menus and controls must both stand before MainForm_Load, which sets check marks and menu
    // tags and fills the strips, tree and combo.
    buildMenus();
    buildControls();
    if (!gMainForm)
        gMainForm = this;
    m_focusConnection
        = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
              if (m_closing || !now)
                  return;
              // Climbs from the newly focused widget to the panel around it. Focus in the tree, a
              // toolbar or the side bar meets no panel on the way up, so the active panel stays
              // the one commands apply to.
              for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
                  if (auto* panel = qobject_cast<fPanel*>(w)) {
                      if (panel != m_activePanel)
                          activatePanel(panel);
                      return;
                  }
              }
          });
    MainForm_Load();
}

fCorvane::~fCorvane()
{
    // The children go after this body; no focus change may reach us then.
    disconnect(m_focusConnection);
    // The strips are children and outlive this body, while the image lists they point to are
    // deleted below; the pointers are cleared first so that no strip is left with a dangling one.
    for (TabStrip* strip : ts) {
        if (strip)
            strip->SetImageList(nullptr);
    }
    // After a normal close MainForm_Unload has already emptied the slots, and by now they may hold
    // the panels of a newer window.
    if (!m_closing) {
        // Destroyed without a close (program end): still leave the slots empty.
        for (int n = 1; n <= kPanelSlots; ++n)
            gPanels[n] = nullptr;
        gPanelCount = 0;
    }
    // The lists were made without a parent, so nothing else deletes them.
    for (ImageList* list : imlImageList)
        delete list;
    // Another main window may have taken this place since; only our own entry is cleared.
    if (gMainForm == this)
        gMainForm = nullptr;
}

fPanel* fCorvane::ActivePanel() const
{
    return m_activePanel;
}

void fCorvane::buildControls()
{
    // The index is the listNumber that GetImageIndexFromKey and GetPathIcon take: 0 for 16-pixel
    // pictures, 1 for 24-pixel ones. Tabs use list 0.
    imlImageList[0] = new ImageList(16);
    imlImageList[1] = new ImageList(24);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("form"));
    setCentralWidget(m_form);
    // The central widget can change size without a resize of the window itself; eventFilter then
    // lays out again.
    m_form->installEventFilter(this);

    for (int i = 0; i < 2; ++i) {
        tbToolbar[i] = new QToolBar(m_form);
        tbToolbar[i]->setObjectName(QStringLiteral("tbToolbar%1").arg(i));
        tbToolbar[i]->setMovable(false);
        tbToolbar[i]->setFloatable(false);
        tbToolbar[i]->setIconSize(QSize(i == 0 ? 24 : 16, i == 0 ? 24 : 16));
    }
    cboPath = new QComboBox(tbToolbar[1]);
    cboPath->setObjectName(QStringLiteral("cboPath"));
    cboPath->setEditable(true);
    cboPath->setMaxCount(20);
    // Text typed by the user does not enter the list by itself; code has to add it.
    cboPath->setInsertPolicy(QComboBox::NoInsert);

    // Side bar.
    auto* sideBar = new PTxGroup(m_form);
    sideBar->setObjectName(QStringLiteral("fraPanel0"));
    fraPanel[0] = sideBar;
    txtFilter = new QLineEdit(sideBar);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    MoveTwips(txtFilter, 0, 0, 1530, 300);
    // Ten rows of 225 twips from 330: the last starts at 330 + 9 * 225 = 2355 and ends at 2580,
    // just above the command labels at 2640.
    for (int i = 0; i < 10; ++i) {
        lblInfo[i] = new QLabel(sideBar);
        lblInfo[i]->setObjectName(QStringLiteral("lblInfo%1").arg(i));
        MoveTwips(lblInfo[i], 0, 330 + i * 225, 1530, 225);
    }
    // Rows of 255 twips: labels 1 to 4 start at 2895 to 3660. Label 0 is afterwards moved from the
    // first row to 2640 + 5 * 255 = 3915, right below label 4. layoutSideBar measures from label
    // 0, so it must stay the lowest.
    for (int i = 0; i < 5; ++i) {
        lblCmd[i] = new QLabel(sideBar);
        lblCmd[i]->setObjectName(QStringLiteral("lblCmd%1").arg(i));
        MoveTwips(lblCmd[i], 0, 2640 + i * 255, 1530, 255);
    }
    // lblCmd(0) stands lowest of the command labels: the drop label begins below it.
    MoveTwips(lblCmd[0], 0, 2640 + 5 * 255, 1530, 255);
    lblDrop = new QLabel(sideBar);
    lblDrop->setObjectName(QStringLiteral("lblDrop"));
    lblDrop->setAlignment(Qt::AlignCenter);
    lblDrop->setAcceptDrops(true);
    // Only the sizes count here, since layoutSideBar sets the positions: entry 0 is a bar as wide
    // as the other labels, the remaining forty are squares. They stay hidden until other code
    // shows them.
    for (int i = 0; i <= 40; ++i) {
        QHI[i] = new QLabel(sideBar);
        QHI[i]->setObjectName(QStringLiteral("QHI%1").arg(i));
        if (i == 0)
            MoveTwips(QHI[i], 0, 0, 1530, 285);
        else
            MoveTwips(QHI[i], 0, 0, 480, 480);
        QHI[i]->setVisible(false);
    }

    // Tab bar.
    auto* tabBar = new PTxGroup(m_form);
    tabBar->setObjectName(QStringLiteral("fraPanel1"));
    fraPanel[1] = tabBar;
    PTxShCombo1 = new PTxShCombo(tabBar);
    PTxShCombo1->setObjectName(QStringLiteral("PTxShCombo1"));
    for (int i = 0; i < 2; ++i) {
        ts[i] = new TabStrip(tabBar);
        ts[i]->setObjectName(QStringLiteral("ts%1").arg(i));
        ts[i]->SetImageList(imlImageList[0]);
        lblts[i] = new QLabel(tabBar);
        lblts[i]->setObjectName(QStringLiteral("lblts%1").arg(i));
        lblts[i]->setAutoFillBackground(true);
        QPalette pal = lblts[i]->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
        lblts[i]->setPalette(pal);
        // Clicked and GotFocus both end in ts_Click, so reaching a strip by keyboard also brings
        // up its panel. A press that moves the focus to the strip runs ts_Click twice, which
        // therefore has to bear repeated calls.
        connect(ts[i], &TabStrip::Clicked, this, [this, i] { ts_Click(i); });
        connect(ts[i], &TabStrip::GotFocus, this, [this, i] { ts_Click(i); });
        connect(ts[i], &TabStrip::MouseDown, this,
            [this, i](Qt::MouseButton b) { ts_MouseDown(i, b); });
        connect(ts[i], &TabStrip::MouseUp, this,
            [this, i](Qt::MouseButton b, int hit) { ts_MouseUp(i, b, hit); });
        connect(ts[i], &TabStrip::OLEDragOver, this,
            [this, i](int state, const QMimeData* data, int hit) {
                ts_OLEDragOver(i, state, data, hit);
            });
    }
    lblts[1]->setVisible(false);

    // Tree pane and its splitter.
    auto* treePane = new PTxGroup(m_form);
    treePane->setObjectName(QStringLiteral("fraPanel2"));
    fraPanel[2] = treePane;
    PTxShTree1 = new PTxShTree(treePane);
    PTxShTree1->setObjectName(QStringLiteral("PTxShTree1"));
    auto* splitter = new PTxGroup(m_form);
    splitter->setObjectName(QStringLiteral("picSplMDI"));
    splitter->setCursor(Qt::SplitHCursor);
    picSplMDI = splitter;
    connect(splitter, &PTxGroup::DblClick, this, [this] { picSplMDI_DblClick(); });
    connect(splitter, &PTxGroup::MouseMove, this,
        [this](int button, int, float x, float) { picSplMDI_MouseMove(button, x); });
    connect(splitter, &PTxGroup::MouseUp, this,
        [this](int, int, float, float) { picSplMDI_MouseUp(); });

    m_client = new QWidget(m_form);
    m_client->setObjectName(QStringLiteral("MDIClient"));
    m_client->setAutoFillBackground(true);
    QPalette pal = m_client->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    m_client->setPalette(pal);

    // These hold only until loadTreePane and loadSideBarVisibility put the stored values in their
    // place.
    m_treeWidth = 3000;
    m_sideBarVisible = false;
    fraPanel[0]->setVisible(false);
}

// ------------------------------------------------------------ twips helpers

int fCorvane::ClientWidth() const
{
    return WidthTwips(m_client);
}
int fCorvane::ClientHeight() const
{
    return HeightTwips(m_client);
}
QMargins fCorvane::FrameMargins() const
{
    // Known once the window manager has framed the window; until then what
    // the style says a title bar and a border take.
    if (const QWindow* w = windowHandle()) {
        // Null margins mean that the window has not been framed yet, or has no frame; the style's
        // estimate is used then.
        const QMargins m = w->frameMargins();
        if (!m.isNull())
            return m;
    }
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The order is left, top, right, bottom: the title bar adds to the top only.
    return QMargins(border, title + border, border, border);
}

QList<QRect> fCorvane::screenAreas() const
{
    QList<QRect> areas;
    // The window's own screen comes first and is skipped in the loop, so that it does not appear
    // twice.
    QScreen* own = screen();
    if (own)
        areas.append(own->availableGeometry());
    for (QScreen* s : QGuiApplication::screens()) {
        if (s != own)
            areas.append(s->availableGeometry());
    }
    return areas;
}

int fCorvane::heldTreeWidth(int width) const
{
    // Caps a width at the widest screen, so that a stored value from a larger screen cannot push
    // the splitter out of reach. At 15 twips to the pixel a 1920-pixel screen allows 28800. There
    // is no lower limit, and without a screen the width passes unchanged.
    int widest = 0;
    for (const QRect& area : screenAreas())
        widest = qMax(widest, area.width());
    if (widest <= 0)
        return width;
    return qMin(width, PixelsToTwips(widest, TwipsPerPixel(logicalDpiX())));
}

int fCorvane::TreePaneWidth() const
{
    return m_treeWidth;
}
void fCorvane::SetTreePaneWidth(int twips)
{
    // A negative width becomes 0, which placeDockedRegions shows as a hidden pane.
    m_treeWidth = twips > 0 ? twips : 0;
    placeDockedRegions();
}
bool fCorvane::SideBarVisible() const
{
    return m_sideBarVisible;
}

// ------------------------------------------------------------------- load

void fCorvane::MainForm_Load()
{
    // The earlier value is put back at the end rather than false, so that a load inside a longer
    // loading phase does not end that phase.
    const bool wasLoading = gLoadingMain;
    gLoadingMain = true;
    // No layout until the panels stand.
    bLayoutLock = true;
    loadTreePane();
    appendShortcutTexts();
    setWindowIcon(ProgramIcon()); // the tray's icon
    createTimers();
    LoadImageLists();
    // The order of these steps matters. Fonts and colours come before the strips, path box, tree
    // and combo that use them; the image lists before the menu captions that take icons from them;
    // the window state before loadOptionMenus, which sets the Window menu's marks from it; and the
    // options before createSavedPanels, which reads the Set Panels folders.
    loadFontsAndColours();
    setUpTabStrips();
    loadUpdateReminder();
    loadRecentFolders();
    loadDesktopOptions();
    loadWindowState();
    loadEditor();
    loadOptionMenus();
    decodeMenuCaptions();
    loadViewerOptions();
    loadSideBarVisibility();
    BuildToolbars();
    SetUpSideBar();
    applyPathBoxFont();
    setUpFolderTree();
    setUpShellCombo();
    placeDockedRegions();
    selectShownTabs(createSavedPanels());
    // MainForm_Resize returns at once while the lock is set or m_loaded is false, so the first
    // full layout can only happen after these two lines.
    bLayoutLock = false;
    m_loaded = true;
    gLoadingMain = wasLoading;
}

void fCorvane::loadTreePane()
{
    mnuConfigureTree->setChecked(
        textToBool(ReadSettingText(kTreeDisabledValueName, QStringLiteral("False")), false));
    if (mnuConfigureTree->isChecked()) {
        // A disabled tree is both hidden and given width 0, so that the docking leaves no room for
        // it.
        PTxShTree1->setVisible(false);
        m_treeWidth = 0;
    } else {
        // Text that is no number gives 3000. Zero or a negative number gives 0, a closed pane.
        // Anything else is rounded and capped to the widest screen.
        bool ok = false;
        const double w
            = StoredNumber(ReadSettingText(kTreeWidthValueName, QStringLiteral("3000")), &ok);
        m_treeWidth = heldTreeWidth(ok ? (w > 0 ? RoundHalfEven(w) : 0) : 3000);
    }
}

// Decoded with the captions by decodeMenuCaptions.
void fCorvane::appendShortcutTexts()
{
    mnuFileProperties->setText(mnuFileProperties->text() + QStringLiteral("\tAlt-Enter"));
    mnuEditCut->setText(mnuEditCut->text() + QStringLiteral("\tCtrl-X"));
    mnuEditCopy->setText(mnuEditCopy->text() + QStringLiteral("\tCtrl-C"));
    mnuEditPaste->setText(mnuEditPaste->text() + QStringLiteral("\tCtrl-V"));
}

// The code that uses each timer arms it.
void fCorvane::createTimers()
{
    tmrInfo = new CIntervalTimer(this);
    tmrEvents = new CIntervalTimer(this);
    tmrMS = new CIntervalTimer(this);
    // Only this timer is given its handler here; the other two are merely created.
    connect(tmrEvents, &CIntervalTimer::Timer, this, [this] { tmrEvents_Timer(); });
}

void fCorvane::loadFontsAndColours()
{
    // The values go into globals because several later load steps read them, as do the Fonts and
    // Colours settings elsewhere; none of those steps reads the stored settings again.
    const FontChoice viewer = ReadFontChoice(FontKind::Viewer);
    g_ConfigureFontsViewer_Name = viewer.name;
    g_ConfigureFontsViewer_Bold = viewer.bold;
    g_ConfigureFontsViewer_Size = viewer.size;
    const FontChoice file = ReadFontChoice(FontKind::File);
    g_ConfigureFontsFile_Name = file.name;
    g_ConfigureFontsFile_Size = file.size;
    g_ConfigureFontsFile_Bold = file.bold;
    const FontChoice tab = ReadFontChoice(FontKind::Tab);
    g_ConfigureFontsTab_Name = tab.name;
    g_ConfigureFontsTab_Size = tab.size;
    g_ConfigureFontsTab_Bold = tab.bold;
    gListForeColor = ReadColourSetting(ColourSetting::ListFore);
    gListBackColor = ReadColourSetting(ColourSetting::ListBack);
    gTreeForeColor = ReadColourSetting(ColourSetting::TreeFore);
    gTreeBackColor = ReadColourSetting(ColourSetting::TreeBack);
    gViewerForeColor = ReadColourSetting(ColourSetting::ViewerFore);
    gViewerAltForeColor = ReadColourSetting(ColourSetting::ViewerAltFore);
    gViewerBackColor = ReadColourSetting(ColourSetting::ViewerBack);
}

void fCorvane::setUpTabStrips()
{
    for (TabStrip* strip : ts) {
        strip->Clear();
        strip->setFont(ScreenFont(
            g_ConfigureFontsTab_Name, g_ConfigureFontsTab_Size, g_ConfigureFontsTab_Bold));
        strip->SetImageList(imlImageList[0]);
    }
}

// A missing date makes the reminder checked and due at once.
void fCorvane::loadUpdateReminder()
{
    // The default is the present moment, which is what makes a missing date due. Text that cannot
    // be read as a date leaves the item unchecked and nothing due.
    const QString text = ReadSettingText(mnuAutoUpdate->objectName(), now().toString(Qt::ISODate));
    const QDateTime when = ParseStoredDate(text);
    mnuAutoUpdate->setChecked(when.isValid());
    // Whole days are compared, not times: a reminder for 18:00 today is due from midnight. daysTo
    // is 0 for today and negative for a past day.
    if (when.isValid() && now().date().daysTo(when.date()) <= 0)
        gUpdateAuto = true;
}

void fCorvane::loadRecentFolders()
{
    // Both menus show the same nine folders. The close saves them from mnuFileMRU alone, so code
    // that changes one menu has to change the other too.
    for (int i = 1; i <= 9; ++i) {
        const QString folder = ReadSettingText(RecentFolderValueName(i), QString());
        const QString caption = folder.isEmpty() ? QString() : FolderCaption(folder);
        // An empty entry stays hidden until a folder fills it.
        SetPathItem(mnuFileMRU[i], folder, caption);
        SetPathItem(mnuPRMMRU[i], folder, caption);
    }
}

// The options kept outside the program's settings: the desktop's attribute
// column and the start with the system.
void fCorvane::loadDesktopOptions()
{
    mnuViewShowAttribColumn->setChecked(
        RegReadValue(HKEY_CURRENT_USER, kExplorerAdvancedKey, kShowAttribColValueName, 0, true)
            .toInt()
        != 0);
    mnuConfigureStartupwithWindows->setChecked(
        StartupWithSystemOn(QCoreApplication::applicationFilePath()));
}

void fCorvane::loadWindowState()
{
    // 2 is what the close writes for a maximised window; one closed while minimised wrote 1 and
    // opens in its normal state. An arrange value of 1 stacks the two sides and 2 puts them next
    // to each other. A panel state other than 0 lets one panel fill the whole area.
    bStartMaximized = ReadSettingNumber(kWindowStateValueName, 0) == 2;
    gArrangeMode = int(ReadSettingNumber(kArrangeValueName, 2));
    gPanelState = int(ReadSettingNumber(kPanelStateValueName, 0));
}

void fCorvane::loadEditor()
{
    SetMenuTag(
        mnuEditEditFile, ReadSettingText(mnuEditEditFile->objectName(), DefaultEditorPath()));
}

// Every caption set so far loses its marks and gets its icon from the
// 16-pixel list; captions set later keep theirs.
void fCorvane::decodeMenuCaptions()
{
    // The menu bar's actions do not include the two pop-up menus, so those are handled separately
    // below.
    for (QAction* top : menuBar()->actions())
        ApplyMenuIcons(top->menu());
    ApplyMenuIcons(mnuTabStripRightMouse);
    ApplyMenuIcons(mnuPRM);
}

void fCorvane::loadViewerOptions()
{
    loadOptionItems(true);
}

// The menu's check mark is left as it is.
void fCorvane::loadSideBarVisibility()
{
    m_sideBarVisible = ReadSettingNumber(mnuViewSidePanel->objectName(), 0) != 0;
    fraPanel[0]->setVisible(m_sideBarVisible);
}

// By the rule the Fonts command applies, so that a restart shows the size
// the choice showed.
void fCorvane::applyPathBoxFont()
{
    cboPath->setFont(FontForControl(cboPath->font(),
        { g_ConfigureFontsFile_Name, g_ConfigureFontsFile_Size, g_ConfigureFontsFile_Bold }, 15));
}

void fCorvane::setUpFolderTree()
{
    // With the tree disabled it stays hidden, so its colours and font are not set.
    if (mnuConfigureTree->isChecked())
        return;
    PTxShTree1->setForeColor(OleColorToQColor(gTreeForeColor, QApplication::palette()));
    PTxShTree1->setBackColor(OleColorToQColor(gTreeBackColor, QApplication::palette()));
    PTxShTree1->setFont(ScreenFont(
        g_ConfigureFontsFile_Name, g_ConfigureFontsFile_Size, g_ConfigureFontsFile_Bold));
    PTxShTree1->setShowRootLines(false);
    PTxShTree1->setAutoExpand(true);
    PTxShTree1->setHotTracking(true);
    PTxShTree1->Refresh();
}

// The combo takes the tree's colours and the file font even without the tree.
void fCorvane::setUpShellCombo()
{
    PTxShCombo1->setForeColor(OleColorToQColor(gTreeForeColor, QApplication::palette()));
    PTxShCombo1->setBackColor(OleColorToQColor(gTreeBackColor, QApplication::palette()));
    PTxShCombo1->setFont(ScreenFont(
        g_ConfigureFontsFile_Name, g_ConfigureFontsFile_Size, g_ConfigureFontsFile_Bold));
    // Without the tree the combo stays unlinked and works alone.
    if (!mnuConfigureTree->isChecked())
        PTxShCombo1->setLinkedTree(PTxShTree1);
}

// The panels the last close left open, each on its side with its tabs in
// their saved order; gives the key of the tab that was shown on each side.
std::array<QString, 2> fCorvane::createSavedPanels()
{
    // At least two panels are asked for, so a stored 0 or 1 gives 2. The number is bounded as a
    // 64-bit value before the cast, so a huge stored number cannot wrap around.
    const int total
        = int(qBound<qint64>(2, ReadSettingNumber(kPanelCountValueName, 2), qint64(kPanelSlots)));
    const bool rememberFtp = mnuConfigureRememberFtp->isChecked();
    // Without remembered folders, the tabs start in the folders Set Panels chose.
    if (!mnuConfigureRememberFolders->isChecked()) {
        for (int n = 1; n <= total; ++n)
            WriteSettingText(RememberedFolderValueName(n), MenuTag(mnuConfigureSetFoldersi[n]));
    }
    // Each side's tabs as they were: (saved position, key); the first one
    // made on a side is the one that was shown there.
    std::array<QList<std::pair<int, QString>>, 2> tabOrder;
    for (int n = 1; n <= total; ++n) {
        bool isFtp = false;
        if (rememberFtp)
            isFtp = textToBool(
                ReadSettingText(PanelKindValueName(n), QStringLiteral("False")), false);
        // CreatePanel gives no result back. A risen count shows that it made a panel, whose slot
        // is then in gNewPanelSlot; if the count did not rise, this number is passed over.
        const int before = gPanelCount;
        CreatePanel(isFtp, total);
        fPanel* made = gPanelCount > before ? gPanels[gNewPanelSlot].data() : nullptr;
        if (!made)
            continue;
        // Saved positions start at 1. A missing or unusable one becomes kPanelSlots + n, which
        // sorts after the saved positions and keeps such tabs in the order they were made.
        bool ok = false;
        const int place = ReadSettingText(PanelTabValueName(n), QString()).toInt(&ok);
        tabOrder[size_t(made->FMts() & 1)].append({ ok && place > 0 ? place : kPanelSlots + n,
            QString::number(gNewPanelSlot) + QLatin1Char('t') });
    }
    std::array<QString, 2> shown;
    for (int side = 0; side < 2; ++side) {
        QList<std::pair<int, QString>>& order = tabOrder[size_t(side)];
        if (order.isEmpty())
            continue;
        // Must be read before the sort. Example: the left side had A, B, C with C shown. The close
        // saved C as number 1 with position 3, A as 3 with position 1 and B as 4 with position 2.
        // C is therefore made first and noted here, and the sort then gives A, B, C again.
        shown[size_t(side)] = order.first().second;
        if (!mnuConfigureRememberFolders->isChecked())
            continue;
        std::stable_sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        // Places are settled from left to right. Each move shifts the tabs after it, so the
        // position is looked up by key each time rather than remembered.
        for (int i = 0; i < order.size(); ++i)
            ts[side]->Move(ts[side]->PositionOfKey(order.at(i).second), i + 1);
    }
    return shown;
}

// The right side first, so that the left one ends active.
void fCorvane::selectShownTabs(const std::array<QString, 2>& shown)
{
    for (int side : { 1, 0 }) {
        if (ts[side]->Count() > 0) {
            const int pos = ts[side]->PositionOfKey(shown[size_t(side)]);
            // Select blocks the strip's signals, so ts_Click has to be called by hand to bring the
            // panel up. A key that is not found gives position 0, and the first tab is taken.
            ts[side]->Select(pos > 0 ? pos : 1);
            ts_Click(side);
        }
    }
}

// The rows stored under their names take the stored value, the others
// their default (a row kept elsewhere has a load step of its own); a value
// the item cannot hold gives the default too.
void fCorvane::loadOptionItems(bool viewerMenu)
{
    // Called twice during the load, once for the viewer menu's rows and once for the others. Row i
    // belongs to m_optionItems[i], so the table and the made items must keep the same order.
    const std::span<const OptionItem> rows = OptionItems();
    for (size_t i = 0; i < rows.size(); ++i) {
        const OptionItem& row = rows[i];
        if ((row.menu == &fCorvane::mnuViewer) != viewerMenu || row.store == OptionItem::Store::Own)
            continue;
        const bool stored = row.store == OptionItem::Store::Name;
        const MadeOption& made = m_optionItems[i];
        const QString name = QString::fromLatin1(row.name);
        int value = row.defaultValue;
        switch (row.hold) {
        case OptionItem::Hold::Check:
            if (stored)
                value = ReadCheckOption(name, row.defaultValue != 0) ? 1 : 0;
            made.item->setChecked(value != 0);
            break;
        // Children before firstChild are not choices. With firstChild 1 and five children, indexes
        // 1 to 4 are valid, and a stored 7 leaves the default. The comparison is made in 64 bits,
        // before the cast. The chosen index is kept in the parent's tag and shown by a single
        // check mark.
        case OptionItem::Hold::Choice: {
            const int last = int(made.children.size()) - 1;
            const qint64 index = stored ? ReadSettingNumber(name, row.defaultValue) : value;
            if (index >= row.firstChild && index <= last)
                value = int(index);
            SetMenuTag(made.item, QString::number(value));
            for (int c = row.firstChild; c <= last; ++c)
                made.children[size_t(c)]->setChecked(c == value);
            break;
        }
        case OptionItem::Hold::Text: {
            const QString fallback = QString::fromUtf8(row.defaultText);
            const QString text = stored ? ReadSettingText(name, fallback) : fallback;
            // A row without a validText function accepts any text.
            SetMenuTag(made.item, !row.validText || row.validText(text) ? text : fallback);
            break;
        }
        }
        // Runs once the item holds its value. For a text row the number passed is still
        // defaultValue, so such a function has to take the text from the item's tag.
        if (row.loaded)
            row.loaded(*this, value);
    }
}

void fCorvane::loadOptionMenus()
{
    loadOptionItems(false);
    // Set Panels: the folder chosen for a tab, else the one remembered for it.
    for (int i = 1; i <= 9; ++i)
        SetMenuTag(mnuConfigureSetFoldersi[i],
            ReadSettingText(mnuConfigureSetFoldersi[i]->objectName() + QString::number(i),
                ReadSettingText(RememberedFolderValueName(i), QStringLiteral("Desktop"))));
    // Uses gArrangeMode and gPanelState, which loadWindowState has set by now.
    syncWindowMenuChecks();
}

void fCorvane::applyTabBarPlacement()
{
    const int placement = mnuConfigureTabBarBottom->isChecked() ? 1 : 0;
    for (TabStrip* strip : ts)
        strip->SetPlacement(placement);
    placeDockedRegions();
}

// ----------------------------------------------------------------- layout

void fCorvane::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Done here as well because MainForm_Resize may return early, while loading for instance, and
    // the docked regions should follow the window even then.
    placeDockedRegions();
    MainForm_Resize();
}

void fCorvane::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event comes both when the window becomes active and when it stops being so; only the
    // first counts.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        MainForm_Activate();
    if (event->type() == QEvent::WindowStateChange) {
        MainForm_Resize();
        // The restored geometry arrives after the state (and a restore to the
        // same size brings no resize event): lay out again once it is in place.
        QTimer::singleShot(0, this, [this] { MainForm_Resize(); });
    }
}

void fCorvane::placeDockedRegions()
{
    // Null until buildControls has made the form.
    if (!m_form)
        return;
    // The central widget follows the window only when the layout has run.
    if (layout() && !m_docking) {
        // Activating the layout can resize m_form, which comes back through eventFilter; the flag
        // stops that from starting a second pass inside this one.
        m_docking = true;
        layout()->activate();
        m_docking = false;
    }
    const double tpp = TwipsPerPixel(logicalDpiX());
    DockInput in;
    in.innerWidth = PixelsToTwips(m_form->width(), tpp);
    in.innerHeight = PixelsToTwips(m_form->height(), tpp);
    // Lower limits in pixels: the first toolbar is never lower than 30, and the second always has
    // room for the path box plus 4, even when its buttons are smaller.
    in.toolbar0Height = PixelsToTwips(qMax(tbToolbar[0]->sizeHint().height(), 30), tpp);
    in.toolbar1Height = PixelsToTwips(
        qMax(tbToolbar[1]->sizeHint().height(), cboPath->sizeHint().height() + 4), tpp);
    in.tabBarHeight = 435;
    in.tabBarBottom = mnuConfigureTabBarBottom && mnuConfigureTabBarBottom->isChecked();
    in.treeWidth = m_treeWidth;
    in.sideBarVisible = m_sideBarVisible;
    const DockLayout d = ComputeDocking(in);
    MoveTwips(tbToolbar[0], d.toolbar0.left, d.toolbar0.top, d.toolbar0.width, d.toolbar0.height);
    MoveTwips(tbToolbar[1], d.toolbar1.left, d.toolbar1.top, d.toolbar1.width, d.toolbar1.height);
    MoveTwips(fraPanel[1], d.tabBar.left, d.tabBar.top, d.tabBar.width, d.tabBar.height);
    MoveTwips(fraPanel[2], d.treePane.left, d.treePane.top, d.treePane.width, d.treePane.height);
    // A pane of width 0 is hidden rather than left as an empty strip; the splitter keeps its place
    // so that the pane can be opened again.
    fraPanel[2]->setVisible(d.treePane.width > 0);
    MoveTwips(picSplMDI, d.splitter.left, d.splitter.top, d.splitter.width, d.splitter.height);
    MoveTwips(fraPanel[0], d.sideBar.left, d.sideBar.top, d.sideBar.width, d.sideBar.height);
    MoveTwips(m_client, d.client.left, d.client.top, d.client.width, d.client.height);
}

void fCorvane::MainForm_Resize()
{
    // 1.
    if (bLayoutLock || !m_loaded || m_closing)
        return;
    // The moves below, and setGeometry on the window itself, can send resize events straight back
    // here. The lock turns them away until the last step.
    bLayoutLock = true;
    gPanelResizeLock = false;
    placeDockedRegions();
    const double tpp = TwipsPerPixel(logicalDpiX());

    // 2. Minimised.
    if (windowState() & Qt::WindowMinimized) {
        // Without a tray icon nothing could bring a hidden window back.
        if (isVisible() && mnuConfigureMinimizetoTray->isChecked() && gTrayIconShown)
            hide();
    } else {
        // 3. First showing.
        // The off-screen start marks a window not yet shown; the flags keep
        // that knowledge when the platform restores another position.
        int left = PixelsToTwips(x(), tpp);
        // A maximised start first moves the window to -18000. That is above -19000, so this branch
        // no longer applies, yet still below -10000, so when the user later leaves the maximised
        // state the window is seen as unplaced and gets its saved position.
        if (!m_firstShown && left < -19000 && bStartMaximized) {
            move(TwipsToPixels(-18000, tpp), y());
            setWindowState(windowState() | Qt::WindowMaximized);
        }
        m_firstShown = true;
        if (windowState() & Qt::WindowMaximized) {
            bStartMaximized = true;
        } else if (!(windowState() & Qt::WindowFullScreen)) {
            bStartMaximized = false;
            left = PixelsToTwips(x(), tpp);
            // The saved place is applied the first time the window is in its normal state. Later
            // resizes skip this, so a size or position the user has chosen is kept.
            if (left < -10000 || !m_normalPlaced) {
                m_normalPlaced = true;
                // The screen width supplies the default window width: 1920 pixels at 15 twips make
                // 28800, less 3000 gives 25800. Without a screen 15000 is assumed.
                const int screenWidth
                    = screen() ? PixelsToTwips(screen()->geometry().width(), tpp) : 15000;
                const WindowPlace place = RestoredWindowPlace(
                    ReadSettingText(kMainLeftValueName, QStringLiteral("1000")),
                    ReadSettingText(kMainTopValueName, QStringLiteral("0")),
                    ReadSettingText(kMainWidthValueName, QString::number(screenWidth - 3000)),
                    ReadSettingText(kMainHeightValueName, QStringLiteral("6000")), screenWidth);
                // The place is the client area's, as the close saves it.
                QRect client(TwipsToPixels(place.left, tpp), TwipsToPixels(place.top, tpp),
                    TwipsToPixels(place.width, tpp), TwipsToPixels(place.height, tpp));
                // Asking with an empty default tells a missing value from a stored one. Either
                // coordinate alone is enough to count as a saved place.
                const bool stored = !ReadSettingText(kMainLeftValueName, QString()).isEmpty()
                    || !ReadSettingText(kMainTopValueName, QString()).isEmpty();
                if (!stored && screen())
                    client
                        = OnScreenClientRect(client, screen()->availableGeometry(), FrameMargins());
                // Whatever the file says, the window and its title bar stand on a screen.
                client = StoredClientRectOnScreens(client, screenAreas(), FrameMargins());
                setGeometry(client);
            }
        }
        // The window may have changed size since the first call, and the steps below measure the
        // client area and the splitter.
        placeDockedRegions();

        // 4. Path box.
        PlacePathBox();

        // 5. Tab bar.
        {
            // Needs the splitter and client area already in place. A combo width of 0 means there
            // is no room for it, and it is hidden.
            const TabBarLayout t = ComputeTabBar(m_treeWidth, LeftTwips(picSplMDI),
                WidthTwips(picSplMDI), ClientWidth(), mnuConfigureTabBarBottom->isChecked());
            if (t.combo.width > 0)
                MoveTwips(PTxShCombo1, t.combo.left, t.combo.top, t.combo.width, 315);
            PTxShCombo1->setVisible(t.combo.width > 0);
            for (int i = 0; i < 2; ++i) {
                MoveTwips(ts[i], t.ts[i].left, t.ts[i].top, t.ts[i].width, t.ts[i].height);
                MoveTwips(
                    lblts[i], t.lblts[i].left, t.lblts[i].top, t.lblts[i].width, t.lblts[i].height);
            }
        }

        // 6. Panels.
        layoutPanels();

        // 7. Side bar.
        layoutSideBar();
    }

    // 8. Tree pane.
    MoveTwips(PTxShTree1, 0, 0, m_treeWidth, ClientHeight());

    // 9. Header labels.
    layoutHeaderLabels();

    // 10.
    bLayoutLock = false;
}

void fCorvane::layoutPanels()
{
    const int cw = ClientWidth();
    const int ch = ClientHeight();
    const PanelTargets targets = ComputePanelTargets(gPanelState, gArrangeMode, cw, ch);
    // One panel fills the area. The others are moved off screen, not hidden, and keep their size.
    if (gPanelState != 0) {
        fPanel* active = ActivePanel();
        for (int n = 1; n <= kPanelSlots; ++n) {
            fPanel* p = gPanels[n];
            if (p && p != active)
                MoveTwips(p, kHiddenLeft, kHiddenLeft);
        }
        if (active) {
            // A panel not yet at the left edge is given its new size while off screen and only
            // then moved in, so its contents are not seen rearranging. One already in place is
            // resized where it stands.
            const int left = LeftTwips(active);
            MoveTwips(
                active, left != 0 ? kHiddenLeft : 0, 0, targets.left.width, targets.left.height);
            MoveTwips(active, 0, 0);
            active->raise();
        }
        return;
    }
    // Only the panel of each strip's selected tab is laid out; either may be missing.
    fPanel* p = PanelOfKey(ts[0]->SelectedKey());
    fPanel* q = PanelOfKey(ts[1]->SelectedKey());
    // Mode 1 divides the height and puts the right strip's panel below; any other mode divides the
    // width.
    const int half = HalfOf(gArrangeMode != 1 ? cw : ch);
    if (gArrangeMode != 1) {
        if (p) {
            // A panel parked off screen has neither coordinate at 0, so it is sized out of sight
            // first. If either already matches, the panel is resized on screen.
            const int y = (TopTwips(p) != 0 && LeftTwips(p) != 0) ? kHiddenLeft : 0;
            MoveTwips(p, 0, y, targets.left.width, targets.left.height);
            MoveTwips(p, 0, 0);
        }
        if (q) {
            const int y = (TopTwips(q) != 0 && LeftTwips(q) != half) ? kHiddenLeft : 0;
            MoveTwips(q, half, y, targets.right.width, targets.right.height);
            MoveTwips(q, half, 0);
        }
    } else {
        if (p) {
            const int x = (LeftTwips(p) != 0 && TopTwips(p) != 0) ? kHiddenLeft : 0;
            MoveTwips(p, x, 0, targets.left.width, targets.left.height);
            MoveTwips(p, 0, 0);
        }
        if (q) {
            // The same test as for the left strip's panel, turned round: a panel at the left edge
            // or already at the halfway line stays in view, any other is sized off screen.
            const int x = (LeftTwips(q) == 0 || TopTwips(q) == half) ? 0 : kHiddenLeft;
            MoveTwips(q, x, half, targets.right.width, targets.right.height);
            MoveTwips(q, 0, half);
        }
    }
    // Panels of unselected tabs are not moved in this mode; raising the two shown ones covers
    // them.
    if (p)
        p->raise();
    if (q)
        q->raise();
}

void fCorvane::layoutSideBar()
{
    const int sideWidth = WidthTwips(fraPanel[0]);
    const int ch = ClientHeight();
    // Entry 0 is placed first because its height goes into the place of every other entry, and its
    // top limits the drop label.
    const int h0 = HeightTwips(QHI[0]);
    const TwipsRect r0 = ShortcutEntryRect(0, sideWidth, ch, WidthTwips(QHI[0]), h0, h0);
    MoveTwips(QHI[0], r0.left, r0.top, r0.width, r0.height);
    for (int i = 1; i <= 40; ++i) {
        const TwipsRect r
            = ShortcutEntryRect(i, sideWidth, ch, WidthTwips(QHI[i]), HeightTwips(QHI[i]), h0);
        // Only moved: the size each entry already has is also what its place was computed from.
        MoveTwips(QHI[i], r.left, r.top);
    }
    // The drop label fills the gap between the lowest command label and entry 0. If the side bar
    // is too low the gap turns negative, and the label then stays as it was.
    const TwipsRect drop
        = DropLabelRect(sideWidth, TopTwips(lblCmd[0]) + HeightTwips(lblCmd[0]), r0.top);
    if (drop.height >= 0 && drop.width >= 0)
        MoveTwips(lblDrop, drop.left, drop.top, drop.width, drop.height);
}

void fCorvane::layoutHeaderLabels()
{
    for (TabStrip* strip : ts) {
        // A side with one tab hides header labels 2 to 4 on its panel; with two or more tabs they
        // are shown on each of the side's panels.
        const bool single = strip->Count() == 1;
        for (int pos = 1; pos <= strip->Count(); ++pos) {
            fPanel* p = PanelOfKey(strip->Key(pos));
            if (!p)
                continue;
            for (int i = 2; i <= 4; ++i) {
                if (p->lblHdr[i])
                    p->lblHdr[i]->setVisible(!single);
            }
            if (single)
                break;
        }
    }
}

// ---------------------------------------------------------- window menu

void fCorvane::syncWindowMenuChecks()
{
    const bool maximised = gPanelState != 0;
    mnuWindowMaximize->setChecked(maximised);
    mnuWindowRestore->setChecked(!maximised);
    // The tile marks keep showing the arrangement while a panel is maximised, since that is what
    // Restore goes back to.
    mnuWindowTileHorizontal->setChecked(gArrangeMode == 1);
    mnuWindowTileVertical->setChecked(gArrangeMode == 2);
}

void fCorvane::ArrangeChildren()
{
    // Repeats the command that matches the present state, so the marks, layout and columns are all
    // renewed. While tiled, an arrange mode other than 1 or 2 does nothing.
    if (gPanelState != 0)
        mnuWindowMaximize_Click();
    else if (gArrangeMode == 1)
        mnuWindowTileHorizontal_Click();
    else if (gArrangeMode == 2)
        mnuWindowTileVertical_Click();
}

void fCorvane::mnuWindowMaximize_Click()
{
    // The state has to change before MainForm_Resize, since layoutPanels reads it. The columns are
    // fitted last, once the panel has its new size.
    gPanelState = 2;
    syncWindowMenuChecks();
    MainForm_Resize();
    if (fPanel* p = ActivePanel())
        p->ResizeSCPColumns();
}

void fCorvane::mnuWindowRestore_Click()
{
    // Forgets that showing the viewer caused the maximising, so that hiding the viewer later does
    // not restore a second time.
    bViewerMaximized = false;
    gPanelState = 0;
    syncWindowMenuChecks();
    MainForm_Resize();
    if (fPanel* p = ActivePanel())
        p->ResizeSCPColumns();
}

void fCorvane::mnuWindowTileHorizontal_Click()
{
    gPanelState = 0;
    gArrangeMode = 1;
    syncWindowMenuChecks();
    MainForm_Resize();
}

void fCorvane::mnuWindowTileVertical_Click()
{
    gPanelState = 0;
    gArrangeMode = 2;
    syncWindowMenuChecks();
    MainForm_Resize();
}

// -------------------------------------------------------------- splitter

void fCorvane::picSplMDI_DblClick()
{
    // A width up to 100 counts as closed. Closing the pane here leaves the stored width alone, so
    // the next double-click can bring it back; 4000 is used if nothing usable is stored.
    if (m_treeWidth > 100) {
        m_treeWidth = 0;
    } else {
        bool ok = false;
        const double stored
            = StoredNumber(ReadSettingText(kTreeWidthValueName, QStringLiteral("4000")), &ok);
        m_treeWidth = heldTreeWidth(
            SplitterDoubleClickWidth(m_treeWidth, ok ? RoundHalfEven(stored) : 4000));
    }
    MainForm_Resize();
}

void fCorvane::picSplMDI_MouseMove(int buttons, double xTwips)
{
    // Moves with no button held, or with a combination of buttons, arrive with another value and
    // are ignored.
    if (buttons != 1)
        return;
    const int w = SplitterDragWidth(m_treeWidth, xTwips, WidthTwips(picSplMDI),
        PixelsToTwips(width(), TwipsPerPixel(logicalDpiX())));
    // A negative result means the drag gives no usable width; the pane keeps the one it has.
    if (w < 0)
        return;
    m_treeWidth = w;
    // While dragging, only the docked regions and the tree follow the pointer. The panels are laid
    // out once, when the button is released.
    placeDockedRegions();
    MoveTwips(PTxShTree1, 0, 0, m_treeWidth, HeightTwips(fraPanel[2]));
}

void fCorvane::picSplMDI_MouseUp()
{
    // Dragging the pane shut does not overwrite the stored width, so a double-click still knows
    // how wide to open it.
    if (m_treeWidth > 100)
        WriteSettingText(kTreeWidthValueName, twipsText(m_treeWidth));
    MainForm_Resize();
}

// --------------------------------------------------------- view commands

void fCorvane::mnuViewSidePanel_Click()
{
    // The flag must change before placeDockedRegions, which passes it to the docking arithmetic.
    m_sideBarVisible = !m_sideBarVisible;
    fraPanel[0]->setVisible(m_sideBarVisible);
    if (!m_sideBarVisible) {
        lblInfo[3]->setProperty("Tag", QString());
        tmrInfo_Timer();
    }
    placeDockedRegions();
    if (!gLoadingMain)
        MainForm_Resize();
    WriteSettingNumber(mnuViewSidePanel->objectName(), m_sideBarVisible ? 1 : 0);
}

void fCorvane::mnuViewToggleViewer_Click()
{
    fPanel* p = ActivePanel();
    if (!p || !p->picViewer)
        return;
    QWidget* viewer = p->picViewer;
    // With this tag the command clears the tag and makes sure the viewer is shown instead of
    // toggling it.
    if (viewer->property("Tag").toString() == QLatin1String("Pie")) {
        viewer->setProperty("Tag", QString());
        viewer->setVisible(true);
    } else {
        // isVisibleTo looks at whether the viewer is hidden within the panel, so the answer is
        // right even while the window or the panel itself is not on screen.
        viewer->setVisible(!viewer->isVisibleTo(p));
    }
    const bool maxApplies = gPanelCount > 1 && mnuViewerMaxTabs->isChecked();
    if (viewer->isVisibleTo(p)) {
        // Maximises only from the tiled state and records that the viewer was the cause. Hiding
        // the viewer then restores the tiling, whereas a panel the user maximised before stays
        // maximised.
        if (maxApplies && gPanelState == 0) {
            mnuWindowMaximize_Click();
            bViewerMaximized = true;
        } else {
            p->Form_Resize();
            if (!maxApplies)
                bViewerMaximized = false;
        }
        // A viewer just shown is given the selected file; without a selection its contents are
        // left alone.
        if (p->PTxShList1) {
            const PTxShListItem item = p->PTxShList1->Selected();
            if (!item.isNull())
                p->ViewFile(item.PathName());
        }
    } else if (bViewerMaximized) {
        mnuWindowRestore_Click();
    } else {
        p->Form_Resize();
    }
}

void fCorvane::mnuFileFind_Click()
{
    fPanel* p = ActivePanel();
    if (p && p->PTxShList1)
        p->PTxShList1->DoCommandForFolder(QStringLiteral("FIND"));
}

void fCorvane::mnuFileProperties_Click()
{
    fPanel* p = ActivePanel();
    if (!p || !p->PTxShList1)
        return;
    // The list counts as active when the focus is on it or on a widget inside it. Properties then
    // applies to the selection; with the focus elsewhere, or nothing selected, it applies to the
    // folder.
    QWidget* focus = QApplication::focusWidget();
    bool listActive = false;
    for (QWidget* w = focus; w && w != p; w = w->parentWidget()) {
        if (w == p->PTxShList1) {
            listActive = true;
            break;
        }
    }
    if (listActive && !p->PTxShList1->Selected().isNull())
        p->PTxShList1->DoCommandForAllSelected(QStringLiteral("Properties"));
    else
        p->PTxShList1->DoCommandForFolder(QStringLiteral("Properties"));
}

// ----------------------------------------------------------------- icons

int fCorvane::GetImageIndexFromKey(int listNumber, const QString& sKey) const
{
    // 0 means "no picture", for an unknown list number as well as for an unknown key.
    if (listNumber < 0 || listNumber > 1 || !imlImageList[listNumber])
        return 0;
    return imlImageList[listNumber]->IndexOfKey(sKey);
}

int fCorvane::GetExtensionIcon(const QString& sExt)
{
    if (sExt.isEmpty())
        return 0;
    // The key doubles as a cache entry: "txt" is kept as "etxt", so the type is looked up once and
    // later calls return the same number.
    const QString key = QStringLiteral("e") + sExt;
    const int k = GetImageIndexFromKey(0, key);
    if (k != 0)
        return k;
    // Matching by extension needs only a name, so an invented one will do and no file is opened.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(
        QStringLiteral("x.") + sExt, QMimeDatabase::MatchExtension);
    // An unknown type gets a fixed picture of the list. Nothing is added, so such an extension is
    // looked up again next time.
    if (!mime.isValid() || mime.isDefault())
        return 54;
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = themeIcon(mime.genericIconName(), QStringLiteral("file"), 16);
    return imlImageList[0]->Add(icon, key);
}

QIcon fCorvane::SmallImage(int index) const
{
    return imlImageList[0] ? imlImageList[0]->Icon(index) : QIcon();
}

int fCorvane::GetPathIcon(
    int listNumber, const QString& sPath, bool& overlayLetter, qint32& OpenIcon)
{
    if (listNumber < 0 || listNumber > 1 || !imlImageList[listNumber])
        return 0;
    ImageList* list = imlImageList[listNumber];
    // OpenIcon works both ways: 0 asks for a lookup by path, and the number found is handed back
    // so that the caller can pass it in next time. It stays 0 when the path does not exist.
    if (OpenIcon == 0) {
        const QString name = iconNameForPath(sPath);
        OpenIcon = name.isEmpty() ? 0 : systemIconIndex(name);
    }
    QAction* letterButton = nullptr;
    if (listNumber == 0) {
        // The first two actions are passed over. A later button whose tag equals the path turns
        // the letter on, even if the caller did not ask for it.
        const QList<QAction*> buttons = tbToolbar[1]->actions();
        for (int i = 2; i < buttons.size(); ++i) {
            if (buttons.at(i)->property("Tag").toString() == sPath) {
                letterButton = buttons.at(i);
                overlayLetter = true;
                break;
            }
        }
    }
    // Pictures with a letter are kept by path, since each drive needs its own. The others are kept
    // by icon number, for example "I1", so all folders with the same icon share one entry.
    const QString key = overlayLetter ? QStringLiteral("I") + sPath
                                      : QStringLiteral("I") + QString::number(OpenIcon);
    int k = list->IndexOfKey(key);
    // A picture with a letter is drawn anew even when it exists, and replaces the old one below.
    if (!overlayLetter && k != 0)
        return k;
    if (OpenIcon != 0) {
        const int size = list->ImageSize();
        const QString name = iconNameOf(OpenIcon);
        const QIcon base = themeIcon(name, fallbackKindFor(name), 16);
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        {
            QPainter painter(&pm);
            // Centres the 16-pixel picture in the 24-pixel one: (24 - 16) / 2 = 4 on each side.
            // The enclosing block ends the painter before the pixmap is copied into an icon.
            const int offset = size == 16 ? 0 : 4;
            painter.drawPixmap(offset, offset, base.pixmap(16, 16));
            if (overlayLetter && !sPath.isEmpty()) {
                QFont f(QStringLiteral("Terminal"));
                f.setPixelSize(10);
                f.setBold(true);
                painter.setFont(f);
                painter.setPen(palette().color(QPalette::Highlight));
                painter.drawText(
                    QRect(0, 0, size, size), Qt::AlignLeft | Qt::AlignTop, DriveLetterOf(sPath));
            }
        }
        // Replacing keeps the number, so whoever holds it gets the new picture. The toolbar button
        // holds an icon of its own and has to be given the new one as well.
        if (k != 0) {
            list->Replace(k, QIcon(pm));
            if (letterButton)
                letterButton->setIcon(QIcon(pm));
        } else {
            k = list->Add(QIcon(pm), key);
        }
    }
    // List 0 has a fixed picture for a path without an icon; for list 1 the result of the key
    // lookup is returned, usually 0.
    if (OpenIcon == 0 && listNumber == 0)
        return 57;
    return k;
}

// ---------------------------------------------------------------- close

bool fCorvane::event(QEvent* event)
{
    // Closed while a panel's listing handler lets events run: the window and
    // its panels stay until that handler has returned.
    if (event->type() == QEvent::DeferredDelete) {
        for (const fPanel* p : findChildren<fPanel*>()) {
            if (p->ListingHandlerRunning()) {
                // Returning true uses up this delete event, so the deletion is requested again
                // from the event loop, as often as needed until no listing handler is running.
                QTimer::singleShot(0, this, [this] { deleteLater(); });
                return true;
            }
        }
    }
    return QMainWindow::event(event);
}

void fCorvane::closeEvent(QCloseEvent* event)
{
    // A second close event must not save again: by then the slots are empty, and a panel count of
    // 0 would overwrite the real one.
    if (!m_closing) {
        MainForm_QueryUnload();
        MainForm_Unload();
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

void fCorvane::MainForm_QueryUnload()
{
    // 1. The icon was the tray's.
    setWindowIcon(QIcon());
    // 2. No timer of this window fires while it closes.
    for (QPointer<CIntervalTimer>* t : { &tmrMS, &tmrInfo, &tmrEvents }) {
        if (*t) {
            (*t)->setInterval(0);
            (*t)->deleteLater();
        }
        *t = nullptr;
    }
    // 3.
    bLayoutLock = true;
    // 4. Recent folders.
    for (int i = 1; i <= 9; ++i)
        WriteSettingText(RecentFolderValueName(i), MenuTag(mnuFileMRU[i]));
    // 5. The size caches start empty for the next window.
    ResetFolderSizeCaches();
    // 6.
    WriteSettingNumber(kPanelCountValueName, gPanelCount);
    // 7. Panels: the two shown ones first, then the rest in tab order.
    if (mnuConfigureRememberFolders->isChecked()) {
        // Number 1 is kept for the left side's shown tab and 2 for the right side's; the rest
        // count from 3. With two tabs on the left, the second shown, and one on the right, the
        // left tabs become 3 and 1 and the right one 2. createSavedPanels relies on this to know
        // which tab was shown.
        int next = 3;
        for (int side = 0; side < 2; ++side) {
            for (int pos = 1; pos <= ts[side]->Count(); ++pos) {
                fPanel* p = PanelOfKey(ts[side]->Key(pos));
                if (!p)
                    continue;
                const int k = pos == ts[side]->SelectedPosition() ? side + 1 : next++;
                WriteSettingText(RememberedFolderValueName(k), PanelFolderToSave(p));
                WriteSettingText(PanelSideValueName(k), QString::number(side));
                // The shown tabs are saved first; the load puts each back in its place.
                WriteSettingText(PanelTabValueName(k), QString::number(pos));
                WriteSettingText(PanelKindValueName(k),
                    p->bFtp() ? QStringLiteral("True") : QStringLiteral("False"));
            }
        }
    }
    // 8. Normal geometry only.
    const double tpp = TwipsPerPixel(logicalDpiX());
    // The geometry of a maximised or full-screen window would overwrite the normal place with the
    // size of the screen, so the values saved earlier are kept then.
    const Qt::WindowStates state = windowState();
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // The client area's place: what the first layout restores.
        WriteSettingText(kMainLeftValueName, twipsText(PixelsToTwips(geometry().x(), tpp)));
        WriteSettingText(kMainTopValueName, twipsText(PixelsToTwips(geometry().y(), tpp)));
        WriteSettingText(kMainWidthValueName, twipsText(PixelsToTwips(width(), tpp)));
        WriteSettingText(kMainHeightValueName, twipsText(PixelsToTwips(height(), tpp)));
    }
    // 9.
    WriteSettingText(kTreeWidthValueName, twipsText(m_treeWidth));
    // A window that is both minimised and maximised is saved as 1, so it will not open maximised.
    WriteSettingNumber(kWindowStateValueName,
        (state & Qt::WindowMinimized)       ? 1
            : (state & Qt::WindowMaximized) ? 2
                                            : 0);
    WriteSettingNumber(kArrangeValueName, gArrangeMode);
    WriteSettingNumber(kPanelStateValueName, gPanelState);
}

QString fCorvane::PanelFolderToSave(const fPanel* p)
{
    // The folder in the list comes first, then the panel's own path, then a display name. Folders
    // without a path are saved by name, so the saved text can be "Desktop" as well as a path.
    if (p->PTxShList1 && p->PTxShList1->Folder()) {
        const PTxShFolder* f = p->PTxShList1->Folder();
        // My Computer is its empty path; a new panel given "" opens there.
        if (f->IsMyComputer())
            return QString();
        if (f->IsDesktop() || f->Pidl().isEmpty() || f->PathName().isEmpty())
            return p->FolderDisplayName().isEmpty() ? f->DisplayName() : p->FolderDisplayName();
        return f->PathName();
    }
    if (!p->sFolderPath.isEmpty())
        return p->sFolderPath;
    return p->FolderDisplayName().isEmpty() ? QStringLiteral("Desktop") : p->FolderDisplayName();
}

void fCorvane::MainForm_Unload()
{
    // Set before anything is taken down: from here on the layout, the focus handler and a second
    // close event all hold back from panels that are going away.
    m_closing = true;
    UnloadDialogs();
    // 1. Unlink the folder combo and tree.
    PTxShCombo1->setLinkedTree(nullptr);
    PTxShTree1->setLinkedList(nullptr);
    // 3. Unload the panels, the last created first.
    for (int n = kPanelSlots; n >= 1; --n) {
        // Unloading and emptying are separate passes, so while one panel unloads, the slots still
        // hold the others. The tree is unlinked each time so that it is not left tied to the list
        // of a panel about to go.
        if (fPanel* p = gPanels[n]) {
            PTxShTree1->setLinkedList(nullptr);
            p->Form_Unload();
        }
    }
    // 4. Empty the slots; the panels (and an FTP panel's engine) go with them.
    for (int n = 1; n <= kPanelSlots; ++n) {
        if (fPanel* p = gPanels[n]) {
            // Hidden at once, but deleted only from the event loop, so that calls still running
            // inside the panel can finish.
            p->hide();
            p->deleteLater();
        }
        gPanels[n] = nullptr;
    }
    gPanelCount = 0;
    // Otherwise ActivePanel would go on returning a panel that is waiting to be deleted.
    m_activePanel = nullptr;
    // 5. The working folders do not survive the close.
    DeleteWorkingFolders();
    // 6.
    if (gMainForm == this)
        gMainForm = nullptr;
}

void fCorvane::DeleteWorkingFolders()
{
    // One call for all of them, with the helper's refusals and its report of
    // what could not be deleted.
    QStringList paths;
    // Only the rows marked for deletion at close are taken. An empty path is left out, so that no
    // empty entry gets into the joined list.
    for (const WorkingFolderRow& row : kWorkingFolders) {
        const QString path = row.closeDeletes ? WorkingFolderPath(row.folder) : QString();
        if (!path.isEmpty())
            paths << path;
    }
    // The paths travel in one string with a NUL character between them, a character that cannot
    // occur in a path.
    if (!paths.isEmpty())
        ShellDeleteFile(paths.join(QChar(0)));
}

// ------------------------------------------------------------- helpers

QDateTime fCorvane::ParseStoredDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The first format that fits wins, so the strict standard forms are tried before the looser
    // ones. Text that fits none gives an invalid date, which loadUpdateReminder takes as "no
    // reminder".
    for (Qt::DateFormat f : { Qt::ISODate, Qt::TextDate, Qt::RFC2822Date }) {
        const QDateTime d = QDateTime::fromString(t, f);
        if (d.isValid())
            return d;
    }
    // The locale's own texts, as older versions wrote the reminder date.
    for (QLocale::FormatType f : { QLocale::ShortFormat, QLocale::LongFormat }) {
        const QDateTime d = QLocale().toDateTime(t, f);
        if (d.isValid())
            return d;
    }
    // Month-first forms are tried before day-first ones: with slashes, two numbers up to 12 are
    // read as month and day, while a first number above 12 fails there and is taken as the day.
    for (const char* f :
        { "M/d/yyyy h:mm:ss AP", "M/d/yyyy", "d/M/yyyy", "yyyy-MM-dd", "d.M.yyyy" }) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

bool fCorvane::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes that placeDockedRegions itself causes are skipped, since it goes on to measure the
    // form anyway. The event is still passed on below, so the form handles its own resize as
    // usual.
    if (watched == m_form && event->type() == QEvent::Resize && !m_docking) {
        placeDockedRegions();
        MainForm_Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}
