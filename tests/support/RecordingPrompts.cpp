/*
 * Stands in for the user in dialogs: each call is appended to one list in order, then answered
 * from a queue the test fills. Text, file and folder prompts share a single text queue, so its
 * answers must be queued in the order the prompts appear.
 */
#include "tests/support/RecordingPrompts.h"

QMessageBox::StandardButton RecordingPrompts::messageBox(QWidget*, QMessageBox::Icon,
    const QString& title, const QString& text, QMessageBox::StandardButtons,
    QMessageBox::StandardButton defaultButton)
{
    asked.append({ QStringLiteral("message"), title, text });
    // Runs before the answer is taken, so a button answer queued from here serves this same
    // question.
    if (whileAsked)
        whileAsked(asked.last());
    if (!buttonAnswers.isEmpty())
        return buttonAnswers.takeFirst();
    return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
}

bool RecordingPrompts::inputBox(QWidget*, const QString& title, const QString& label, QString* text)
{
    asked.append({ QStringLiteral("input"), title, label });
    bool ok = false;
    const QString answer = nextText(&ok);
    // Without a queued answer the caller's text stays as it was.
    if (ok)
        *text = answer;
    return ok;
}

void RecordingPrompts::beep()
{
    asked.append({ QStringLiteral("beep"), {}, {} });
}

QString RecordingPrompts::openFileName(
    QWidget*, const QString& title, const QString&, const QString&)
{
    asked.append({ QStringLiteral("open"), title, {} });
    bool ok = false;
    return nextText(&ok);
}

QString RecordingPrompts::saveFileName(
    QWidget*, const QString& title, const QString&, const QString&)
{
    asked.append({ QStringLiteral("save"), title, {} });
    bool ok = false;
    return nextText(&ok);
}

QString RecordingPrompts::folderName(QWidget*, const QString& title, const QString&)
{
    asked.append({ QStringLiteral("folder"), title, {} });
    bool ok = false;
    return nextText(&ok);
}

bool RecordingPrompts::fontDialog(QWidget*, QFont* font)
{
    asked.append({ QStringLiteral("font"), {}, font->family() });
    // Copied before an answer overwrites the caller's font.
    lastFontOffered = *font;
    if (fontAnswers.isEmpty())
        return false;
    *font = fontAnswers.takeFirst();
    return true;
}

QColor RecordingPrompts::colourDialog(QWidget*, const QColor& initial,
    const QList<QColor>& customColours, const std::function<void(const QColor&)>& preview)
{
    asked.append({ QStringLiteral("colour"), {}, initial.name() });
    lastColourOffered = initial;
    lastCustomColours = customColours;
    // An invalid colour stands for a cancelled dialog.
    if (colourAnswers.isEmpty())
        return QColor();
    const ColourAnswer answer = colourAnswers.takeFirst();
    // Previews run in order before the choice is returned, even if that choice is invalid.
    for (const QColor& c : answer.previews) {
        if (preview)
            preview(c);
    }
    return answer.chosen;
}

int RecordingPrompts::count(const QString& kind) const
{
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Asked& a : asked)
        n += a.kind == kind;
    return n;
}

// ok tells an empty queue from a queued empty string; the file and folder prompts drop it, so
// there both come back as an empty name.
QString RecordingPrompts::nextText(bool* ok)
{
    *ok = !textAnswers.isEmpty();
    return *ok ? textAnswers.takeFirst() : QString();
}
