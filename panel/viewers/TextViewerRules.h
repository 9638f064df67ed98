#pragma once
// Rules of the text viewer that need no widget: the Text Box Limit, the
// progress bars under the text, and how a file's bytes become editable text
// and go back to exactly the same bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "platform/shell/Twips.h"

inline constexpr qint64 kDefaultTextBoxLimit = 640000;

// The limit as the test "does the file fit" reads it: the value of the text
// ("1e6" included), unrounded, 0 when it starts with no number.
double TextLimitFits(const QString& limitText);
// The limit as a whole number of bytes; none when the text is no number.
std::optional<qint64> TextLimitBytes(const QString& limitText);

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

// cutTail: the bytes end inside the file, so a character cut in two at the
// end is left out rather than read as something else.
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
