#include "ftpengine/ListParser.h"

#include "platform/helpers/LeadingNumber.h"
#include "platform/propertybag/CleanFileName.h"

#include <QLocale>
#include <QStringList>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

ListTodayFunction& todaySlot()
{
    static ListTodayFunction today;
    return today;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ');
}

bool isDigitOrColon(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':');
}

// 1-based Mid as the listing columns are counted.
QString mid1(const QString& s, qsizetype start, qsizetype length = -1)
{
    if (start < 1)
        start = 1;
    if (start > s.size())
        return QString();
    return s.mid(start - 1, length);
}

// The trimmed text from the first blank on: one word dropped.
QString dropWord(const QString& s)
{
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : s.mid(blank).trimmed();
}

// The size at the start of `text` by the leading-number rule, in 64 bits; a
// size no 64-bit number holds is unknown, shown as 0 like no size at all.
QString sizeText(const QString& text)
{
    qint64 value = 0;
    if (!LeadingInt64(text, &value) || value <= 0)
        return QStringLiteral("0");
    return QString::number(value);
}

// The listed name without its folder; a link's " -> target" stays as it is,
// since a target may hold "/" of its own.
QString ownName(const QString& listed)
{
    const qsizetype arrow = listed.indexOf(QLatin1String(" -> "));
    const QString own = arrow < 0 ? listed : listed.left(arrow);
    const QString last = own.mid(own.lastIndexOf(QLatin1Char('/')) + 1);
    return arrow < 0 ? last : last + listed.mid(arrow);
}

