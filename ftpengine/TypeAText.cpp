/*
 * Converts line ends both ways, carrying a trailing CR between pieces of a download.
 */
#include "ftpengine/TypeAText.h"

void TypeAReader::toLocal(QByteArrayView piece, QByteArray& out)
{
    out.reserve(out.size() + piece.size() + 1);
    for (const char c : piece) {
        // Settles the held CR before looking at c: CR CR LF therefore becomes CR LF, the exact
        // reverse of TypeANetworkForm for a local CR LF.
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c != '\n')
                out += '\r';
        }
        if (c == '\r')
            m_pendingCr = true;
        else
            out += c;
    }
}

void TypeAReader::finish(QByteArray& out)
{
    if (m_pendingCr)
        out += '\r';
    m_pendingCr = false;
}

QByteArray TypeANetworkForm(QByteArrayView local)
{
    QByteArray out;
    out.reserve(local.size() + local.count('\n'));
    for (const char c : local) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
