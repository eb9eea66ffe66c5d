/*
 * Formats and parses dates, times, numbers, money and file sizes in the Brazilian Portuguese way,
 * using fixed month and day names instead of the system's locale data. Every date and time
 * overload ends in `expand`, which walks a date-time pattern letter by letter and quotes text
 * between single quotes. Numbers go through `scaled`, which splits integer units into whole and
 * fraction and groups the whole part in threes. The parsers accept only day/month/year dates,
 * h:mm[:ss] times and Brazilian-grouped numbers. `install` makes the pt-BR locale the process
 * default.
 */
#include "core/brformat.h"

#include "core/money.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

namespace {

// Indexed by month - 1; the day tables below are indexed by day of week - 1, counting from Sunday.
const std::array<const char*, 12> kShortMonths = {"jan", "fev", "mar", "abr", "mai", "jun",
                                                  "jul", "ago", "set", "out", "nov", "dez"};
const std::array<const char*, 12> kLongMonths = {"janeiro",  "fevereiro", "março",    "abril",
                                                 "maio",     "junho",     "julho",    "agosto",
                                                 "setembro", "outubro",   "novembro", "dezembro"};
// Sunday first.
const std::array<const char*, 7> kShortDays = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
const std::array<const char*, 7> kLongDays = {"domingo",      "segunda-feira", "terça-feira",
                                              "quarta-feira", "quinta-feira",  "sexta-feira",
                                              "sábado"};

// Zero-pads on the left: pad(7, 2) gives "07". A wider value is kept whole, so pad(2024, 2) gives
// "2024".
QString pad(int value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// Whether the pattern holds an AM/PM marker outside quoted text (hours then count 1..12).
bool usesAmPm(const QString& pattern) {
    // A doubled quote flips the flag twice and leaves the quoting state as it was.
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('A') || c == QLatin1Char('a')))
            return true;
    }
    return false;
}

