#pragma once
// Archive listings shown in the text viewer's box: one line per stored file
// with its date, size and name. Nothing is unpacked. A long listing shows as
// it is read, the window going on meanwhile; showing another file ends it.

#include "panel/viewers/Viewer.h"

class TextViewer;

class ArchiveViewer : public Viewer {
public:
    explicit ArchiveViewer(TextViewer* box);

    QString viewerName() const override;
    QWidget* widget() const override;
    // False when the file holds no archive of the format its extension names
    // or could not be read (the reason is shown in a message box that names
    // the file); it is then shown as text. True also when another file took
    // the viewer while the listing was read.
    bool showFile(const QString& path) override;
    void clear() override;
    void selectAll() override;
    bool searchNext(const QString& text) override;

private:
    TextViewer* m_box;
};

// The message of an archive that could not be listed: the file, then why.
QString ArchiveFailureMessage(const QString& path, const QString& error);
