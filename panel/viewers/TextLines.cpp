#include "panel/viewers/TextLines.h"

#include <algorithm>

namespace {

constexpr qsizetype kMaxPiece = TextLines::kMaxPiece;
// A piece that ends inside a line holds at least this much of it unless it
// is the last; a split without a line end to split at leaves both parts
// longer, so that one join and one split always restore the rules.
constexpr qsizetype kMinOpenPiece = kMaxPiece / 4;
// How many characters a search looks at between two questions to go on.
constexpr qint64 kSearchStride = qint64(1) << 20;

bool endsLine(const QString& text)
{
    return !text.isEmpty() && text.back() == QLatin1Char('\n');
}

// A piece that ends inside a line short enough to be one row must be joined
// with the next: only very long lines are shown in rows of a piece each.
bool endsShort(const QString& text)
{
    if (endsLine(text))
        return false;
    const qsizetype tail = text.size() - 1 - QStringView(text).lastIndexOf(u'\n');
    return tail < kMinOpenPiece;
}

// Where a text longer than a piece is cut: after a line end in the second
// half of the piece, else at the piece's length (or in the middle of what is
// left, so that no short part stays behind), never inside a surrogate pair.
qsizetype cutPoint(QStringView text)
{
    const qsizetype lineEnd = text.first(kMaxPiece).lastIndexOf(u'\n');
    if (lineEnd + 1 > kMaxPiece / 2)
        return lineEnd + 1;
    qsizetype cut = text.size() > kMaxPiece + kMaxPiece / 2 ? kMaxPiece : text.size() / 2;
    if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
        --cut;
    return cut;
}

} // namespace

qint64 TextLines::rowsOf(const QString& text)
{
    return QStringView(text).count(u'\n') + (endsLine(text) || text.isEmpty() ? 0 : 1);
}

qint64 TextLines::rowCount() const
{
    if (m_pieces.empty())
        return 1;
    const Piece& last = m_pieces.back();
    return m_startRow.back() + last.rows + (endsLine(last.text) ? 1 : 0);
}

void TextLines::clear()
{
    // Swapped out, so that the memory goes back at once.
    std::vector<Piece>().swap(m_pieces);
    std::vector<qint64>().swap(m_startChar);
    std::vector<qint64>().swap(m_startRow);
    m_size = 0;
}

void TextLines::resum(qsizetype from)
{
    m_startChar.resize(m_pieces.size());
    m_startRow.resize(m_pieces.size());
    for (qsizetype i = std::max<qsizetype>(0, from); i < qsizetype(m_pieces.size()); ++i) {
        m_startChar[i] = i == 0 ? 0 : m_startChar[i - 1] + m_pieces[i - 1].text.size();
        m_startRow[i] = i == 0 ? 0 : m_startRow[i - 1] + m_pieces[i - 1].rows;
    }
    m_size = m_pieces.empty() ? 0 : m_startChar.back() + m_pieces.back().text.size();
}

void TextLines::settle(qsizetype i)
{
    qsizetype j = std::max<qsizetype>(0, i - 1);
    const qsizetype first = j;
    // Each step either leaves a piece behind for good or joins two; the
    // rules hold again within a few pieces of the change.
    while (j < qsizetype(m_pieces.size())) {
        Piece& p = m_pieces[j];
        if (p.text.isEmpty()) {
            m_pieces.erase(m_pieces.begin() + j);
            continue;
        }
        if (p.text.size() > kMaxPiece) {
            std::vector<Piece> parts;
            QStringView rest(p.text);
            while (rest.size() > kMaxPiece) {
                const qsizetype cut = cutPoint(rest);
                parts.push_back({ rest.first(cut).toString(), 0 });
                rest = rest.sliced(cut);
            }
            parts.push_back({ rest.toString(), 0 });
            for (Piece& part : parts)
                part.rows = rowsOf(part.text);
            m_pieces.erase(m_pieces.begin() + j);
            m_pieces.insert(m_pieces.begin() + j, std::make_move_iterator(parts.begin()),
                std::make_move_iterator(parts.end()));
            j += qsizetype(parts.size()) - 1;
            continue;
        }
        const bool last = j + 1 == qsizetype(m_pieces.size());
        if (!last && endsShort(p.text)) {
            p.text += m_pieces[j + 1].text;
            p.rows = rowsOf(p.text);
            m_pieces.erase(m_pieces.begin() + j + 1);
            continue;
        }
        if (j > i + 1)
            break;
        ++j;
    }
    resum(first);
}

