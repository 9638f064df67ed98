#include "ftpengine/ListParser.h"

#include "platform/helpers/LeadingNumber.h"
#include "platform/propertybag/CleanFileName.h"

#include <QLocale>
#include <QStringList>
#include <QTime>

#include <array>
#include <cmath>

namespace {

ListTodayFunction& todaySlot()
{
    static ListTodayFunction today;
    return today;
}

const QChar kTab(9);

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

int monthFromName(const QString& word)
{
    static const char* const names[]
        = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
    const QString w = word.toLower();
    if (w.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const QLatin1String full(names[m]);
        if (w.startsWith(full)) {
            // "Mar", "March", "Sept" ... but not "Marx".
            static const char* const longNames[] = { "january", "february", "march", "april", "may",
                "june", "july", "august", "september", "october", "november", "december" };
            const QString longName = QLatin1String(longNames[m]);
            if (longName.startsWith(w) || w == QLatin1String("sept"))
                return m + 1;
        }
    }
    return 0;
}

bool allDigits(const QString& s)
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

bool readYear(const QString& s, int& year)
{
    if (!allDigits(s) || (s.size() != 2 && s.size() != 4))
        return false;
    year = s.toInt();
    if (s.size() == 2)
        year = twoDigitYear(year);
    return true;
}

// "10:30", "10:30:15", "9:05PM"; ampm may also come as its own word.
bool readTime(QString s, const QString& ampmWord, QTime& time)
{
    QString ampm = ampmWord.toUpper();
    const QString upper = s.toUpper();
    if (upper.endsWith(QLatin1String("AM")) || upper.endsWith(QLatin1String("PM"))) {
        if (!ampm.isEmpty())
            return false;
        ampm = upper.right(2);
        s.chop(2);
    }
    if (!ampm.isEmpty() && ampm != QLatin1String("AM") && ampm != QLatin1String("PM"))
        return false;
    const QStringList parts = s.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int values[3] = { 0, 0, 0 };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!allDigits(parts[i]) || parts[i].size() > 2)
            return false;
        values[i] = parts[i].toInt();
    }
    int hour = values[0];
    if (!ampm.isEmpty()) {
        if (hour < 1 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        if (ampm == QLatin1String("PM"))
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

QDateTime parseListDate(const QString& text, const ListDateContext& context)
{
    QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
            if (!readTime(words.last(), QString(), time))
                return false;
            words.removeLast();
        }
        return true;
    };
    if (!takeTime() || words.isEmpty())
        return {};

    QDate date;
    const QDate today = context.today.isValid() ? context.today : QDate::currentDate();
    auto dayOf = [](QString s, int& day) {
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
        QString w = words[0];
        w.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
        const QStringList parts = w.split(QLatin1Char('-'));
        if (parts.size() < 2 || parts.size() > 3)
            return {};
        for (const QString& p : parts)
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
    return QDateTime(date, time);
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
    const QDateTime when = parseListDate(text, context);
    if (!when.isValid())
        return text;
    return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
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
        return line.mid(words[size_t(i)].start, words[size_t(i)].end - words[size_t(i)].start);
    };
    const auto isTimeOrYear = [](const QString& s) {
        if (s.size() == 4 && allDigits(s))
            return true;
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        return colon >= 1 && colon <= 2 && s.size() - colon == 3 && allDigits(s.left(colon))
            && allDigits(s.mid(colon + 1));
    };
    const auto isDay = [](const QString& s) { return s.size() <= 2 && allDigits(s); };
    // The month's position: 4 without a group, 5 with one.
    for (const int month : { 5, 4 }) {
        if (count < month + 3)
            continue;
        const int sizeWord = month - 1;
        if (!allDigits(text(1)) || !allDigits(text(sizeWord)) || monthFromName(text(month)) == 0
            || !isDay(text(month + 1)) || !isTimeOrYear(text(month + 2)))
            continue;
        const QString permissions = text(0);
        if (permissions.size() < 10 || !QStringLiteral("-dlbcps").contains(permissions.at(0)))
            continue;
        const qsizetype nameStart = words[size_t(month + 2)].end + 1;
        if (nameStart >= line.size())
            return false;
        attributes = permissions;
        size = sizeText(text(sizeWord));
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

QString getListFileInfo(const QString& input, const ListDateContext& context)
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
    if (line.trimmed().isEmpty())
        return QString();
    // NUL ends a local name early; a tab or line end would split the entry.
    if (HasControlCharacter(line))
        return QString();

    if (LeadingNumber(line) != 0) {
        // DOS style: date, time, <DIR> or size, the name from column 40.
        const QString name = mid1(line, 40);
        if (isNameOfNoEntry(name))
            return QString();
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
        return name + kTab + attributes + kTab + size + kTab + date;
    }

    // UNIX style: the standard shape left to right, so that a name holding a
    // year, a time or several blanks stays whole.
    {
        QString attributes, size, dateText, name;
        if (readStandardUnixLine(line, attributes, size, dateText, name)) {
            name = ownName(name);
            if (isNameOfNoEntry(name))
                return QString();
            return name + kTab + attributes + kTab + size + kTab
                + FormatListDate(dateText, context);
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
        return QString();

    QString rest = line.left(p).trimmed();
    if (!rest.contains(QLatin1Char(' ')))
        return QString(); // "total 12"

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
    const QString date = FormatListDate(rest.trimmed(), context);
    return name + kTab + attributes + kTab + size + kTab + date;
}

bool ListLineAssembler::takeLine(QByteArray& line)
{
    const qsizetype lf = m_buffer.indexOf('\n', m_start);
    if (lf < 0) {
        // Keep only the partial line; the taken lines go in one move.
        if (m_start > 0) {
            m_buffer.remove(0, m_start);
            m_start = 0;
        }
        return false;
    }
    line = m_buffer.mid(m_start, lf - m_start);
    m_start = lf + 1;
    return true;
}

void ListLineAssembler::clear()
{
    m_buffer.clear();
    m_start = 0;
}
