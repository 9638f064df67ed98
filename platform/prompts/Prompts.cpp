#include "platform/prompts/Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>

namespace {

class QtPrompts : public Prompts {
public:
    QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon,
        const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    bool inputBox(
        QWidget* parent, const QString& title, const QString& label, QString* text) override
    {
        bool ok = false;
        const QString answer
            = QInputDialog::getText(parent, title, label, QLineEdit::Normal, *text, &ok);
        if (ok)
            *text = answer;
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
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            kept << QColorDialog::customColor(i);
        for (int i = 0; i < customColours.size() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, customColours.at(i));
        QColorDialog dialog(initial, parent);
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
    if (!slot())
        slot() = std::make_unique<QtPrompts>();
    return *slot();
}

void Prompts::set(std::unique_ptr<Prompts> prompts)
{
    slot() = std::move(prompts);
}
