#pragma once
// The clean-ASCII view: readable runs of text pulled out of any file, fed
// block by block so that a large file never has to be held as text.
//
// Runs of two or more printable characters are kept; once the output holds
// more than 3 bytes, a run that follows a control byte starts a new line. Zero
// bytes neither break a run nor start a line (so text with a zero after every
// character comes through whole), CR is dropped and LF kept.

#include <QByteArray>
#include <QByteArrayView>

class CleanAsciiConverter {
public:
    // Conversion stops once the output is longer than limit bytes.
    explicit CleanAsciiConverter(qint64 limit);

    // Feeds the next bytes of the file; false once the limit was passed (the
    // rest of the file is then ignored).
    bool feed(QByteArrayView bytes);
    bool overLimit() const { return m_overLimit; }
    const QByteArray& output() const { return m_out; }

private:
    void append(char c) { m_out.append(c); }

    qint64 m_limit;
    QByteArray m_out;
    int m_pending = -1; // the first byte of a run not yet shown, -1 none
    bool m_joined = false;
    int m_countdown = 0; // bytes since the last CR or LF, counted down
    bool m_overLimit = false;
};

// The message shown when the result passed the limit.
QString CleanAsciiOverLimitMessage(const QString& limitText);
