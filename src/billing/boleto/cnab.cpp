/*
 * Builds CNAB 240 and CNAB 400 remittance files for boletos and reads the banks' return and
 * remittance files back. Per-bank tables hold the layout versions, field positions, detail record
 * type and the occurrence codes that count as paid. remittance validates the account and then
 * fills one fixed-width Record per header, detail and trailer, stopping at the first refusal any
 * Record collects. writeRemittance saves that text through QSaveFile. readReturn streams lines,
 * takes the layout and bank from the first line, and hands each title to a callback, pairing CNAB
 * 240 segments T and U; a LineReader per line keeps the first parse error.
 */
#include "billing/boleto/cnab.h"

#include "billing/boleto/checkdigits.h"
#include "billing/boleto/fields.h"
#include "core/plaintext.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <array>

namespace boleto {

namespace {

// Every record is followed by CR LF, which readReturn strips again with lineBody.
constexpr const char* crlf = "\r\n";

// ---- Per-bank differences.

struct Bank240 {
    // Three-digit code compared with Account::bank and with positions 1-3 of every 240 record read
    // back.
    const char* bank;
    // Written at file header positions 164-166.
    const char* fileVersion;
    // Written at batch header positions 14-16.
    const char* batchVersion;
    // Unused slots are nullptr, which isPaidCode skips.
    std::array<const char*, 3> paid; // the occurrence codes that mean paid
};

// Nosso-número positions of segment P and T; the others use 38-57 left-aligned.
struct Slot {
    // Positions are 1-based and inclusive, as Record and slice take them.
    int from;
    int to;
};

// Bank 104 with layout "sigcb" is matched before the generic table, so it gets its own versions
// rather than the first "104" row. Returns nullptr for banks with no CNAB 240 row.
const Bank240* bank240(const Account& a) {
    static const Bank240 banks[] = {
        {"001", "083", "042", {"06", "17", nullptr}},
        {"237", "084", "042", {"06", "17", nullptr}},
        {"341", "040", "030", {"06", "08", "10"}},
        {"104", "050", "030", {"06", "46", nullptr}},
        {"033", "040", "030", {"06", "17", nullptr}},
        {"756", "081", "040", {"06", "17", nullptr}},
        {"748", "081", "040", {"06", "17", nullptr}},
        {"085", "087", "045", {"06", nullptr, nullptr}},
    };
    static const Bank240 caixaSigcb = {"104", "101", "060", {"06", "46", nullptr}};
    if (a.bank == QLatin1String("104") && a.layout == QLatin1String("sigcb"))
        return &caixaSigcb;
    for (const Bank240& b : banks)
        if (a.bank == QLatin1String(b.bank))
            return &b;
    return nullptr;
}

// Used both when writing segment P and when reading segments P and T, so the writer and the reader
// agree on where the number sits.
Slot nossoNumeroSlot240(const QString& bank) {
    if (bank == QLatin1String("033"))
        return {41, 53};
    if (bank == QLatin1String("341"))
        return {41, 48};
    if (bank == QLatin1String("104"))
        return {40, 56};
    if (bank == QLatin1String("756"))
        return {38, 47};
    // Every other bank, for example 001, uses 38-57.
    return {38, 57};
}

// Right-aligned, zero-filled slots hold the number; the general 38-57 one holds it as text.
bool leftAligned240(const QString& bank) {
    // Bank 756 is excluded by name because its slot also starts at 38 but is right-aligned. Only
    // banks that fall to the default 38-57 slot get true.
    return nossoNumeroSlot240(bank).from == 38 && bank != QLatin1String("756");
}

struct Bank400 {
    const char* bank;
    // Where remittance details put the nosso número.
    Slot nossoNumero;
    // Where return details carry it. It differs from the remittance slot for 756 and 748.
    Slot returnNossoNumero;
    // A six-position slot is read as DDMMAA; the eight-position slot of 748 is read as AAAAMMDD.
    Slot credit; // {0, 0}: the bank sends none
    // Codes that, together with a positive paid value, mark a returned title as paid. Unused slots
    // are nullptr.
    std::array<const char*, 5> paid;
    // First byte of detail records: '7' for 001 and '1' for the rest. Return lines with another
    // first byte, other than the '9' trailer, are skipped.
    char detailType;
};

// Linear lookup by normalized bank code; nullptr when the bank has no CNAB 400 row.
const Bank400* bank400(const QString& bank) {
    static const Bank400 banks[] = {
        {"237", {71, 82}, {71, 82}, {296, 301}, {"06", "15", "17", nullptr, nullptr}, '1'},
        {"341", {63, 70}, {63, 70}, {296, 301}, {"06", "07", "08", "10", "59"}, '1'},
        {"001", {64, 80}, {64, 80}, {176, 181}, {"05", "06", "07", "08", "15"}, '7'},
        {"104", {57, 73}, {57, 73}, {294, 299}, {"21", "22", nullptr, nullptr, nullptr}, '1'},
        {"033", {63, 70}, {63, 70}, {296, 301}, {"06", "07", "08", "16", "17"}, '1'},
        {"756", {63, 74}, {63, 73}, {176, 181}, {"05", "06", nullptr, nullptr, nullptr}, '1'},
        {"748", {48, 56}, {48, 62}, {329, 336}, {"06", "15", "16", nullptr, nullptr}, '1'},
        // The public layouts give no credit date nor paid codes of their own for these three:
        // liquidation (06) is the one taken as paid.
        {"041", {63, 72}, {63, 72}, {0, 0}, {"06", nullptr, nullptr, nullptr, nullptr}, '1'},
        {"004", {63, 70}, {63, 70}, {0, 0}, {"06", nullptr, nullptr, nullptr, nullptr}, '1'},
        {"399", {63, 73}, {63, 73}, {0, 0}, {"06", nullptr, nullptr, nullptr, nullptr}, '1'},
    };
    for (const Bank400& b : banks)
        if (bank == QLatin1String(b.bank))
            return &b;
    return nullptr;
}

template <std::size_t N>
bool isPaidCode(const std::array<const char*, N>& codes, QByteArrayView code) {
    for (const char* c : codes)
        if (c && code == QByteArrayView(c))
            return true;
    return false;
}

// The bank code, or the text as given when it is none (refused later as an unknown bank).
QString normalBank(const QString& bank) {
    // An empty code falls back to the given text, so the later lookups report the text the caller
    // passed.
    const QString code = bankCode(bank);
    return code.isEmpty() ? bank : code;
}

// ---- Writing records.

// One fixed-width record; positions are 1-based and inclusive. Keeps the first refusal.
class Record {
public:
    // The record starts as all spaces, so any position no setter touches stays blank.
    explicit Record(int width)
        : m_data(width, ' ') {}

