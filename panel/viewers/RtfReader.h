#pragma once
// A reader for the rich-text files the viewer shows: groups, paragraphs,
// bold, italic, underline, font size, colours from the colour table, hex and
// Unicode characters. Destinations it does not show (font table, style sheet,
// pictures, "\*" groups and the like) are skipped. The result is a list of
// runs; the viewer turns them into a document.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

struct RtfRun {
    QString text; // "\n" ends a paragraph
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24; // font size in half points
    std::optional<quint32> rgb; // 0xRRGGBB, none for the automatic colour

    bool sameFormat(const RtfRun& o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline
            && halfPoints == o.halfPoints && rgb == o.rgb;
    }
};

struct RtfDocument {
    bool ok = false;
    QString error; // why the file could not be read
    QList<RtfRun> runs;
};

RtfDocument ReadRtf(QByteArrayView bytes);