void TextLines::append(QStringView text)
{
    if (text.isEmpty())
        return;
    if (m_pieces.empty()) {
        m_pieces.push_back({ text.toString(), 0 });
    } else {
        m_pieces.back().text += text;
    }
    Piece& last = m_pieces.back();
    last.rows = rowsOf(last.text);
    settle(qsizetype(m_pieces.size()) - 1);
}

qsizetype TextLines::pieceAt(qint64 position) const
{
    const auto it = std::upper_bound(m_startChar.begin(), m_startChar.end(), position);
    return std::max<qsizetype>(0, qsizetype(it - m_startChar.begin()) - 1);
}

qsizetype TextLines::pieceOfRow(qint64 row) const
{
    const auto it = std::upper_bound(m_startRow.begin(), m_startRow.end(), row);
    return std::max<qsizetype>(0, qsizetype(it - m_startRow.begin()) - 1);
}

qint64 TextLines::snap(qint64 position) const
{
    position = std::clamp<qint64>(position, 0, m_size);
    if (position > 0 && position < m_size && QChar(at(position)).isLowSurrogate()
        && QChar(at(position - 1)).isHighSurrogate())
        --position;
    return position;
}

void TextLines::insert(qint64 at, QStringView text)
{
    if (text.isEmpty())
        return;
    at = snap(at);
    if (m_pieces.empty() || at == m_size) {
        append(text);
        return;
    }
    const qsizetype i = pieceAt(at);
    Piece& p = m_pieces[i];
    p.text.insert(qsizetype(at - m_startChar[i]), text);
    p.rows = rowsOf(p.text);
    settle(i);
}

void TextLines::remove(qint64 at, qint64 count)
{
    at = snap(at);
    const qint64 end = snap(std::min(m_size, at + std::max<qint64>(0, count)));
    if (end <= at)
        return;
    const qsizetype first = pieceAt(at);
    qsizetype i = first;
    qint64 from = at;
    while (from < end && i < qsizetype(m_pieces.size())) {
        Piece& p = m_pieces[i];
        const qint64 start = m_startChar[i];
        const qint64 local = from - start;
        const qint64 take = std::min<qint64>(p.text.size() - local, end - from);
        p.text.remove(qsizetype(local), qsizetype(take));
        p.rows = rowsOf(p.text);
        from += take;
        ++i;
    }
    // The emptied pieces go first, so that the settling sees neighbours.
    const auto emptied = std::remove_if(m_pieces.begin() + first, m_pieces.begin() + i,
        [](const Piece& p) { return p.text.isEmpty(); });
    m_pieces.erase(emptied, m_pieces.begin() + i);
    if (m_pieces.empty()) {
        clear();
        return;
    }
    settle(std::min<qsizetype>(first, qsizetype(m_pieces.size()) - 1));
}

QString TextLines::mid(qint64 at, qint64 count) const
{
    at = std::clamp<qint64>(at, 0, m_size);
    const qint64 end = std::min(m_size, at + std::max<qint64>(0, count));
    QString out;
    if (end <= at)
        return out;
    out.reserve(qsizetype(end - at));
    for (qsizetype i = pieceAt(at); i < qsizetype(m_pieces.size()) && m_startChar[i] < end; ++i) {
        const QString& t = m_pieces[i].text;
        const qint64 from = std::max<qint64>(0, at - m_startChar[i]);
        const qint64 to = std::min<qint64>(t.size(), end - m_startChar[i]);
        out += QStringView(t).sliced(qsizetype(from), qsizetype(to - from));
    }
    return out;
}

