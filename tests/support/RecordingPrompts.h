#pragma once
// A scripted stand-in for the prompts: answers from queues, records what was
// asked.

#include "platform/prompts/Prompts.h"

#include <QFont>
#include <QList>

class RecordingPrompts : public Prompts {
public:
    struct Asked {
        QString kind; // "message", "input", "beep", "open", "save", "folder", "font"
        QString title;
        QString text;
    };
    QList<Asked> asked;
    QList<QMessageBox::StandardButton> buttonAnswers; // default: defaultButton, else Ok
    QStringList textAnswers; // input boxes and pickers; a missing answer cancels
    QList<QFont> fontAnswers; // font dialogs; a missing answer cancels
    QFont lastFontOffered; // what the last font dialog started from

    QMessageBox::StandardButton messageBox(QWidget*, QMessageBox::Icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override;
    bool inputBox(QWidget*, const QString& title, const QString& label, QString* text) override;
    void beep() override;
    QString openFileName(QWidget*, const QString& title, const QString&, const QString&) override;
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString&) override;
    QString folderName(QWidget*, const QString& title, const QString&) override;
    bool fontDialog(QWidget*, QFont* font) override;

    int count(const QString& kind) const;

private:
    QString nextText(bool* ok);
};
