#pragma once
// Rich-text files, read by our own reader and shown in the text viewer's box,
// in the viewer's colours and never written back.

#include "panel/viewers/Viewer.h"

class TextViewer;

class RichTextViewer : public Viewer {
public:
    explicit RichTextViewer(TextViewer* box);

    QString viewerName() const override;
    QWidget* widget() const override;
    // False when the file is not rich text it can read.
    bool showFile(const QString& path) override;
    void clear() override;
    void selectAll() override;
    bool searchNext(const QString& text) override;

    // Bytes of a rich-text file read at most, whatever the Text Box Limit.
    static constexpr qint64 kMaxRichTextBytes = 64 * 1024 * 1024;

private:
    TextViewer* m_box;
};
