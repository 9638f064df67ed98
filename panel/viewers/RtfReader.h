#pragma once
// A reader for the rich-text files the viewer shows: groups, paragraphs,
// table cells and rows, bold, italic, underline, font size, fonts from the
// font table, colours from the colour table, hex characters in the font's or
// the document's code page, and Unicode characters. Hidden text (\v) and
// destinations it does not show (style sheet, pictures, "\*" groups and the
// like) are skipped. The result is a list of runs; the viewer turns them
// into a document.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// The family a font table entry names (\froman, \fswiss, ...).
enum class RtfFontKind { Any, Serif, Sans, Mono, Script, Decorative };

struct RtfRun {
    QString text; // "\n" ends a paragraph or a table row, "\t" a cell
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24; // font size in half points
    std::optional<quint32> rgb; // 0xRRGGBB, none for the automatic colour
    std::optional<quint32> background; // highlight, none when there is none
    QString fontName; // from the font table, empty for the viewer's font
    RtfFontKind fontKind = RtfFontKind::Any;

    bool sameFormat(const RtfRun& o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline
            && halfPoints == o.halfPoints && rgb == o.rgb && background == o.background
            && fontName == o.fontName && fontKind == o.fontKind;
    }
};

struct RtfDocument {
    bool ok = false;
    QString error; // why the file could not be read
    QList<RtfRun> runs;
    bool cut = false; // the text reached the limit; the rest was not read
    qsizetype bytesRead = 0; // how far the reader got
};

// No more than textLimit characters of text are produced (none: no limit).
RtfDocument ReadRtf(QByteArrayView bytes, qsizetype textLimit = -1);