QString TextLines::toString() const
{
    return mid(0, m_size);
}

char16_t TextLines::at(qint64 position) const
{
    if (position < 0 || position >= m_size)
        return 0;
    const qsizetype i = pieceAt(position);
    return m_pieces[i].text.at(qsizetype(position - m_startChar[i])).unicode();
}

qint64 TextLines::rowStart(qint64 row) const
{
    if (m_pieces.empty() || row <= 0)
        return 0;
    const qint64 counted = m_startRow.back() + m_pieces.back().rows;
    if (row >= counted)
        return endsLine(m_pieces.back().text) ? m_size : rowStart(counted - 1);
    const qsizetype i = pieceOfRow(row);
    QStringView t(m_pieces[i].text);
    qsizetype at = 0;
    for (qint64 k = row - m_startRow[i]; k > 0; --k)
        at = t.indexOf(u'\n', at) + 1;
    return m_startChar[i] + at;
}

qint64 TextLines::rowLength(qint64 row) const
{
    const qint64 start = rowStart(row);
    if (start >= m_size)
        return 0;
    // A row starts inside the piece that holds its first character.
    const qsizetype i = pieceAt(start);
    QStringView t(m_pieces[i].text);
    const qsizetype local = qsizetype(start - m_startChar[i]);
    const qsizetype lineEnd = t.indexOf(u'\n', local);
    return (lineEnd < 0 ? t.size() : lineEnd) - local;
}

QString TextLines::rowText(qint64 row) const
{
    return mid(rowStart(row), rowLength(row));
}

qint64 TextLines::rowOf(qint64 position) const
{
    if (m_pieces.empty())
        return 0;
    position = std::clamp<qint64>(position, 0, m_size);
    qsizetype i = pieceAt(position);
    if (position == m_size)
        i = qsizetype(m_pieces.size()) - 1;
    const qint64 local = position - m_startChar[i];
    return m_startRow[i] + QStringView(m_pieces[i].text).first(qsizetype(local)).count(u'\n');
}

qint64 TextLines::find(QStringView needle, qint64 from, Qt::CaseSensitivity cs,
    const std::function<bool()>& pause) const
{
    if (needle.isEmpty() || m_pieces.empty())
        return -1;
    from = std::clamp<qint64>(from, 0, m_size);
    const qint64 n = needle.size();
    qint64 looked = 0;
    for (qsizetype i = pieceAt(from); i < qsizetype(m_pieces.size()); ++i) {
        QStringView t(m_pieces[i].text);
        const qint64 local = std::max<qint64>(0, from - m_startChar[i]);
        const qsizetype hit = t.indexOf(needle, qsizetype(local), cs);
        if (hit >= 0)
            return m_startChar[i] + hit;
        // A match that starts near this piece's end and runs into the next.
        if (n > 1 && i + 1 < qsizetype(m_pieces.size())) {
            const qint64 seamStart = std::max<qint64>(local, t.size() - (n - 1));
            const qint64 at = m_startChar[i] + seamStart;
            const QString seam = mid(at, (m_startChar[i] + t.size() - at) + n - 1);
            const qsizetype s = seam.indexOf(needle, 0, cs);
            if (s >= 0 && at + s < m_startChar[i] + t.size())
                return at + s;
        }
        looked += t.size() - local;
        if (pause && looked >= kSearchStride) {
            looked = 0;
            if (!pause())
                return -2;
        }
    }
    return -1;
}

void TextLines::forEachPiece(const std::function<void(QStringView)>& f) const
{
    for (const Piece& p : m_pieces)
        f(p.text);
}
