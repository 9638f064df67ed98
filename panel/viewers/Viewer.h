#pragma once
// What the viewer area asks of each of its viewers. One viewer is on screen at
// a time; the area hides the last one before it shows the next.

#include <QString>

class QWidget;

class Viewer {
public:
    virtual ~Viewer() = default;

    // The name the viewer area records for the viewer on screen.
    virtual QString viewerName() const = 0;
    virtual QWidget* widget() const = 0;
    // Shows the file; false when this viewer cannot, and the file is then
    // shown as text.
    virtual bool showFile(const QString& path) = 0;
    // Hides and empties the viewer.
    virtual void clear() = 0;
    virtual void selectAll() = 0;
    // The next match of text after the current one; false when there is none
    // (or the viewer cannot search).
    virtual bool searchNext(const QString& text)
    {
        Q_UNUSED(text);
        return false;
    }
};
