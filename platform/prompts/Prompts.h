#pragma once
// Message boxes, input boxes, beeps and file pickers go through one service so
// that tests can answer them without blocking.

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFont;
class QWidget;

class Prompts {
public:
    virtual ~Prompts() = default;

    // The service in use; tests install their own with set().
    static Prompts& instance();
    static void set(std::unique_ptr<Prompts> prompts); // nullptr restores the Qt one

    virtual QMessageBox::StandardButton messageBox(QWidget* parent, QMessageBox::Icon icon,
        const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
        = 0;
    // The same question with some buttons under texts of their own, such as
    // No shown as "Skip"; the answer is still the standard button.
    using ButtonTexts = QList<QPair<QMessageBox::StandardButton, QString>>;
    virtual QMessageBox::StandardButton messageBoxWithTexts(QWidget* parent, QMessageBox::Icon icon,
        const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton, const ButtonTexts& texts)
    {
        Q_UNUSED(texts);
        return messageBox(parent, icon, title, text, buttons, defaultButton);
    }
    // Returns false when the user cancels.
    virtual bool inputBox(
        QWidget* parent, const QString& title, const QString& label, QString* text)
        = 0;
    virtual void beep() = 0;
    // Empty result when cancelled.
    virtual QString openFileName(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter)
        = 0;
    virtual QString saveFileName(
        QWidget* parent, const QString& title, const QString& dir, const QString& filter)
        = 0;
    virtual QString folderName(QWidget* parent, const QString& title, const QString& dir) = 0;
    // The system font dialog, starting from *font; false when cancelled.
    virtual bool fontDialog(QWidget* parent, QFont* font) = 0;
    // The system colour dialog, modal, starting at `initial` with these
    // custom colours (whatever the user makes of them is not kept); preview
    // sees every colour the user moves to. An invalid colour when cancelled.
    virtual QColor colourDialog(QWidget* parent, const QColor& initial,
        const QList<QColor>& customColours, const std::function<void(const QColor&)>& preview)
        = 0;
};