bool isNameOfNoEntry(const QString& name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

// ---------------------------------------------------------------- dates

// Every rule below reads views of the line: a listing of a million lines
// makes no text of its own for each word it looks at.

int monthFromName(QStringView word)
{
    static const char* const names[] = { "january", "february", "march", "april", "may", "june",
        "july", "august", "september", "october", "november", "december" };
    // Three letters at least, lowered each as the whole word would be:
    // "Mar", "March", "Sept" ... but not "Marx".
    if (word.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const char* name = names[m];
        qsizetype i = 0;
        while (i < word.size() && name[i] != 0 && word[i].toLower() == QLatin1Char(name[i]))
            ++i;
        if (i == word.size())
            return m + 1;
    }
    return 0;
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return true;
}

int twoDigitYear(int y)
{
    return y < 30 ? 2000 + y : 1900 + y;
}

bool readYear(QStringView s, int& year)
{
    if (!allDigits(s) || (s.size() != 2 && s.size() != 4))
        return false;
    year = s.toInt();
    if (s.size() == 2)
        year = twoDigitYear(year);
    return true;
}

// "10:30", "10:30:15", "9:05PM"; ampm may also come as its own word.
bool readTime(QStringView s, QStringView ampm, QTime& time)
{
    const auto isAmPm = [](QStringView w) {
        return w.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0
            || w.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
    };
    if (s.endsWith(QLatin1String("AM"), Qt::CaseInsensitive)
        || s.endsWith(QLatin1String("PM"), Qt::CaseInsensitive)) {
        if (!ampm.isEmpty())
            return false;
        ampm = s.right(2);
        s.chop(2);
    }
    if (!ampm.isEmpty() && !isAmPm(ampm))
        return false;
    int values[3] = { 0, 0, 0 };
    int parts = 0;
    for (qsizetype from = 0;; ++parts) {
        const qsizetype colon = s.indexOf(QLatin1Char(':'), from);
        const QStringView part = s.mid(from, colon < 0 ? -1 : colon - from);
        if (parts >= 3 || !allDigits(part) || part.size() > 2)
            return false;
        values[parts] = part.toInt();
        if (colon < 0)
            break;
        from = colon + 1;
    }
    if (parts < 1)
        return false; // one part: no time
    int hour = values[0];
    if (!ampm.isEmpty()) {
        if (hour < 1 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        if (ampm.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0)
            hour += 12;
    }
    time = QTime(hour, values[1], values[2]);
    return time.isValid();
}

// A month and day without a year: this year unless that lies more than a day
// ahead of today (a listing shows no future dates), else last year.
QDate withoutYear(int month, int day, const QDate& today)
{
    const QDate candidate(today.year(), month, day);
    if (candidate.isValid() && candidate <= today.addDays(1))
        return candidate;
    return QDate(today.year() - 1, month, day);
}

// A listed date and time as the server wrote them: no time zone is asked,
// so no line costs a look at the zone's rules.
struct ListDate {
    QDate date;
    QTime time;
};

std::optional<ListDate> parseListDate(QStringView text, const ListDateContext& context)
{
    // The words between blanks of any kind.
    QVarLengthArray<QStringView, 8> words;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        if (i > start)
            words.append(text.mid(start, i - start));
    }
    if (words.isEmpty())
        return {};

    // Time at the end: "10:30", "10:30AM" or "10:30 AM".
    QTime time(0, 0, 0);
    auto takeTime = [&]() -> bool {
        if (words.size() >= 2 && !words.last().contains(QLatin1Char(':'))
            && words[words.size() - 2].contains(QLatin1Char(':'))) {
            if (!readTime(words[words.size() - 2], words.last(), time))
                return false;
            words.removeLast();
            words.removeLast();
        } else if (words.last().contains(QLatin1Char(':'))) {
            if (!readTime(words.last(), QStringView(), time))
                return false;
            words.removeLast();
        }
        return true;
    };
    if (!takeTime() || words.isEmpty())
        return {};

    QDate date;
    const QDate today = context.today.isValid() ? context.today : QDate::currentDate();
    auto dayOf = [](QStringView s, int& day) {
        if (s.endsWith(QLatin1Char(',')))
            s.chop(1);
        if (!allDigits(s) || s.size() > 2)
            return false;
        day = s.toInt();
        return true;
    };

    if (const int month = monthFromName(words[0])) {
        // "Mar 15", "Mar 15 2004", "Mar 15, 2004"
        int day = 0;
        if (words.size() < 2 || words.size() > 3 || !dayOf(words[1], day))
            return {};
        if (words.size() == 3) {
            int year = 0;
            if (!readYear(words[2], year))
                return {};
            date = QDate(year, month, day);
        } else {
            date = withoutYear(month, day, today);
        }
    } else if (words.size() >= 2 && monthFromName(words[1])) {
        // "15 Mar 2004", "15 Mar"
        int day = 0;
        if (words.size() > 3 || !dayOf(words[0], day))
            return {};
        const int month = monthFromName(words[1]);
        if (words.size() == 3) {
            int year = 0;
            if (!readYear(words[2], year))
                return {};
            date = QDate(year, month, day);
        } else {
            date = withoutYear(month, day, today);
        }
    } else if (words.size() == 1) {
        // Numeric: "03-15-02", "2004-03-15", "15.03.2004", "03/15"
        const QStringView w = words[0];
        QVarLengthArray<QStringView, 4> parts;
        qsizetype from = 0;
        for (qsizetype i = 0; i <= w.size(); ++i) {
            if (i == w.size() || w[i] == QLatin1Char('-') || w[i] == QLatin1Char('/')
                || w[i] == QLatin1Char('.')) {
                parts.append(w.mid(from, i - from));
                from = i + 1;
            }
        }
        if (parts.size() < 2 || parts.size() > 3)
            return {};
        for (const QStringView p : parts)
            if (!allDigits(p))
                return {};
        if (parts.size() == 3 && parts[0].size() == 4) {
            date = QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        } else {
            if (parts[0].size() > 2 || parts[1].size() > 2)
                return {};
            int year = 0;
            if (parts.size() == 3 && !readYear(parts[2], year))
                return {};
            int a = parts[0].toInt();
            int b = parts[1].toInt();
            // The locale's order first; the other when that is no date.
            for (int attempt = 0; attempt < 2 && !date.isValid(); ++attempt) {
                const bool dayFirst = context.dayBeforeMonth != (attempt == 1);
                const int month = dayFirst ? b : a;
                const int day = dayFirst ? a : b;
                if (month < 1 || month > 12)
                    continue;
                date = parts.size() == 3 ? QDate(year, month, day) : withoutYear(month, day, today);
            }
        }
    } else {
        return {};
    }
    if (!date.isValid())
        return {};
    return ListDate { date, time };
}

} // namespace

ListDateContext ListDateContext::current()
{
    ListDateContext context;
    const ListTodayFunction& today = todaySlot();
    context.today = today ? today() : QDate::currentDate();
    const QLocale locale = QLocale::system();
    if (locale.language() != QLocale::C) {
        const QString format = locale.dateFormat(QLocale::ShortFormat);
        const qsizetype d = format.indexOf(QLatin1Char('d'));
        const qsizetype m = format.indexOf(QLatin1Char('M'));
        context.dayBeforeMonth = d >= 0 && m >= 0 && d < m;
    }
    return context;
}

ListTodayFunction SetListParserToday(ListTodayFunction today)
{
    ListTodayFunction previous = std::move(todaySlot());
    todaySlot() = std::move(today);
    return previous;
}

