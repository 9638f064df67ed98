#pragma once
// The Colour and Appearance tool window: click on a drawing of the main
// window to pick an area's text colour (left button) or background (right
// button) through the colour dialog with its live preview; set the pie's
// gradient steps, gradient decline and outline style. Every change applies
// to the open panels and is stored at once.

#include <QDialog>
#include <QList>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class fPanel;

enum class ColourSetting {
    TreeFore,
    TreeBack,
    ListFore,
    ListBack,
    ViewerFore,
    ViewerAltFore,
    ViewerBack
};

// The number under the program's settings that keeps a colour, and the
// stored colour (its first-run value when there is none).
QString ColourValueName(ColourSetting which);
qint64 ReadColourSetting(ColourSetting which);

// What the dialog needs of the main window.
class ColoursHost {
public:
    virtual ~ColoursHost() = default;
    virtual qint64 Colour(ColourSetting which) const = 0;
    virtual void SetColour(ColourSetting which, qint64 colour) = 0;
    // The folder tree and the path box (either may be missing).
    virtual QWidget* FolderTree() const = 0;
    virtual QWidget* PathBox() const = 0;
    virtual QList<fPanel*> Panels() const = 0;
    virtual fPanel* ActivePanel() const = 0;
};

// The clickable area under a point of the drawing (twips), as the index of
// its hit label (2 to 5, 11 to 21), or -1. Areas are tried in index order;
// a point on an edge is outside.
int ColoursHitTest(int x, int y);

class fColours : public QDialog {
    Q_OBJECT
public:
    fColours(ColoursHost* host, QWidget* owner);

    void cboGr_Click(int index);
    void ListLineStyle_Click();
    // A mouse button released over the drawing at (x, y) twips.
    void Form_MouseUp(Qt::MouseButton button, int x, int y);

    QLabel* picture = nullptr;
    QGroupBox* fra1 = nullptr;
    std::array<QLabel*, 3> lbl {};
    std::array<QComboBox*, 2> cboGr {};
    QListWidget* ListLineStyle = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pickColour(ColourSetting which, QObject* target, quint8 selector);
    void applyColours(ColourSetting which);
    void redrawPie();
    void redrawFace();
    ColoursHost* m_host;
    bool m_filling = false;
};
