#pragma once
// A scripted stand-in for the prompts: answers from queues, records what was
// asked.

#include "platform/prompts/Prompts.h"

#include <QFont>
#include <QList>
#include <functional>

class RecordingPrompts : public Prompts {
public:
    struct Asked {
        QString kind; // "message", "input", "beep", "open", "save", "folder", "font", "colour"
        QString title;
        QString text;
    };
    QList<Asked> asked;
    // Runs while a message box is open, before its answer is given: what
    // another program does while the user reads the question.
    std::function<void(const Asked&)> whileAsked;
    QList<QMessageBox::StandardButton> buttonAnswers; // default: defaultButton, else Ok
    QStringList textAnswers; // input boxes and pickers; a missing answer cancels
    QList<QFont> fontAnswers; // font dialogs; a missing answer cancels
    QFont lastFontOffered; // what the last font dialog started from
    // Colour dialogs: each answer previews its colours in turn, then returns
    // `chosen` (invalid: cancel). A missing answer cancels at once.
    struct ColourAnswer {
        QList<QColor> previews;
        QColor chosen;
    };
    QList<ColourAnswer> colourAnswers;
    QColor lastColourOffered;
    QList<QColor> lastCustomColours;

    QMessageBox::StandardButton messageBox(QWidget*, QMessageBox::Icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override;
    bool inputBox(QWidget*, const QString& title, const QString& label, QString* text) override;
    void beep() override;
    QString openFileName(QWidget*, const QString& title, const QString&, const QString&) override;
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString&) override;
    QString folderName(QWidget*, const QString& title, const QString&) override;
    bool fontDialog(QWidget*, QFont* font) override;
    QColor colourDialog(QWidget*, const QColor& initial, const QList<QColor>& customColours,
        const std::function<void(const QColor&)>& preview) override;

    int count(const QString& kind) const;

private:
    QString nextText(bool* ok);
};
