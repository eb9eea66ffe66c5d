#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

class Money;

// The Brazilian regional formats that every text of the program uses, whatever the machine's
// locale: dd/MM/yyyy, hh:mm, "," decimals, "." thousands, "R$", Portuguese month and day names.
// Patterns follow Qt's date-time pattern letters (d dd ddd dddd M MM MMM MMMM yy yyyy h hh H HH
// m mm s ss z zzz AP ap, text in single quotes) with the names below.
class BrFormat {
public:
    static constexpr int CurrencyDecimals = 2;
    static constexpr QChar DateSeparator = QLatin1Char('/');
    static constexpr QChar DecimalSeparator = QLatin1Char(',');
    static constexpr QChar ThousandSeparator = QLatin1Char('.');
    static constexpr QChar TimeSeparator = QLatin1Char(':');
    static constexpr QChar ListSeparator = QLatin1Char(';');
    static QString currencySymbol() { return QStringLiteral("R$"); }
    static QString shortDateFormat() { return QStringLiteral("dd/MM/yyyy"); }
    static QString longDateFormat() { return QStringLiteral("dddd', 'd' de 'MMMM' de 'yyyy"); }
    static QString shortTimeFormat() { return QStringLiteral("hh:mm"); }
    static QString longTimeFormat() { return QStringLiteral("hh:mm:ss"); }
    static QString timeAMString() { return QStringLiteral("AM"); }
    static QString timePMString() { return QStringLiteral("PM"); }

    // Month 1..12 and weekday 1 (Sunday) .. 7 (Saturday).
    static QString shortMonthName(int month);
    static QString longMonthName(int month);
    static QString shortDayName(int dayOfWeek);
    static QString longDayName(int dayOfWeek);
    // Qt numbers the week from Monday = 1; this turns it into Sunday = 1.
    static int sundayFirst(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

    static QString format(const QDate& date, const QString& pattern);
    static QString format(const QTime& time, const QString& pattern);
    static QString format(const QDateTime& dateTime, const QString& pattern);

    static QString date(const QDate& d) { return format(d, shortDateFormat()); }
    static QString longDate(const QDate& d) { return format(d, longDateFormat()); }
    static QString time(const QTime& t) { return format(t, shortTimeFormat()); }
    static QString longTime(const QTime& t) { return format(t, longTimeFormat()); }
    static QString dateTime(const QDateTime& dt);
    // "02:00 PM de 24/12/2020": a moment on a 12-hour clock, as period titles and block
    // questions write it. Empty for an invalid moment.
    static QString dateTime12(const QDateTime& dt);

    // "1.234,56": a value with grouped thousands and the given number of decimals.
    static QString number(double value, int decimals);
    // A whole number of 10^-decimals units, exactly: scaled(123456, 2) == "1.234,56".
    static QString scaled(qint64 units, int decimals);
    static QString integer(qint64 value) { return scaled(value, 0); }
    // Up to two decimals, trailing zeros dropped, no grouping: 1.5 -> "1,5", 2.0 -> "2".
    static QString shortNumber(double value);
    // A file size: "#.## GB" above 1 GiB, "#.## MB" above 1 MiB, "#.## bytes" up to 1024
    // bytes, else "#.## KB".
    static QString fileSize(qint64 bytes);
    // "R$ 1.234,56"
    static QString money(const Money& value);

    // Reads d/M/yyyy (also with two-digit years, taken in 1930..2029); empty for anything else.
    static QDate parseDate(const QString& text);
    // Reads h:mm or h:mm:ss.
    static QTime parseTime(const QString& text);
    // Reads "1.234,56" or "1234,56".
    static std::optional<double> parseNumber(const QString& text);

    // A QLocale with Brazilian Portuguese for widgets (calendars, spin boxes); texts the
    // program composes itself go through the functions above.
    static QLocale locale();
    // Makes the Brazilian locale the process default.
    static void install();
};
