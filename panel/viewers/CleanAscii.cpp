/*
 * Filters a byte stream down to its readable runs, one byte at a time. All state lives in members,
 * so a run may span two feed() calls. The first byte of a new run waits in m_pending until a
 * second one joins it; a lone byte is thus replaced by the next run's first, or never shown.
 */
#include "panel/viewers/CleanAscii.h"

#include <QString>

CleanAsciiConverter::CleanAsciiConverter(qint64 limit)
    : m_limit(limit)
{
    // One input byte adds at most four output bytes, so limit + 4 is the most the output can
    // reach.
    m_out.reserve(qBound<qint64>(0, limit + 4, qint64(64) << 20));
}

bool CleanAsciiConverter::feed(QByteArrayView bytes)
{
    if (m_overLimit)
        return false;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        bool retained = false;
        if (c == 0) {
            m_joined = true;
        } else if (c == '\n') {
            retained = true;
            m_countdown = 4;
        } else if (c == '\r') {
            m_countdown = 3;
        } else if (c >= 32 && c <= 126) {
            retained = true;
        } else {
            m_joined = false;
        }
        --m_countdown;
        if (m_countdown < -1)
            m_countdown = -1; // only "below zero" matters; keep it from wrapping

        if (retained && m_joined) {
            if (m_pending >= 0) {
                if (m_out.size() > 3) {
                    append('\r');
                    append('\n');
                }
                append(char(m_pending));
                append(char(c));
            } else {
                append(char(c));
            }
            m_pending = -1;
        } else if (retained) {
            // A new run: a short tail after the last line break goes, with
            // the break and the byte before it, unless the file itself just
            // had a line break.
            const qsizetype n = m_out.size();
            // With "abcdef", CR LF, "xyz" in the output, the LF is found at d = 4 and the cut
            // leaves "abcdef". Requiring n > 4 keeps the new length from going negative.
            if (n > 4 && m_countdown < 0) {
                for (qsizetype d = 1; d <= 4; ++d) {
                    if (m_out.at(n - d) == '\n') {
                        m_out.truncate(n - d - 1);
                        break;
                    }
                }
            }
            m_pending = c;
            m_joined = true;
        }
        if (m_out.size() > m_limit) {
            m_overLimit = true;
            return false;
        }
    }
    return true;
}

QString CleanAsciiOverLimitMessage(const QString& limitText)
{
    return QStringLiteral("Result length was > ") + limitText
        + QStringLiteral(" .. The \"Text Box Limit\" can be set in the viewer menu.");
}
