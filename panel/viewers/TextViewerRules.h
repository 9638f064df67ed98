#pragma once
// Rules of the text viewer that need no widget: the Text Box Limit, the
// progress bars under the text, and how a file's bytes become editable text
// and go back to exactly the same bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "platform/shell/Twips.h"

inline constexpr qint64 kDefaultTextBoxLimit = 640000;

// The limit as the test "does the file fit" reads it: the value of the text
// ("1e6" included), unrounded, 0 when it starts with no number.
double TextLimitFits(const QString& limitText);
// The limit as a whole number of bytes; none when the text is no number.
std::optional<qint64> TextLimitBytes(const QString& limitText);

// The memory a text of that many bytes takes in the box, at most: two bytes a
// character (UTF-8 and Windows-1252 give a character for a byte or more) and
// the slice being read.
qint64 TextMemoryNeed(qint64 bytes);
// The memory this process can still take: MemAvailable of /proc/meminfo, or
// less where its control group's limit is nearer; -1 when unknown.
qint64 AvailableMemoryBytes();
// The same from the files' texts: meminfo, and for each control group from
// the process's own up, its memory.max and memory.current.
qint64 AvailableMemoryFrom(
    const QByteArray& meminfo, const QList<QPair<QByteArray, QByteArray>>& groups);
// What the box says instead of a text that would not fit.
QString TextTooLargeMessage(qint64 need, qint64 free);

// The bars along the top of the search bar, in twips. A file that was cut
// shows the loaded part (navy) and the part left out (red); a whole file one
// green bar.
struct TextProgressBars {
    bool cut = false;
    TwipsRect loaded; // lblProg(1) when cut
    TwipsRect left; // lblProg(2) when cut
    TwipsRect whole; // lblProg(0) otherwise
};
TextProgressBars TextLoadProgress(qint64 fileLength, qint64 limit, int barWidth);

// UTF-8, else Windows-1252; UTF-16 and UTF-32 only after their byte-order mark.
enum class TextEncoding { Utf8, Cp1252, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// A file's text as the viewer shows it: lines end in "\n" whatever the file
// used; the line ending and the encoding are kept for writing back.
struct TextFileContent {
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    QByteArray lineEnding = "\n";
    bool hadNul = false; // zero characters are shown as U+00FA and lock the view
    bool mixedEndings = false; // lines end in more than one way
    bool lossless = false; // EncodeTextFile(text) gives the same bytes back
};

// Decodes a file's bytes piece after piece, as they are read, to the same
// text and facts as one read of all of them. The encoding is found on the way:
// when a later byte shows that the bytes are not in the encoding tried
// (UTF-16 or UTF-32 after their mark, then UTF-8), failed() says so, and the
// caller drops the text so far, calls restart() and feeds again from the
// first byte, in the next encoding (at last Windows-1252, which never fails).
// What ends inside a character, or a CR whose LF may follow, waits for the
// next piece.
class TextFileDecoder {
public:
    // cutTail: the bytes end inside the file, so a character cut in two at the
    // end is left out rather than read as something else.
    explicit TextFileDecoder(bool cutTail = false);
    // Known only at the end of a read: whether the bytes stop inside the file.
    void setCutTail(bool cutTail) { m_cutTail = cutTail; }

    QString feed(QByteArrayView bytes);
    // What waited, after the last piece.
    QString finish();
    bool failed() const { return m_failed; }
    void restart();
    // The facts of what was fed (its text is not kept); final after finish().
    TextFileContent facts() const;

private:
    enum class Mode { Probe, Wide, Utf8, Cp1252 };
    QString decode(QByteArrayView bytes, bool last);
    QString lines(QString text, bool last);

    bool m_cutTail;
    Mode m_mode = Mode::Probe;
    int m_wide = -1; // the wide form tried, by its index
    bool m_wideTried = false;
    bool m_failed = false;
    bool m_dropped = false; // bytes cut off at the end were left out
    QByteArray m_carry; // bytes of a character not yet whole
    bool m_heldCr = false; // a CR at the end of the last piece
    bool m_endingKnown = false;
    TextFileContent m_facts;
};

// The whole of a file's bytes at once (through TextFileDecoder).
TextFileContent DecodeTextFile(QByteArrayView bytes, bool cutTail = false);
// ok is false when a character cannot be written in the encoding.
QByteArray EncodeTextFile(
    const QString& text, TextEncoding encoding, const QByteArray& lineEnding, bool* ok = nullptr);

// The search bar's inside, in twips: the search box, then "Next" and "Top"
// (both as wide as "Next").
struct SearchBarRects {
    TwipsRect txtSrch;
    TwipsRect next;
    TwipsRect top;
};
inline constexpr int kSearchBarHeight = 345;
inline constexpr int kSearchButtonWidth = 720;
inline constexpr int kSearchButtonHeight = 180;
SearchBarRects SearchBarLayout(int barWidth, int barHeight, int nextWidth = kSearchButtonWidth);