    // ASCII as it is, left-aligned, cut to the slot.
    void raw(int from, int to, QByteArrayView value) {
        // Bytes past the slot are dropped, and a shorter value leaves the rest of the slot as it
        // was. For example, raw(1, 3, "04") writes two bytes.
        const int width = to - from + 1;
        std::copy_n(value.data(), std::min<qsizetype>(value.size(), width),
                    m_data.begin() + from - 1);
    }
    // Upper-case ASCII without accents, left-aligned, cut to the slot.
    void text(int from, int to, const QString& value) {
        // Any character at 0x80 or above sends the whole value through cnabText, which removes
        // accents before the copy.
        for (const QChar c : value)
            if (c.unicode() >= 0x80)
                return raw(from, to, cnabText(value));
        // Plain ASCII needs no decomposition.
        const qsizetype n = std::min<qsizetype>(value.size(), to - from + 1);
        char* out = m_data.data() + from - 1;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = value[i].unicode();
            // Control characters become spaces and lower-case ASCII becomes upper case; "ab\t" is
            // written as "AB ".
            out[i] = c < 0x20 || c == 0x7F    ? ' '
                     : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A')
                                              : static_cast<char>(c);
        }
    }
    // A digit text (letters allowed where a CNPJ may hold them), right-aligned, zero-filled;
    // refused when its significant part does not fit.
    void digits(int from, int to, QStringView value, const QString& label) {
        const int width = to - from + 1;
        // Leading zeros are dropped only while the text is too wide, so "000123" in a
        // four-position slot becomes "0123".
        while (value.size() > width && value.front() == QLatin1Char('0'))
            value = value.sliced(1);
        // Letters A-Z pass because CNPJ bases may hold them. Any other character, a space
        // included, refuses the field.
        for (const QChar c : value)
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                  (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
                return refuse(QStringLiteral("O campo %1 aceita só dígitos.").arg(label));
        // A refusal leaves the slot unwritten; the caller sees it only through error().
        if (value.size() > width)
            return refuse(QStringLiteral("O campo %1 não cabe nas posições %2-%3.")
                              .arg(label)
                              .arg(from)
                              .arg(to));
        char* out = m_data.data() + from - 1;
        // "123" in positions 53-57 becomes "00123".
        const qsizetype pad = width - value.size();
        std::fill_n(out, pad, '0');
        for (qsizetype i = 0; i < value.size(); ++i)
            out[pad + i] = static_cast<char>(value[i].unicode());
    }
    void num(int from, int to, qint64 value, const QString& label) {
        // Refused before the loop, because % on a negative value gives negative digits.
        if (value < 0)
            return refuse(QStringLiteral("O campo %1 não pode ser negativo.").arg(label));
        // Twenty places hold any non-negative qint64, which has at most 19 digits.
        char16_t buffer[20];
        int n = 0;
        // Digits fill the buffer from its end backwards; do/while makes zero produce "0".
        do {
            buffer[19 - n++] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value > 0);
        // digits() then zero-fills the value and refuses it when it is too wide for the slot.
        digits(from, to, QStringView(buffer + 20 - n, n), label);
    }
    void money(int from, int to, Money value, const QString& label) {
        // Amounts go out as the integer that cents() returns, zero-filled to the slot.
        num(from, to, value.cents(), label);
    }
    // DDMMAAAA; zeros for no date.
    void date8(int from, const QDate& d) {
        if (d.isValid()) {
            // Each part is zero-padded, so day 5 is written as "05".
            putDigits(from, 2, d.day());
            putDigits(from + 2, 2, d.month());
            putDigits(from + 4, 4, d.year());
        } else {
            raw(from, from + 7, "00000000");
        }
    }
    // DDMMAA; zeros for no date.
    void date6(int from, const QDate& d) {
        if (d.isValid()) {
            putDigits(from, 2, d.day());
            putDigits(from + 2, 2, d.month());
            // Only the last two digits of the year are kept.
            putDigits(from + 4, 2, d.year() % 100);
        } else {
            raw(from, from + 5, "000000");
        }
    }
    // HHMMSS.
    void time6(int from, const QTime& t) {
        putDigits(from, 2, t.hour());
        putDigits(from + 2, 2, t.minute());
        putDigits(from + 4, 2, t.second());
    }
    void refuse(const QString& message) {
        // Only the first refusal is kept, so the message names the earliest failing field in write
        // order.
        if (m_error.isEmpty())
            m_error = message;
    }
    const QString& error() const { return m_error; }
    const QByteArray& data() const { return m_data; }

private:
    // `width` digits of a value known to fit.
    void putDigits(int from, int width, int value) {
        // Writes from the rightmost position leftwards, with zeros once the value reaches 0.
        for (int i = width - 1; i >= 0; --i) {
            m_data[from - 1 + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }

    // Its size is fixed at construction to the record width; every setter writes in place.
    QByteArray m_data;
    QString m_error;
};

// 1 CPF, 2 CNPJ.
int inscriptionType(const QString& document) {
    // Anything other than 11 digits, an empty document included, counts as CNPJ (2).
    return documentDigits(document).size() == 11 ? 1 : 2;
}

QString titleName(const Title& t, int index) {
    // Titles without a nosso número are named by their 1-based position in the list.
    return t.nossoNumero.isEmpty() ? QStringLiteral("%1").arg(index + 1) : t.nossoNumero;
}

// The digits of a field through Fields (padded) or empty on refusal.
QString pad(const QString& value, int width, const QString& label, QString& error) {
    // The error is set only while it is still empty, so a chain of pad calls reports the first
    // failing field.
    Fields f;
    const QString out = f.num(value, width, label);
    if (!f.ok() && error.isEmpty())
        error = f.error();
    return out;
}

// ---- CNAB 240.

void header240(Record& r, const Account& a, const Bank240& b, const RemittanceInfo& info,
               const QDateTime& now) {
    // Position 8 is the record type that readReturn checks; the file header has 0 there.
    r.raw(1, 3, a.bank.toLatin1());
    r.raw(4, 8, "00000");
    r.num(18, 18, inscriptionType(a.holderDocument), QStringLiteral("Tipo de inscrição"));
    r.digits(19, 32, documentDigits(a.holderDocument), QStringLiteral("CPF/CNPJ do beneficiário"));
    // The convenio, or the beneficiary code when no convenio is set, written as text.
    r.text(33, 52, a.convenio.isEmpty() ? a.beneficiaryCode : a.convenio);
    r.digits(53, 57, a.agency, QStringLiteral("Agência"));
    r.text(58, 58, a.agencyDv);
    r.digits(59, 70, a.account, QStringLiteral("Conta"));
    r.text(71, 71, a.accountDv);
    r.text(73, 102, a.holderName);
    r.text(103, 132, bankName(a.bank));
    // Position 143 marks the file kind: readReturn reads 1 as a remittance and 2 as a return.
    r.raw(143, 143, "1");
    r.date8(144, now.date());
    r.time6(152, now.time());
    // A fileSequence that needs more than six digits refuses the header.
    r.num(158, 163, info.fileSequence, QStringLiteral("Número sequencial do arquivo"));
    r.raw(164, 166, b.fileVersion);
    r.raw(167, 171, "01600");
}

void batchHeader240(Record& r, const Account& a, const Bank240& b, const RemittanceInfo& info,
                    const QDateTime& now) {
    r.raw(1, 3, a.bank.toLatin1());
    // Record type 1 at position 8.
    r.raw(4, 8, "00011");
    r.raw(9, 11, "R01");
    r.raw(14, 16, b.batchVersion);
    r.num(18, 18, inscriptionType(a.holderDocument), QStringLiteral("Tipo de inscrição"));
    r.digits(19, 33, documentDigits(a.holderDocument), QStringLiteral("CPF/CNPJ do beneficiário"));
    r.text(34, 53, a.convenio.isEmpty() ? a.beneficiaryCode : a.convenio);
    r.digits(54, 58, a.agency, QStringLiteral("Agência"));
    r.text(59, 59, a.agencyDv);
    r.digits(60, 71, a.account, QStringLiteral("Conta"));
    r.text(72, 72, a.accountDv);
    r.text(74, 103, a.holderName);
    r.text(104, 143, info.message1);
    r.text(144, 183, info.message2);
    r.num(184, 191, info.batchSequence, QStringLiteral("Número da remessa"));
    r.date8(192, now.date());
    r.raw(200, 207, "00000000");
}

// Shared start of segments P and Q: record type 3 at position 8, the running sequence at 9-13 and
// the segment letter at 14.
void detailStart240(Record& r, const Account& a, int sequence, char segment, const Title& t) {
    r.raw(1, 3, a.bank.toLatin1());
    r.raw(4, 8, "00013");
    r.num(9, 13, sequence, QStringLiteral("Sequência do registro"));
    r.raw(14, 14, QByteArray(1, segment));
    // t.movement must fit in two digits.
    r.num(16, 17, t.movement, QStringLiteral("Código de movimento"));
}

void segmentP(Record& r, const Account& a, const Title& t, const QString& nossoNumero) {
    r.digits(18, 22, a.agency, QStringLiteral("Agência"));
    r.text(23, 23, a.agencyDv);
    r.digits(24, 35, a.account, QStringLiteral("Conta"));
    r.text(36, 36, a.accountDv);
    const Slot slot = nossoNumeroSlot240(a.bank);
    // Bank 341 also puts its carteira at 38-40 and the nosso-número digit at 49, around its 41-48
    // slot. A digit that cannot be computed is written as 0.
    if (a.bank == QLatin1String("341")) {
        r.digits(38, 40, a.carteira, QStringLiteral("Carteira"));
        QString dac;
        const Result<QString> dv = nossoNumeroDigit(a, t);
        if (dv)
            dac = *dv;
        r.raw(49, 49, dac.isEmpty() ? QByteArray("0") : dac.toLatin1());
    }
    // Left-aligned slots take the text through raw, which does not check the fit, so the width is
    // checked here. raw still writes the part that fits, but the refusal keeps the record out of
    // the file.
    if (leftAligned240(a.bank)) {
        if (nossoNumero.size() > slot.to - slot.from + 1)
            r.refuse(QStringLiteral("O nosso número não cabe nas posições %1-%2.")
                         .arg(slot.from)
                         .arg(slot.to));
        r.raw(slot.from, slot.to, nossoNumero.toLatin1());
    } else {
        // Right-aligned slots zero-fill the value and refuse non-digits or oversize values.
        r.digits(slot.from, slot.to, nossoNumero, QStringLiteral("Nosso número"));
    }
    r.raw(58, 62, "11122");
    // Falls back to the nosso número when the title has no document number; positions 196-220
    // follow the same rule.
    r.text(63, 77, t.documentNumber.isEmpty() ? t.nossoNumero : t.documentNumber);
    r.date8(78, t.due);
    r.money(86, 100, t.value, QStringLiteral("Valor do título"));
    r.raw(101, 106, "000000");
    r.digits(107, 108, t.documentKind, QStringLiteral("Espécie"));
    r.raw(109, 109, "N");
    r.date8(110, t.issued);
    // Late interest per day from the due date, or exempt.
    r.raw(118, 118, t.interestPerDay.cents() > 0 ? "1" : "3");
    // The interest start date is written only when interest is charged; otherwise it is zeros.
    r.date8(119, t.interestPerDay.cents() > 0 ? t.due : QDate());
    r.money(127, 141, t.interestPerDay, QStringLiteral("Juros de mora"));
    // Discount code 1 with its date when a discount is set, otherwise 0 and a zero date.
    r.raw(142, 142, t.discount.cents() > 0 ? "1" : "0");
    r.date8(143, t.discount.cents() > 0 ? t.discountDate : QDate());
    r.money(151, 165, t.discount, QStringLiteral("Desconto"));
    r.money(166, 180, Money(), QStringLiteral("IOF"));
    r.money(181, 195, t.rebate, QStringLiteral("Abatimento"));
    r.text(196, 220, t.documentNumber.isEmpty() ? t.nossoNumero : t.documentNumber);
    r.raw(221, 227, "3000000");
    r.raw(228, 229, "09");
    r.raw(230, 239, "0000000000");
}

void segmentQ(Record& r, const Title& t) {
    // Type and document come from the same stripped text that remittance has already checked with
    // isValidCpfCnpj.
    r.num(18, 18, inscriptionType(t.payerDocument), QStringLiteral("Tipo de inscrição do pagador"));
    r.digits(19, 33, documentDigits(t.payerDocument), QStringLiteral("CPF/CNPJ do pagador"));
    r.text(34, 73, t.payerName);
    r.text(74, 113, t.payerAddress);
    r.text(114, 128, t.payerDistrict);
    // The CEP loses its punctuation first; any remaining non-digit refuses the record.
    r.digits(129, 136, documentDigits(t.payerCep), QStringLiteral("CEP do pagador"));
    r.text(137, 151, t.payerCity);
    r.text(152, 153, t.payerState);
    r.raw(154, 169, "0000000000000000");
    r.raw(210, 212, "000");
}

// ---- CNAB 400.

void header400(Record& r, const Account& a, const RemittanceInfo& info, const QDateTime& now) {
    // readReturn checks the first nine bytes to tell a remittance (01REMESSA) from a return
    // (02RETORNO).
    r.raw(1, 26, "01REMESSA01COBRANCA       ");
    // Positions 27-46 depend on the bank: a 20-digit company code for 237, agency and account with
    // their digits for 001, and agency, account and account digit for the others.
    if (a.bank == QLatin1String("237")) {
        r.digits(27, 46, a.convenio.isEmpty() ? a.beneficiaryCode : a.convenio,
                 QStringLiteral("Código da empresa"));
    } else if (a.bank == QLatin1String("001")) {
        r.digits(27, 30, a.agency, QStringLiteral("Agência"));
        r.text(31, 31, a.agencyDv);
        r.digits(32, 39, a.account, QStringLiteral("Conta"));
        r.text(40, 40, a.accountDv);
        r.raw(41, 46, "000000");
    } else {
        r.digits(27, 30, a.agency, QStringLiteral("Agência"));
        r.digits(31, 45, a.account, QStringLiteral("Conta"));
        r.text(46, 46, a.accountDv);
    }
    r.text(47, 76, a.holderName);
    // readReturn takes the bank of a 400 file from these positions.
    r.raw(77, 79, a.bank.toLatin1());
    r.text(80, 94, bankName(a.bank));
    r.date6(95, now.date());
    if (a.bank == QLatin1String("237")) {
        r.raw(109, 110, "MX");
        r.num(111, 117, info.fileSequence, QStringLiteral("Número sequencial do arquivo"));
    } else if (a.bank == QLatin1String("001")) {
        r.num(101, 107, info.fileSequence, QStringLiteral("Número sequencial do arquivo"));
        r.digits(130, 136, a.convenio, QStringLiteral("Convênio"));
    }
    // The header is record 1; detail records continue from 2.
    r.raw(395, 400, "000001");
}

void detail400(Record& r, const Account& a, const Bank400& b, const Title& t,
               const QString& nossoNumero, int sequence) {
    // This is the byte readReturn matches to pick out detail lines.
    r.raw(1, 1, QByteArray(1, b.detailType));
    r.num(2, 3, inscriptionType(a.holderDocument), QStringLiteral("Tipo de inscrição"));
    r.digits(4, 17, documentDigits(a.holderDocument), QStringLiteral("CPF/CNPJ do beneficiário"));
    if (a.bank == QLatin1String("237")) {
        r.raw(21, 21, "0");
        r.digits(22, 24, a.carteira, QStringLiteral("Carteira"));
        r.digits(25, 29, a.agency, QStringLiteral("Agência"));
        r.digits(30, 36, a.account, QStringLiteral("Conta"));
        r.text(37, 37, a.accountDv);
    } else if (a.bank == QLatin1String("001")) {
        r.digits(18, 21, a.agency, QStringLiteral("Agência"));
        r.text(22, 22, a.agencyDv);
        r.digits(23, 30, a.account, QStringLiteral("Conta"));
        r.text(31, 31, a.accountDv);
        r.digits(32, 38, a.convenio, QStringLiteral("Convênio"));
    } else {
        r.digits(18, 21, a.agency, QStringLiteral("Agência"));
        r.digits(22, 33, a.account, QStringLiteral("Conta"));
        r.text(34, 34, a.accountDv);
    }
    // In CNAB 400 the bank's slot is always right-aligned and zero-filled.
    r.digits(b.nossoNumero.from, b.nossoNumero.to, nossoNumero, QStringLiteral("Nosso número"));
    if (a.bank == QLatin1String("341"))
        r.digits(84, 86, a.carteira, QStringLiteral("Carteira"));
    r.num(109, 110, t.movement, QStringLiteral("Código de ocorrência"));
    r.text(111, 120, t.documentNumber.isEmpty() ? t.nossoNumero : t.documentNumber);
    r.date6(121, t.due);
    r.money(127, 139, t.value, QStringLiteral("Valor do título"));
    r.raw(140, 142, a.bank.toLatin1());
    r.raw(143, 147, "00000");
    r.digits(148, 149, t.documentKind, QStringLiteral("Espécie"));
    r.raw(150, 150, "N");
    r.date6(151, t.issued);
    r.raw(157, 160, "0000");
    r.money(161, 173, t.interestPerDay, QStringLiteral("Juros de mora"));
    r.date6(174, t.discount.cents() > 0 ? t.discountDate : QDate());
    r.money(180, 192, t.discount, QStringLiteral("Desconto"));
    r.money(193, 205, Money(), QStringLiteral("IOF"));
    r.money(206, 218, t.rebate, QStringLiteral("Abatimento"));
    r.num(219, 220, inscriptionType(t.payerDocument),
          QStringLiteral("Tipo de inscrição do pagador"));
    r.digits(221, 234, documentDigits(t.payerDocument), QStringLiteral("CPF/CNPJ do pagador"));
    r.text(235, 274, t.payerName);
    r.text(275, 314, t.payerAddress);
    // The CEP is written for every bank; district, city and state are left blank for 237.
    r.digits(327, 334, documentDigits(t.payerCep), QStringLiteral("CEP do pagador"));
    if (a.bank != QLatin1String("237")) {
        r.text(315, 326, t.payerDistrict);
        r.text(335, 349, t.payerCity);
        r.text(350, 351, t.payerState);
    }
    // The sequence must fit in six positions, which limits how many titles a file can hold.
    r.num(395, 400, sequence, QStringLiteral("Sequência do registro"));
}

// Returns a copy with the bank normalized to its code and fails on an unsupported bank or an
// invalid holder document. Every writer after it compares a.bank against plain codes.
Result<Account> checkedAccount(const Account& account) {
    Account a = account;
    a.bank = normalBank(account.bank);
    if (!isSupportedBank(a.bank))
        return fail(QStringLiteral("Banco \"%1\" não atendido.").arg(account.bank));
    if (!isValidCpfCnpj(a.holderDocument))
        return fail(QStringLiteral("CPF/CNPJ do beneficiário inválido."));
    return a;
}

// ---- Reading.

// The line without its line end.
QByteArrayView lineBody(const QByteArray& line) {
    // Strips any mix of trailing CR and LF, so LF-only and CRLF files read alike.
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return QByteArrayView(line.constData(), n);
}

QByteArrayView slice(QByteArrayView line, int from, int to) {
    // Positions are 1-based and inclusive, like Record. Callers only slice lines whose length has
    // been checked as 240 or 400.
    return line.sliced(from - 1, to - from + 1);
}

// Printable ASCII; other bytes have no place in a code or a number of these files.
bool printable(QByteArrayView v) {
    // Bytes 0x80 and above fail whether char is signed (negative) or unsigned (above 0x7E).
    for (const char c : v)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

class LineReader {
public:
    // One reader per line; the line number prefixes its first error.
    explicit LineReader(int lineNo)
        : m_line(lineNo) {}

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    void refuse(const QString& message) {
        // Only the first error is kept. Later reads on the same line still return values, which
        // the caller drops after checking ok().
        if (m_error.isEmpty())
            m_error = QStringLiteral("Linha %1: %2").arg(m_line).arg(message);
    }

    // Reads an unsigned decimal; any non-digit, a space included, refuses the line and returns 0.
    // The widest field read is 15 positions, well within qint64.
    qint64 number(QByteArrayView line, int from, int to, const char* label) {
        qint64 v = 0;
        for (const char c : slice(line, from, to)) {
            if (c < '0' || c > '9') {
                refuse(QStringLiteral("o campo %1 (posições %2-%3) tem caracteres que não são "
                                      "dígitos.")
                           .arg(QString::fromUtf8(label))
                           .arg(from)
                           .arg(to));
                return 0;
            }
            v = v * 10 + (c - '0');
        }
        return v;
    }

    // A code or number as text, spaces trimmed unless `trim` is false.
    QString code(QByteArrayView line, int from, int to, const char* label, bool trim = true) {
        const QByteArrayView v = slice(line, from, to);
        if (!printable(v)) {
            refuse(QStringLiteral("o campo %1 (posições %2-%3) tem caracteres inválidos.")
                       .arg(QString::fromUtf8(label))
                       .arg(from)
                       .arg(to));
            return {};
        }
        // Occurrence codes are read with trim false, so the two bytes keep their exact form for
        // the paid check.
        return QString::fromLatin1(trim ? v.trimmed() : v);
    }

    // DDMMAAAA, DDMMAA or AAAAMMDD; zeros or blanks give a null date.
    QDate date(QByteArrayView line, int from, int to, const char* label, bool yearFirst = false) {
        const QByteArrayView v = slice(line, from, to);
        // A field of only spaces and zeros, in any mix, is a null date rather than an error.
        bool blank = true;
        for (const char c : v)
            blank = blank && (c == ' ' || c == '0');
        if (blank)
            return {};
        // A field that mixes spaces and digits reaches number() and is refused there.
        const qint64 n = number(line, from, to, label);
        if (!ok())
            return {};
        int day = 0;
        int month = 0;
        int year = 0;
        // With 8 positions the layout is AAAAMMDD when yearFirst, else DDMMAAAA; with 6 it is
        // DDMMAA with the year set in the 2000s. n / 10000 takes the first two digits of six, n /
        // 100 % 100 the middle two and n % 100 the last two.
        if (v.size() == 8 && yearFirst) {
            year = static_cast<int>(n / 10000);
            month = static_cast<int>(n / 100 % 100);
            day = static_cast<int>(n % 100);
        } else if (v.size() == 8) {
            day = static_cast<int>(n / 1000000);
            month = static_cast<int>(n / 10000 % 100);
            year = static_cast<int>(n % 10000);
        } else {
            day = static_cast<int>(n / 10000);
            month = static_cast<int>(n / 100 % 100);
            year = 2000 + static_cast<int>(n % 100);
        }
        const QDate d(year, month, day);
        // Impossible values such as month 13 or day 0 refuse the line; the invalid QDate returned
        // is dropped by the caller's ok() check.
        if (!d.isValid())
            refuse(QStringLiteral("data impossível no campo %1 (posições %2-%3).")
                       .arg(QString::fromUtf8(label))
                       .arg(from)
                       .arg(to));
        return d;
    }

private:
    int m_line;
    QString m_error;
};

// Cap passed to readLine. A read that stops before a newline while data remains is refused as a
// line that is too long.
constexpr qsizetype maxLine = 1024;

} // namespace

QByteArray cnabText(const QString& text) {
    // Characters still outside printable ASCII after accent removal become spaces, keeping one
    // byte per UTF-16 unit of the upper-cased text.
    const QString plain = withoutAccents(text).toUpper();
    QByteArray out(plain.size(), ' ');
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const char16_t c = plain[i].unicode();
        if (c >= 0x20 && c < 0x7F)
            out[i] = static_cast<char>(c);
    }
    return out;
}

bool hasCnabLayout(const Account& account, CnabLayout layout) {
    // Applies the same bank normalization as remittance, so both agree on which banks have a
    // layout.
    Account a = account;
    a.bank = normalBank(account.bank);
    return layout == CnabLayout::Cnab240 ? bank240(a) != nullptr : bank400(a.bank) != nullptr;
}

// The check digit from nossoNumeroDigit is computed first, so its failure stops every bank, even
// banks that do not append it. Errors from pad collect in error and are reported once at the end.
Result<QString> cnabNossoNumero(const Account& account, const Title& title) {
    const QString bank = normalBank(account.bank);
    const Result<QString> dv = nossoNumeroDigit(account, title);
    if (!dv)
        return fail(dv.error());
    QString error;
    QString out;
    if (bank == QLatin1String("001")) {
        const qsizetype conv = account.convenio.size();
        // For 001 the convenio length decides the form. Length 6 with a number longer than 5
        // digits uses 17 digits alone. Lengths 7 and 8 prefix the convenio to 10 or 9 digits. Any
        // other length, 6 with a short number included, prefixes the convenio to 7 digits (length
        // 4) or 5 digits and appends the check digit.
        if (conv == 6 && title.nossoNumero.size() > 5)
            out = pad(title.nossoNumero, 17, QStringLiteral("Nosso número"), error);
        else if (conv == 7)
            out = account.convenio +
                  pad(title.nossoNumero, 10, QStringLiteral("Nosso número"), error);
        else if (conv == 8)
            out =
                account.convenio + pad(title.nossoNumero, 9, QStringLiteral("Nosso número"), error);
        else
            out = account.convenio +
                  pad(title.nossoNumero, conv == 4 ? 7 : 5, QStringLiteral("Nosso número"), error) +
                  *dv;
    } else if (bank == QLatin1String("104")) {
        // With SIGCB the number passes through unpadded, since segment P's 40-56 slot zero-fills
        // it; other 104 layouts pad it to 10.
        out = account.layout == QLatin1String("sigcb")
                  ? title.nossoNumero
                  : pad(title.nossoNumero, 10, QStringLiteral("Nosso número"), error);
    } else if (bank == QLatin1String("341")) {
        // No digit is appended for 341; segment P writes it separately at position 49.
        out = pad(title.nossoNumero, 8, QStringLiteral("Nosso número"), error);
    } else if (bank == QLatin1String("748")) {
        // The nine digits of the free field: year, generation byte, sequence, digit.
        const Result<QString> cl = freeField(account, title);
        if (!cl)
            return fail(cl.error());
        // mid is 0-based: these are characters 3 to 11 of the free field.
        out = cl->mid(2, 9);
    } else if (bank == QLatin1String("070")) {
        const Result<QString> cl = freeField(account, title);
        if (!cl)
            return fail(cl.error());
        // Twelve characters starting at index 13 of the free field.
        out = cl->mid(13, 12);
    } else if (bank == QLatin1String("085")) {
        // Account, account digit and nosso número padded to 7 + 1 + 9 = 17 characters.
        out = pad(account.account, 7, QStringLiteral("Conta"), error) +
              pad(account.accountDv, 1, QStringLiteral("Dígito da conta"), error) +
              pad(title.nossoNumero, 9, QStringLiteral("Nosso número"), error);
    } else {
        // The remaining banks use a fixed width plus the check digit; 237, for instance, gives 11
        // padded digits and the digit, 12 characters.
        static const QHash<QString, int> widths = {
            {QStringLiteral("033"), 12}, {QStringLiteral("237"), 11}, {QStringLiteral("389"), 10},
            {QStringLiteral("756"), 7},  {QStringLiteral("041"), 8},  {QStringLiteral("021"), 8},
            {QStringLiteral("004"), 7},  {QStringLiteral("422"), 8},
        };
        // For 399 the width depends on the layout: 13 for "cnr", otherwise 10.
        const int width = bank == QLatin1String("399")
                              ? (account.layout == QLatin1String("cnr") ? 13 : 10)
                              : widths.value(bank, 0);
        // A bank with no branch and no table entry fails here.
        if (width == 0)
            return fail(QStringLiteral("Banco \"%1\" não atendido.").arg(account.bank));
        out = pad(title.nossoNumero, width, QStringLiteral("Nosso número"), error) + *dv;
    }
    if (!error.isEmpty())
        return fail(error);
    return out;
}

bool sameNossoNumero(const QString& a, const QString& b) {
    // Surrounding spaces and leading zeros are ignored, but one character is always kept, so "000"
    // and "0" match; " 00123" equals "123".
    const auto significant = [](const QString& s) {
        QStringView v = QStringView(s).trimmed();
        while (v.size() > 1 && v.front() == QLatin1Char('0'))
            v = v.sliced(1);
        return v;
    };
    return significant(a) == significant(b);
}

Result<QByteArray> remittance(CnabLayout layout, const Account& account, const QList<Title>& titles,
                              const RemittanceInfo& info) {
    const Result<Account> checked = checkedAccount(account);
    if (!checked)
        return fail(checked.error());
    const Account& a = *checked;
    // A valid generatedAt makes the output repeatable; otherwise the current local time is used.
    const QDateTime now =
        info.generatedAt.isValid() ? info.generatedAt : QDateTime::currentDateTime();
    const int width = layout == CnabLayout::Cnab240 ? 240 : 400;
    QByteArray out;
    // Reserves room for two records per title plus headers and trailers, each with its CR LF.
    out.reserve((width + 2) * (titles.size() * 2 + 4));
    const auto add = [&](const Record& r) {
        out += r.data();
        out += crlf;
    };
    // Messages tied to a title name it by nosso número or position.
    const auto titleError = [&](int i, const QString& message) {
        return fail(QStringLiteral("Título %1: %2").arg(titleName(titles[i], i), message));
    };

    if (layout == CnabLayout::Cnab240) {
        const Bank240* b = bank240(a);
        if (!b)
            return fail(
                QStringLiteral("O CNAB 240 não está disponível para o banco %1.").arg(a.bank));
        Record fh(width);
        header240(fh, a, *b, info, now);
        Record bh(width);
        batchHeader240(bh, a, *b, info, now);
        // A header problem, such as a fileSequence over six digits, stops before anything is
        // added.
        if (!fh.error().isEmpty() || !bh.error().isEmpty())
            return fail(fh.error().isEmpty() ? bh.error() : fh.error());
        add(fh);
        add(bh);
        // Counts batch detail records; each title takes two, P then Q.
        int sequence = 0;
        for (int i = 0; i < titles.size(); ++i) {
            const Title& t = titles[i];
            // The nosso número and the payer document are checked before any record is built, so
            // the error names the title.
            const Result<QString> nn = cnabNossoNumero(a, t);
            if (!nn)
                return titleError(i, nn.error());
            if (!isValidCpfCnpj(t.payerDocument))
                return titleError(i, QStringLiteral("CPF/CNPJ do pagador inválido."));
            Record p(width);
            detailStart240(p, a, ++sequence, 'P', t);
            segmentP(p, a, t, *nn);
            Record q(width);
            detailStart240(q, a, ++sequence, 'Q', t);
            segmentQ(q, t);
            // The first refusal from P, or else from Q, becomes the title's error.
            if (!p.error().isEmpty() || !q.error().isEmpty())
                return titleError(i, p.error().isEmpty() ? q.error() : p.error());
            add(p);
            add(q);
        }
        Record bt(width);
        bt.raw(1, 3, a.bank.toLatin1());
        bt.raw(4, 8, "00015");
        // Batch record count: the details plus the batch header and trailer, so 3 titles give 6 +
        // 2 = 8.
        bt.num(18, 23, sequence + 2, QStringLiteral("Registros do lote"));
        Record ft(width);
        ft.raw(1, 3, a.bank.toLatin1());
        ft.raw(4, 8, "99999");
        ft.num(18, 23, 1, QStringLiteral("Lotes do arquivo"));
        // File record count also adds the file header and trailer, so 3 titles give 6 + 4 = 10.
        ft.num(24, 29, sequence + 4, QStringLiteral("Registros do arquivo"));
        // Only these counts can outgrow their six positions, so any refusal here is reported as
        // too many titles.
        if (!bt.error().isEmpty() || !ft.error().isEmpty())
            return fail(QStringLiteral("Títulos demais para um arquivo CNAB 240."));
        add(bt);
        add(ft);
        return out;
    }

    const Bank400* b = bank400(a.bank);
    if (!b)
        return fail(QStringLiteral("O CNAB 400 não está disponível para o banco %1.").arg(a.bank));
    Record h(width);
    header400(h, a, info, now);
    if (!h.error().isEmpty())
        return fail(h.error());
    add(h);
    // The header holds sequence 1, so details start at 2.
    int sequence = 1;
    for (int i = 0; i < titles.size(); ++i) {
        const Title& t = titles[i];
        const Result<QString> nn = cnabNossoNumero(a, t);
        if (!nn)
            return titleError(i, nn.error());
        if (!isValidCpfCnpj(t.payerDocument))
            return titleError(i, QStringLiteral("CPF/CNPJ do pagador inválido."));
        Record d(width);
        detail400(d, a, *b, t, *nn, ++sequence);
        if (!d.error().isEmpty())
            return titleError(i, d.error());
        add(d);
    }
    Record tr(width);
    tr.raw(1, 1, "9");
    // The trailer takes the next number: with 3 titles the details are 2, 3 and 4 and the trailer
    // is 5.
    tr.num(395, 400, ++sequence, QStringLiteral("Sequência do registro"));
    if (!tr.error().isEmpty())
        return fail(QStringLiteral("Títulos demais para um arquivo CNAB 400."));
    add(tr);
    return out;
}

// The whole file is built in memory first, so a refused title leaves nothing on disk. QSaveFile
// writes to a temporary file and replaces path only on commit.
Result<Done> writeRemittance(const QString& path, CnabLayout layout, const Account& account,
                             const QList<Title>& titles, const RemittanceInfo& info) {
    const Result<QByteArray> text = remittance(layout, account, titles, info);
    if (!text)
        return fail(text.error());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                        .arg(path, file.errorString()));
    // The payers' names and documents: readable by the owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // After a short write or a failed commit nothing is committed, and any file already at path
    // stays as it was.
    if (file.write(*text) != text->size() || !file.commit())
        return fail(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(path, file.errorString()));
    return Done{};
}

// The first line fixes the width, layout and bank, and every later line must match them.
// Remittance files are accepted as well; their titles come from segment P or the detail lines,
// without payment data. When onTitle returns false, reading stops and the summary so far is
// returned.
Result<ReturnSummary> readReturn(QIODevice& in,
                                 const std::function<bool(const ReturnedTitle&)>& onTitle,
                                 const QString& expectedBank) {
    ReturnSummary summary;
    int lineNo = 0;
    int emptyLine = 0; // the first empty line seen; only the end of the file may follow it
    int width = 0;
    const Bank240* b240 = nullptr;
    const Bank400* b400 = nullptr;
    Account bankAccount;
    ReturnedTitle pending; // a segment T waiting for its U
    bool hasPending = false;
    bool trailerSeen = false;

    while (!in.atEnd()) {
        // Each read is capped at maxLine bytes.
        const QByteArray raw = in.readLine(maxLine);
        ++lineNo;
        const QByteArrayView line = lineBody(raw);
        if (!raw.endsWith('\n') && !in.atEnd())
            return fail(QStringLiteral("Linha %1: linha longa demais.").arg(lineNo));
        // Empty lines are allowed only at the end; the first one is remembered and reported if a
        // record follows it.
        if (line.isEmpty()) {
            if (emptyLine == 0)
                emptyLine = lineNo;
            continue;
        }
        if (emptyLine != 0)
            return fail(QStringLiteral("Linha %1: linha vazia no meio do arquivo.").arg(emptyLine));
        if (lineNo == 1) {
            if (line.size() != 240 && line.size() != 400)
                return fail(QStringLiteral("Linha 1: a linha tem %1 caracteres; um arquivo de "
                                           "retorno tem linhas de 240 ou 400.")
                                .arg(line.size()));
            width = static_cast<int>(line.size());
            summary.layout = width == 240 ? CnabLayout::Cnab240 : CnabLayout::Cnab400;
            // The bank is read from positions 1-3 in 240 and 77-79 in 400, where the writers put
            // it.
            summary.bank =
                QString::fromLatin1(width == 240 ? slice(line, 1, 3) : slice(line, 77, 79));
            bankAccount.bank = summary.bank;
            if (width == 240) {
                summary.remittance = slice(line, 143, 143) == "1";
                // Position 8 must be 0 (file header), and position 143 must be 1 (remittance) or 2
                // (return).
                if (slice(line, 8, 8) != "0" ||
                    (slice(line, 143, 143) != "2" && !summary.remittance))
                    return fail(
                        QStringLiteral("Linha 1: não é o cabeçalho de um arquivo de retorno "
                                       "CNAB 240."));
                b240 = bank240(bankAccount);
                if (!b240)
                    return fail(QStringLiteral("Linha 1: o CNAB 240 do banco %1 não é atendido.")
                                    .arg(summary.bank));
            } else {
                summary.remittance = slice(line, 1, 9) == "01REMESSA";
                // Only the 01REMESSA and 02RETORNO headers are accepted.
                if (slice(line, 1, 9) != "02RETORNO" && !summary.remittance)
                    return fail(
                        QStringLiteral("Linha 1: não é o cabeçalho de um arquivo de retorno "
                                       "CNAB 400."));
                b400 = bank400(summary.bank);
                if (!b400)
                    return fail(QStringLiteral("Linha 1: o CNAB 400 do banco %1 não é atendido.")
                                    .arg(summary.bank));
            }
            // expectedBank gets the same normalization, so callers may pass what an Account holds.
            if (!expectedBank.isEmpty() && normalBank(expectedBank) != summary.bank)
                return fail(QStringLiteral("Linha 1: o arquivo é do banco %1, não do banco %2.")
                                .arg(summary.bank, normalBank(expectedBank)));
            continue;
        }
        // Every later line must have the first line's width.
        if (line.size() != width)
            return fail(QStringLiteral("Linha %1: a linha tem %2 caracteres; esperados %3.")
                            .arg(lineNo)
                            .arg(line.size())
                            .arg(width));
        // The '9' trailer ends the records; any record after it fails, though empty lines may
        // still follow.
        if (trailerSeen)
            return fail(
                QStringLiteral("Linha %1: registro depois do trailer do arquivo.").arg(lineNo));
        LineReader r(lineNo);

        if (width == 240) {
            // Every 240 record must carry the header's bank code.
            if (slice(line, 1, 3) != QByteArrayView(b240->bank))
                return fail(
                    QStringLiteral("Linha %1: registro do banco %2 num arquivo do banco %3.")
                        .arg(lineNo)
                        .arg(QString::fromLatin1(slice(line, 1, 3)), summary.bank));
            // Position 8 is the record type. Only type 3 details carry titles, and any other type
            // arriving while a T waits means its U is missing.
            const char type = line[7];
            if (type == '9')
                trailerSeen = true;
            if (type != '3') {
                if (hasPending)
                    return fail(
                        QStringLiteral("Linha %1: falta o segmento U do título da linha %2.")
                            .arg(lineNo)
                            .arg(pending.line));
                continue;
            }
            const char segment = line[13];
            // In a 240 remittance only segment P is read, at the writer's positions; other
            // segments are skipped.
            if (segment == 'P' && summary.remittance) {
                ReturnedTitle t;
                t.line = lineNo;
                // The writer's slot table locates the nosso número in both P and T.
                const Slot slot = nossoNumeroSlot240(summary.bank);
                t.nossoNumero = r.code(line, slot.from, slot.to, "nosso número");
                t.occurrence = r.code(line, 16, 17, "ocorrência", false);
                t.due = r.date(line, 78, 85, "vencimento");
                t.faceValue = Money::fromCents(r.number(line, 86, 100, "valor do título"));
                if (!r.ok())
                    return fail(r.error());
                ++summary.titles;
                if (!onTitle(t))
                    break;
            } else if (summary.remittance) {
                continue;
            } else if (segment == 'T') {
                if (hasPending)
                    return fail(
                        QStringLiteral("Linha %1: falta o segmento U do título da linha %2.")
                            .arg(lineNo)
                            .arg(pending.line));
                const Slot slot = nossoNumeroSlot240(summary.bank);
                pending = ReturnedTitle{};
                pending.line = lineNo;
                pending.nossoNumero = r.code(line, slot.from, slot.to, "nosso número");
                pending.occurrence = r.code(line, 16, 17, "ocorrência", false);
                // In segment T the due date and face value sit at 74-81 and 82-96, four positions
                // earlier than in P.
                pending.due = r.date(line, 74, 81, "vencimento");
                pending.faceValue = Money::fromCents(r.number(line, 82, 96, "valor do título"));
                if (!r.ok())
                    return fail(r.error());
                hasPending = true;
            } else if (segment == 'U') {
                if (!hasPending)
                    return fail(
                        QStringLiteral("Linha %1: segmento U sem o segmento T antes.").arg(lineNo));
                pending.paidValue = Money::fromCents(r.number(line, 78, 92, "valor pago"));
                pending.occurrenceDate = r.date(line, 138, 145, "data da ocorrência");
                pending.creditDate = r.date(line, 146, 153, "data do crédito");
                if (!r.ok())
                    return fail(r.error());
                const QByteArray occurrence = pending.occurrence.toLatin1();
                // A title is paid only with a positive paid value and an occurrence in the bank's
                // list; occurrence 06 with a paid value of 0 is not paid.
                pending.paid = pending.paidValue.cents() > 0 && isPaidCode(b240->paid, occurrence);
                hasPending = false;
                ++summary.titles;
                if (!onTitle(pending))
                    break;
            }
            continue;
        }

        // CNAB 400.
        const char type = line[0];
        // In CNAB 400 the first byte is the record type; '9' is the trailer, and types other than
        // the bank's detail type are skipped.
        if (type == '9') {
            trailerSeen = true;
            continue;
        }
        if (type != b400->detailType)
            continue;
        ReturnedTitle t;
        t.line = lineNo;
        // Remittance details are read at the writer's positions and carry no payment data.
        if (summary.remittance) {
            t.nossoNumero =
                r.code(line, b400->nossoNumero.from, b400->nossoNumero.to, "nosso número");
            t.occurrence = r.code(line, 109, 110, "ocorrência", false);
            t.due = r.date(line, 121, 126, "vencimento");
            t.faceValue = Money::fromCents(r.number(line, 127, 139, "valor do título"));
            if (!r.ok())
                return fail(r.error());
            ++summary.titles;
            if (!onTitle(t))
                break;
            continue;
        }
        // Return details use their own positions and the bank's return slot for the nosso número.
        t.nossoNumero =
            r.code(line, b400->returnNossoNumero.from, b400->returnNossoNumero.to, "nosso número");
        // The paid check below uses these raw two bytes.
        const QByteArrayView occurrence = slice(line, 109, 110);
        t.occurrence = r.code(line, 109, 110, "ocorrência", false);
        t.occurrenceDate = r.date(line, 111, 116, "data da ocorrência");
        t.due = r.date(line, 147, 152, "vencimento");
        t.faceValue = Money::fromCents(r.number(line, 153, 165, "valor do título"));
        t.paidValue = Money::fromCents(r.number(line, 254, 266, "valor pago"));
        // Banks without a credit slot leave creditDate null; an eight-position slot is read year
        // first.
        if (b400->credit.from != 0)
            t.creditDate = r.date(line, b400->credit.from, b400->credit.to, "data do crédito",
                                  b400->credit.to - b400->credit.from == 7);
        if (!r.ok())
            return fail(r.error());
        t.paid = t.paidValue.cents() > 0 && isPaidCode(b400->paid, occurrence);
        ++summary.titles;
        if (!onTitle(t))
            break;
    }
    summary.lines = lineNo;
    // A file with no lines, or only empty ones, is refused as empty.
    if (lineNo == 0 || width == 0)
        return fail(QStringLiteral("O arquivo de retorno está vazio."));
    // Reaching the end with a T still open means its U is missing.
    if (hasPending)
        return fail(QStringLiteral("Linha %1: falta o segmento U do título.").arg(pending.line));
    return summary;
}

Result<ReturnSummary> readReturnFile(const QString& path,
                                     const std::function<bool(const ReturnedTitle&)>& onTitle,
                                     const QString& expectedBank) {
    QFile file(path);
    // Checked before open so that a missing file gets its own message.
    if (!file.exists())
        return fail(QStringLiteral("O arquivo %1 não existe!").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                        .arg(path, file.errorString()));
    return readReturn(file, onTitle, expectedBank);
}

} // namespace boleto