QString FormatListDate(const QString& text, const ListDateContext& context)
{
    const std::optional<ListDate> when = parseListDate(text, context);
    if (!when)
        return text;
    // "yyyy/MM/dd HH:mm:ss", the year in four digits as the parser reads no more.
    int year = 0, month = 0, day = 0;
    when->date.getDate(&year, &month, &day);
    char16_t out[19] = { 0, 0, 0, 0, u'/', 0, 0, u'/', 0, 0, u' ', 0, 0, u':', 0, 0, u':', 0, 0 };
    const auto put = [&out](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, when->time.hour(), 2);
    put(14, when->time.minute(), 2);
    put(17, when->time.second(), 2);
    return QString(reinterpret_cast<const QChar*>(out), 19);
}

namespace {

struct Word {
    qsizetype start;
    qsizetype end; // one past the word
};

// The standard "ls -l" shape, read left to right: permissions, links, owner,
// optional group, size, month word, day, time or year, one blank, then the
// name with all its blanks. False for a line of any other shape.
bool readStandardUnixLine(
    const QString& line, QString& attributes, QString& size, QString& dateText, QString& name)
{
    std::array<Word, 8> words {};
    qsizetype at = 0;
    int count = 0;
    // At most eight words lie before the name; the name starts after the
    // blank that ends the time or year.
    while (count < 8) {
        while (at < line.size() && isBlank(line.at(at)))
            ++at;
        if (at >= line.size())
            break;
        const qsizetype start = at;
        while (at < line.size() && !isBlank(line.at(at)))
            ++at;
        words[size_t(count++)] = { start, at };
    }
    const auto text = [&](int i) {
        return QStringView(line).mid(
            words[size_t(i)].start, words[size_t(i)].end - words[size_t(i)].start);
    };
    const auto isTimeOrYear = [](QStringView s) {
        if (s.size() == 4 && allDigits(s))
            return true;
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        return colon >= 1 && colon <= 2 && s.size() - colon == 3 && allDigits(s.left(colon))
            && allDigits(s.mid(colon + 1));
    };
    const auto isDay = [](QStringView s) { return s.size() <= 2 && allDigits(s); };
    // The month's position: 4 without a group, 5 with one.
    for (const int month : { 5, 4 }) {
        if (count < month + 3)
            continue;
        const int sizeWord = month - 1;
        if (!allDigits(text(1)) || !allDigits(text(sizeWord)) || monthFromName(text(month)) == 0
            || !isDay(text(month + 1)) || !isTimeOrYear(text(month + 2)))
            continue;
        const QStringView permissions = text(0);
        if (permissions.size() < 10 || !QStringView(u"-dlbcps").contains(permissions.at(0)))
            continue;
        const qsizetype nameStart = words[size_t(month + 2)].end + 1;
        if (nameStart >= line.size())
            return false;
        attributes = permissions.toString();
        size = sizeText(text(sizeWord).toString());
        dateText = line.mid(
            words[size_t(month)].start, words[size_t(month + 2)].end - words[size_t(month)].start);
        name = line.mid(nameStart);
        return true;
    }
    return false;
}

} // namespace

QString getListFileInfo(const QString& line)
{
    return getListFileInfo(line, ListDateContext::current());
}

QString getListFileInfo(const QString& line, const ListDateContext& context)
{
    return ListingEntryText(ParseListLine(line, context));
}

