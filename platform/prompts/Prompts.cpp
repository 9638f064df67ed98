/*
 * Answers the program's prompts with modal Qt dialogs behind one replaceable service object.
 * Prompts::instance() returns the object held in slot(), and Prompts::set() exchanges it. Each
 * dialog call blocks in an event loop of its own until the user answers, and text and font
 * arguments are overwritten only when the user accepts. Qt widgets belong to the GUI thread, so
 * the calls must be made there.
 */
#include "platform/prompts/Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QInputDialog>

namespace {

// A window title is cut by the frame when the window is narrower than the
// title and the frame's buttons: a dialog is made at least that wide.
int titleRoom(const QWidget& dialog, const QString& title)
{
    // Eight line heights are added for the frame's buttons, which scales with the font: a title
    // 200 pixels wide in a font 16 high gives 200 + 128 = 328.
    return dialog.fontMetrics().horizontalAdvance(title) + 8 * dialog.fontMetrics().height();
}

// Keeps no state between calls, so a fresh instance can take over at any time.
class QtPrompts : public Prompts {
public:
    QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon,
        const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override
    {
        // With no texts given, the buttons keep Qt's own labels.
        return messageBoxWithTexts(parent, icon, title, text, buttons, defaultButton, {});
    }
    QMessageBox::StandardButton messageBoxWithTexts(QWidget* parent, QMessageBox::Icon icon,
        const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton, const ButtonTexts& texts) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        // A text for a button that is not in the box is skipped, as button() returns null for it.
        for (const auto& [which, label] : texts) {
            if (QAbstractButton* b = box.button(which))
                b->setText(label);
        }
        // With NoButton the choice of the default button is left to Qt.
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        // The message box sizes itself to its text; a spacer row holds it open.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(
                              titleRoom(box, title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
        // Relabelling does not change what exec() returns: a No button shown as "Skip" still
        // answers No.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    // *text is both the initial value and the result, so it must not be null.
    bool inputBox(
        QWidget* parent, const QString& title, const QString& label, QString* text) override
    {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setTextValue(*text);
        dialog.setMinimumWidth(titleRoom(dialog, title));
        const bool ok = dialog.exec() == QDialog::Accepted;
        if (ok)
            *text = dialog.textValue();
        return ok;
    }
    void beep() override { QApplication::beep(); }
    QString openFileName(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, title, dir, filter);
    }
    QString saveFileName(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, title, dir, filter);
    }
    QString folderName(QWidget* parent, const QString& title, const QString& dir) override
    {
        return QFileDialog::getExistingDirectory(parent, title, dir);
    }
    bool fontDialog(QWidget* parent, QFont* font) override
    {
        bool ok = false;
        // The font goes through a local first, so *font changes only when ok is set.
        const QFont chosen = QFontDialog::getFont(&ok, *font, parent);
        if (ok)
            *font = chosen;
        return ok;
    }
    QColor colourDialog(QWidget* parent, const QColor& initial, const QList<QColor>& customColours,
        const std::function<void(const QColor&)>& preview) override
    {
        // The custom colours are the dialog's own, shared by every dialog.
        QList<QColor> kept;
        // Saved before they are overwritten, and put back after exec() whether the user accepted
        // or cancelled.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            kept << QColorDialog::customColor(i);
        // Colours beyond the dialog's slots are dropped; with fewer colours the remaining slots
        // stay as they were.
        for (int i = 0; i < customColours.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, customColours.at(i));
        QColorDialog dialog(initial, parent);
        // An empty function must not be connected, as calling it would throw. The connection ends
        // with the dialog.
        if (preview)
            QObject::connect(&dialog, &QColorDialog::currentColorChanged, &dialog, preview);
        const bool ok = dialog.exec() == QDialog::Accepted;
        for (int i = 0; i < kept.size(); ++i)
            QColorDialog::setCustomColor(i, kept.at(i));
        return ok ? dialog.selectedColor() : QColor();
    }
};

std::unique_ptr<Prompts>& slot()
{
    static std::unique_ptr<Prompts> prompts;
    return prompts;
}

} // namespace

Prompts& Prompts::instance()
{
    // Checked on each call, so after set(nullptr) the next caller gets a new Qt service.
    if (!slot())
        slot() = std::make_unique<QtPrompts>();
    return *slot();
}

// Destroys the previous service: a reference taken earlier from instance() must not be used
// afterwards.
void Prompts::set(std::unique_ptr<Prompts> prompts)
{
    slot() = std::move(prompts);
}
