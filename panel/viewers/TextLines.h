#pragma once
// The text of the text viewer's box, held for very many lines: pieces of at
// most kMaxPiece characters, each ending at a line end where one was near, with
// their counts of rows kept beside them. Nothing is kept per line, so a text
// costs its characters and a few bytes per piece; finding a row, a position's
// row or a text is a search over the pieces and a scan inside one.
//
// A row ends at a line end ("\n") or where a piece ends without one: a line
// longer than a piece (a text of one very long line) is shown as rows of a
// piece each, so that no row is ever too long to lay out. The text after the
// last line end, empty or not, is the last row.

#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

class TextLines {
public:
    // A piece is split once it grows beyond this, at a line end in its second
    // half where there is one; a piece that ends inside a line is joined with
    // the next unless that line's part in it is a quarter of a piece or more.
    static constexpr qsizetype kMaxPiece = 1 << 15;

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    qint64 rowCount() const;
    void clear();

    void append(QStringView text);
    // Positions are clamped into the text; a position inside a surrogate pair
    // moves to its start.
    void insert(qint64 at, QStringView text);
    void remove(qint64 at, qint64 count);

    QString mid(qint64 at, qint64 count) const;
    QString toString() const;
    char16_t at(qint64 position) const;

    // The row's first position and its length without its line end.
    qint64 rowStart(qint64 row) const;
    qint64 rowLength(qint64 row) const;
    QString rowText(qint64 row) const;
    // The row that holds the position (the end of the text: the last row).
    qint64 rowOf(qint64 position) const;

    // The first match at or after `from`, -1 when there is none. Between
    // pieces, every so many characters, `pause` is asked whether to go on; a
    // false answer ends the search with -2.
    qint64 find(QStringView needle, qint64 from, Qt::CaseSensitivity cs,
        const std::function<bool()>& pause = {}) const;

    // Each piece in order, for writing the text out without one copy of it.
    void forEachPiece(const std::function<void(QStringView)>& f) const;

    // A position moved off the second half of a surrogate pair.
    qint64 snap(qint64 position) const;

private:
    struct Piece {
        QString text;
        qint64 rows = 0; // line ends, and one more when it ends without one
    };
    static qint64 rowsOf(const QString& text);
    // The piece that holds the position (at a piece's end: that piece, unless
    // a next one starts there, for positions inside the text).
    qsizetype pieceAt(qint64 position) const;
    qsizetype pieceOfRow(qint64 row) const;
    // Splits and joins pieces around index i so that the rules above hold
    // again, and brings the sums up to date from there on.
    void settle(qsizetype i);
    void resum(qsizetype from);

    std::vector<Piece> m_pieces;
    std::vector<qint64> m_startChar; // per piece: characters before it
    std::vector<qint64> m_startRow; // per piece: rows before it
    qint64 m_size = 0;
};
