/*
 * Computes the check digits used in boleto fields and validates CPF and CNPJ numbers.
 * mod11Remainder is the shared weighted sum behind barcodeDigit, mod11 and doubleDigit. mod10
 * alternates weights 2 and 1 from the right. The CPF and CNPJ checks strip punctuation with
 * documentDigits, then check length and characters and refuse uniform strings. They then recompute
 * both check digits from fixed weight tables and compare them with the last two characters.
 */
#include "billing/boleto/checkdigits.h"

namespace boleto {

namespace {

int digitAt(QStringView digits, qsizetype i) {
    // The character is read as its code minus '0', so a letter gives a value above 9 rather than
    // failing.
    return digits[i].unicode() - '0';
}

QChar digitChar(int d) {
    return QChar(u'0' + d);
}

// CPF/CNPJ digit: weights given left to right; 0 when r < 2, else 11 - r.
int documentDigit(QStringView base, const int* weights) {
    int sum = 0;
    for (qsizetype i = 0; i < base.size(); ++i)
        sum += (base[i].unicode() - '0') * weights[i];
    const int r = sum % 11;
    // Example: a sum of 100 leaves r 1, giving digit 0; a sum of 103 leaves r 4, giving digit 7.
    return r < 2 ? 0 : 11 - r;
}

bool allSame(QStringView text) {
    for (const QChar c : text)
        if (c != text.front())
            return false;
    // An empty text counts as all the same, since the loop never runs; the callers check length
    // first.
    return true;
}

} // namespace

QChar barcodeDigit(QStringView digits43) {
    const int r = mod11Remainder(digits43, 9);
    const int dv = 11 - r;
    // Remainders 0 and 1 give dv 11 and 10, which become '1'; r 4 gives 7.
    return (dv == 0 || dv == 10 || dv == 11) ? QLatin1Char('1') : digitChar(dv);
}

QChar mod10(QStringView digits) {
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const int product = digitAt(digits, i) * weight;
        // A product never exceeds 18, so adding its tens and units suffices: 14 adds 1 + 4 = 5.
        sum += product / 10 + product % 10;
        weight = weight == 2 ? 1 : 2;
    }
    // The outer % 10 turns a sum already ending in 0 into digit 0 rather than 10; a sum of 23
    // gives 7.
    return digitChar((10 - sum % 10) % 10);
}

int mod11Remainder(QStringView digits, int maxWeight) {
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digitAt(digits, i) * weight;
        // With maxWeight 9 the weights run 2, 3, ..., 9, 2, 3, ... starting at the rightmost
        // digit.
        weight = weight == maxWeight ? 2 : weight + 1;
    }
    return sum % 11;
}

QChar mod11(QStringView digits, int maxWeight) {
    const int r = mod11Remainder(digits, maxWeight);
    // Remainders 2 to 10 give 11 - r, which is 9 down to 1.
    return r < 2 ? QLatin1Char('0') : digitChar(11 - r);
}

QString doubleDigit(QStringView digits) {
    int d1 = mod10(digits).unicode() - '0';
    QString withD1 = digits.toString() + digitChar(d1);
    int r = mod11Remainder(withD1, 7);
    // A remainder of 1 has no digit: the first digit is raised until it goes away.
    while (r == 1) {
        // The new digit has weight 2, so raising it moves the remainder from 1 to 3, or to 5 when
        // 9 wraps to 0. The loop therefore runs at most once.
        d1 = (d1 + 1) % 10;
        withD1.back() = digitChar(d1);
        r = mod11Remainder(withD1, 7);
    }
    const int d2 = r == 0 ? 0 : 11 - r;
    QString out(2, digitChar(d1));
    out[1] = digitChar(d2);
    return out;
}

QString documentDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Only the four separators are dropped; any other character stays, so the length and character
    // checks can reject it.
    for (const QChar c : text)
        if (c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char('-') &&
            c != QLatin1Char(' '))
            out += c;
    return out;
}

bool isValidCpf(const QString& text) {
    const QString d = documentDigits(text);
    if (d.size() != 11)
        return false;
    for (const QChar c : d)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    if (allSame(d))
        return false;
    static constexpr int w1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int w2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    // The first digit comes from the nine base digits with weights 10..2. The second comes from
    // those nine plus the first check digit, with weights 11..2.
    return documentDigit(QStringView(d).first(9), w1) == digitAt(d, 9) &&
           documentDigit(QStringView(d).first(10), w2) == digitAt(d, 10);
}

bool isValidCnpj(const QString& text) {
    const QString d = documentDigits(text);
    if (d.size() != 14)
        return false;
    // Since 2026 the 12 base positions may hold upper-case letters (counted as their code
    // minus 48); the two check digits stay numeric.
    for (qsizetype i = 0; i < 14; ++i) {
        const QChar c = d[i];
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!digit && !(letter && i < 12))
            return false;
    }
    if (allSame(d))
        return false;
    static constexpr int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return documentDigit(QStringView(d).first(12), w1) == digitAt(d, 12) &&
           documentDigit(QStringView(d).first(13), w2) == digitAt(d, 13);
}

bool isValidCpfCnpj(const QString& text) {
    const qsizetype n = documentDigits(text).size();
    // The length of the stripped text picks the check; any length other than 11 or 14 is invalid.
    return n == 11 ? isValidCpf(text) : (n == 14 && isValidCnpj(text));
}

} // namespace boleto