// Expands a date-time pattern; date or time may be invalid when the pattern does not use them.
QString expand(const QDate& date, const QTime& time, const QString& pattern) {
    QString out;
    // Decided once for the whole pattern, so an A or a anywhere makes every h show 12-hour time:
    // 13:05 with "hh:mm AP" shows 01:05.
    const bool twelveHour = usesAmPm(pattern);
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern[i];
        // A quote opens literal text up to the next single quote. Inside or outside it, two quotes
        // in a row give one quote character.
        if (c == QLatin1Char('\'')) {
            // Quoted text; two quotes in a row stand for one quote.
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            while (i < n) {
                if (pattern[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        // `run` counts repeated letters. Each case cuts it to the letters it used, so the rest are
        // read again: "ddddd" gives the long day name, then the day number unpadded.
        qsizetype run = 1;
        while (i + run < n && pattern[i + run] == c)
            ++run;
        const char l = c.toLatin1();
        switch (l) {
        case 'd':
            if (run >= 4) {
                out += BrFormat::longDayName(BrFormat::sundayFirst(date));
                run = 4;
            } else if (run == 3)
                out += BrFormat::shortDayName(BrFormat::sundayFirst(date));
            else
                out += pad(date.day(), static_cast<int>(run));
            break;
        case 'M':
            if (run >= 4) {
                out += BrFormat::longMonthName(date.month());
                run = 4;
            } else if (run == 3)
                out += BrFormat::shortMonthName(date.month());
            else
                out += pad(date.month(), static_cast<int>(run));
            break;
        // A single y is copied as is. Two or three give the year modulo 100 on two digits, and
        // four or more give four digits.
        case 'y':
            if (run >= 4) {
                out += pad(date.year(), 4);
                run = 4;
            } else if (run >= 2) {
                out += pad(date.year() % 100, 2);
                run = 2;
            } else
                out += c;
            break;
        case 'h': {
            // Capped at two letters, so "hhh" gives a two-digit hour followed by an unpadded one.
            run = qMin<qsizetype>(run, 2);
            int hour = time.hour();
            if (twelveHour) {
                // 0 becomes 12, and 13..23 become 1..11.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += pad(hour, static_cast<int>(run));
            break;
        }
        case 'H':
            run = qMin<qsizetype>(run, 2);
            out += pad(time.hour(), static_cast<int>(run));
            break;
        case 'm':
            run = qMin<qsizetype>(run, 2);
            out += pad(time.minute(), static_cast<int>(run));
            break;
        case 's':
            run = qMin<qsizetype>(run, 2);
            out += pad(time.second(), static_cast<int>(run));
            break;
        case 'z':
            // One or two z give the milliseconds unpadded. Three or more give exactly three
            // digits.
            if (run >= 3) {
                out += pad(time.msec(), 3);
                run = 3;
            } else
                out += QString::number(time.msec());
            break;
        case 'A':
        case 'a': {
            const bool pm = time.hour() >= 12;
            QString text = pm ? BrFormat::timePMString() : BrFormat::timeAMString();
            if (l == 'a')
                text = text.toLower();
            out += text;
            // An A or a directly followed by P or p is read as one marker taking both letters,
            // which is how "AP" in `dateTime12` prints once.
            if (i + 1 < n &&
                (pattern[i + 1] == QLatin1Char('P') || pattern[i + 1] == QLatin1Char('p')))
                run = 2;
            else
                run = 1;
            break;
        }
        default:
            // Any other character, such as '/' or ':', is copied with its whole run.
            out += QString(run, c);
            break;
        }
        i += run;
    }
    return out;
}

} // namespace

QString BrFormat::shortMonthName(int month) {
    return month >= 1 && month <= 12 ? QString::fromUtf8(kShortMonths[month - 1]) : QString();
}

QString BrFormat::longMonthName(int month) {
    return month >= 1 && month <= 12 ? QString::fromUtf8(kLongMonths[month - 1]) : QString();
}

QString BrFormat::shortDayName(int dayOfWeek) {
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? QString::fromUtf8(kShortDays[dayOfWeek - 1])
                                            : QString();
}

QString BrFormat::longDayName(int dayOfWeek) {
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? QString::fromUtf8(kLongDays[dayOfWeek - 1])
                                            : QString();
}

QString BrFormat::format(const QDate& date, const QString& pattern) {
    // Time letters in the pattern show 00:00:00 for a date.
    return date.isValid() ? expand(date, QTime(0, 0), pattern) : QString();
}

QString BrFormat::format(const QTime& time, const QString& pattern) {
    // Date letters in the pattern show 1 January 2000 for a time.
    return time.isValid() ? expand(QDate(2000, 1, 1), time, pattern) : QString();
}

QString BrFormat::format(const QDateTime& dateTime, const QString& pattern) {
    return dateTime.isValid() ? expand(dateTime.date(), dateTime.time(), pattern) : QString();
}

// The A in the pattern makes the hours run 01..12.
QString BrFormat::dateTime12(const QDateTime& dt) {
    return format(dt, QStringLiteral("hh:mm AP' de 'dd/MM/yyyy"));
}

QString BrFormat::dateTime(const QDateTime& dt) {
    return format(dt, shortDateFormat() + QLatin1Char(' ') + shortTimeFormat());
}

// `units` are counted in 10^-decimals: units -123456789 with 2 decimals gives whole 1234567 and
// fraction 89. That prints as "-1" sep "234" sep "567", then the decimal separator and "89".
QString BrFormat::scaled(qint64 units, int decimals) {
    const bool negative = units < 0;
    // Work on the magnitude as unsigned so that the lowest value does not overflow.
    quint64 magnitude = negative ? 0 - static_cast<quint64>(units) : static_cast<quint64>(units);
    quint64 divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;
    const quint64 whole = magnitude / divisor;
    const quint64 fraction = magnitude % divisor;

    QString digits = QString::number(whole);
    QString grouped;
    const qsizetype len = digits.size();
    for (qsizetype i = 0; i < len; ++i) {
        // A separator goes before every digit that leaves a multiple of three digits after it. For
        // seven digits that is before positions 1 and 4.
        if (i > 0 && (len - i) % 3 == 0)
            grouped += ThousandSeparator;
        grouped += digits[i];
    }
    QString out = negative ? QStringLiteral("-") + grouped : grouped;
    // The fraction is left-padded to `decimals` digits: 5 hundredths prints as "05".
    if (decimals > 0)
        out +=
            DecimalSeparator + QString::number(fraction).rightJustified(decimals, QLatin1Char('0'));
    return out;
}

QString BrFormat::shortNumber(double value) {
    // Rounds to hundredths, with no thousands grouping. 3.0 gives "3" and 2.50 gives "2" plus the
    // separator and "5".
    const qint64 hundredths = std::llround(value * 100.0);
    const qint64 whole = hundredths / 100;
    const qint64 fraction = std::llabs(hundredths % 100);
    // For -0.25 the integer part is 0, which loses the sign, so "-" is added by hand to give "-0"
    // plus the separator and "25".
    QString out =
        (hundredths < 0 && whole == 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(2, QLatin1Char('0'));
        if (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        out += DecimalSeparator + digits;
    }
    return out;
}

// The bounds are binary. Exactly 1024 bytes reads "1024 bytes", 1536 reads "1" separator "5 KB",
// and exactly 1 MiB still reads "1024 KB".
QString BrFormat::fileSize(qint64 bytes) {
    constexpr double KiB = 1024.0;
    constexpr double MiB = KiB * 1024.0;
    constexpr double GiB = MiB * 1024.0;
    const auto size = static_cast<double>(bytes);
    if (size > GiB)
        return shortNumber(size / GiB) + QStringLiteral(" GB");
    if (size > MiB)
        return shortNumber(size / MiB) + QStringLiteral(" MB");
    if (size <= KiB)
        return shortNumber(size) + QStringLiteral(" bytes");
    return shortNumber(size / KiB) + QStringLiteral(" KB");
}

QString BrFormat::number(double value, int decimals) {
    // NaN and infinities give an empty string.
    if (!std::isfinite(value))
        return QString();
    double factor = 1;
    for (int i = 0; i < decimals; ++i)
        factor *= 10;
    // Scaled and rounded to the nearest unit before formatting: 1234.567 with 2 decimals becomes
    // 123457 units.
    return scaled(static_cast<qint64>(std::llround(value * factor)), decimals);
}

QString BrFormat::money(const Money& value) {
    return currencySymbol() + QLatin1Char(' ') + value.toString();
}

QDate BrFormat::parseDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2)
        year += year < 30 ? 2000 : 1900;
    return {year, m.captured(2).toInt(), m.captured(1).toInt()};
}

QTime BrFormat::parseTime(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    // Without seconds the third group is empty and reads as 0. Out-of-range parts such as 25:00
    // give an invalid QTime.
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

std::optional<double> BrFormat::parseNumber(const QString& text) {
    // Accepts either bare digits or full groups of three after a 1-3 digit head, then an optional
    // comma fraction. "1.234,5" and "1234,5" pass, while "12.34" and "1,234" fail.
    static const QRegularExpression re(
        QStringLiteral("^\\s*-?(\\d{1,3}(\\.\\d{3})+|\\d+)(,\\d+)?\\s*$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    QString plain = text.trimmed();
    plain.remove(ThousandSeparator);
    plain.replace(DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double v = plain.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QLocale BrFormat::locale() {
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

void BrFormat::install() {
    // Default-constructed QLocale objects made after this call use pt-BR.
    QLocale::setDefault(locale());
}