std::optional<ListingEntry> ParseListLine(const QString& input, const ListDateContext& context)
{
    // Cut the line ends; p ends at the last blank (1-based, 1 when none).
    QString line = input;
    qsizetype p = line.size();
    while (p > 1 && !isBlank(line.at(p - 1))) {
        const QChar c = line.at(p - 1);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            line.truncate(p - 1);
        --p;
    }
    if (p == 1 && !line.isEmpty()
        && (line.at(0) == QLatin1Char('\r') || line.at(0) == QLatin1Char('\n')))
        line.clear();
    if (QStringView(line).trimmed().isEmpty())
        return std::nullopt;
    // NUL ends a local name early; a tab or line end would split the entry.
    if (HasControlCharacter(line))
        return std::nullopt;

    if (LeadingNumber(line) != 0) {
        // DOS style: date, time, <DIR> or size, the name from column 40.
        const QString name = mid1(line, 40);
        if (isNameOfNoEntry(name))
            return std::nullopt;
        const QString date = FormatListDate(mid1(line, 1, 20).trimmed(), context);
        QString attributes = mid1(line, 25, 6).trimmed();
        QString size;
        if (attributes == QLatin1String("<DIR>")) {
            size = QStringLiteral("0");
            attributes = QStringLiteral("d");
        } else {
            // The size is the last word before the name's column; a long one
            // reaches into columns 25-30, which then hold digits, not attributes.
            if (allDigits(attributes))
                attributes.clear();
            const QString before = line.left(39).trimmed();
            QString word = before.mid(before.lastIndexOf(QLatin1Char(' ')) + 1);
            word.remove(QLatin1Char(','));
            size = allDigits(word) ? sizeText(word) : QStringLiteral("0");
        }
        return ListingEntry { name, attributes, size, date };
    }

    // UNIX style: the standard shape left to right, so that a name holding a
    // year, a time or several blanks stays whole.
    {
        QString attributes, size, dateText, name;
        if (readStandardUnixLine(line, attributes, size, dateText, name)) {
            name = ownName(name);
            if (isNameOfNoEntry(name))
                return std::nullopt;
            return ListingEntry { name, attributes, size, FormatListDate(dateText, context) };
        }
    }
    // Any other shape: walk p back to the blank that ends the time or year column.
    while (p >= 7) {
        bool failed = false;
        const qsizetype from = p;
        for (qsizetype k = 1; k <= 4; ++k) {
            if (!isDigitOrColon(line.at(from - k - 1))) {
                --p;
                failed = true;
            }
        }
        if (!failed)
            break;
        while (p > 1 && !isBlank(line.at(p - 1)))
            --p;
    }
    if (p < 7)
        p = 0;

    const QString name = ownName(line.mid(p));
    if (isNameOfNoEntry(name))
        return std::nullopt;

    QString rest = line.left(p).trimmed();
    if (!rest.contains(QLatin1Char(' ')))
        return std::nullopt; // "total 12"

    const qsizetype firstBlank = rest.indexOf(QLatin1Char(' '));
    const QString attributes = rest.left(firstBlank).trimmed();
    rest = dropWord(rest); // permissions
    rest = dropWord(rest); // link count
    rest = dropWord(rest); // owner
    QString size = sizeText(rest);
    rest = dropWord(rest); // group, when there is one
    if (!rest.isEmpty() && isDigitOrColon(rest.at(0))) {
        size = sizeText(rest);
        rest = dropWord(rest);
    }
    return ListingEntry { name, attributes, size, FormatListDate(rest.trimmed(), context) };
}

namespace {

// Arrivals smaller than this are joined to the last one: a server writing
// a line per packet leaves no deque of tiny pieces.
constexpr qsizetype kJoinedChunk = 64 * 1024;

} // namespace

void ListLineAssembler::append(QByteArray&& bytes)
{
    if (bytes.isEmpty())
        return;
    m_pending += bytes.size();
    if (!m_chunks.empty() && m_chunks.back().size() + bytes.size() <= kJoinedChunk) {
        m_chunks.back().append(bytes);
        bytes.resize(0); // the caller's buffer stays, to be filled again
        return;
    }
    m_chunks.push_back(std::move(bytes));
}

bool ListLineAssembler::takeLine(QByteArray& line)
{
    // Where the next line feed lies: chunk k at lf.
    size_t k = m_searchChunk;
    qsizetype lf = -1;
    for (; k < m_chunks.size(); ++k) {
        qsizetype from = k == m_searchChunk ? m_searchFrom : 0;
        if (k == 0)
            from = std::max(from, m_start);
        lf = m_chunks[k].indexOf('\n', from);
        if (lf >= 0)
            break;
    }
    if (lf < 0) {
        if (!m_chunks.empty()) {
            m_searchChunk = m_chunks.size() - 1;
            m_searchFrom = m_chunks.back().size();
        }
        return false;
    }
    if (k == 0) {
        line = m_chunks.front().mid(m_start, lf - m_start);
    } else {
        // A line across arrivals: its pieces joined once.
        line = m_chunks.front().mid(m_start);
        for (size_t i = 1; i < k; ++i)
            line += m_chunks[i];
        line += QByteArrayView(m_chunks[k].constData(), lf);
        m_chunks.erase(m_chunks.begin(), m_chunks.begin() + qsizetype(k));
    }
    m_pending -= line.size() + 1;
    m_start = lf + 1;
    m_searchChunk = 0;
    m_searchFrom = 0;
    if (m_start == m_chunks.front().size()) {
        m_chunks.pop_front();
        m_start = 0;
    }
    return true;
}

QByteArray ListLineAssembler::pending() const
{
    QByteArray out;
    out.reserve(m_pending);
    for (size_t i = 0; i < m_chunks.size(); ++i)
        out += i == 0 ? QByteArrayView(m_chunks[0]).sliced(m_start) : QByteArrayView(m_chunks[i]);
    return out;
}

void ListLineAssembler::clear()
{
    m_chunks.clear();
    m_start = 0;
    m_pending = 0;
    m_searchChunk = 0;
    m_searchFrom = 0;
}
