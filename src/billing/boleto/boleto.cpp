/*
 * Computes the numbers of a Brazilian bank slip. Each bank lays out its own 25-digit free field
 * from account and title data; a 4-digit due-date factor and a value join it in the 44-digit
 * barcode. The file also gives the printed check digit of the nosso número and the 47-digit linha
 * digitável, with its conversion back. The per-bank builders read their inputs through a Fields
 * object that pads digits and keeps the first refusal. freeField dispatches on the 3-digit bank
 * code, and for 104 and 399 on the account's layout too, and checks that refusal before the result
 * is used; barcode feeds linhaDigitavel, and barcodeFromLinha undoes it, checking every digit.
 */
#include "billing/boleto/boleto.h"

#include "billing/boleto/checkdigits.h"
#include "billing/boleto/fields.h"

namespace boleto {

namespace {

// Day 0 of the due-date factor.
const QDate factorBase(1997, 10, 7);
// Factors run from 1000 to 9999; after that the count starts again at 1000, one cycle every 9000
// days.
constexpr int firstFactor = 1000;
constexpr int lastFactor = 9999;
constexpr int factorCycle = 9000;
// The window around today in which banks accept a boleto.
constexpr int windowBefore = 3000;
// dateFromFactor accepts a candidate date only from windowBefore days before to windowAfter days
// after its reference date.
constexpr int windowAfter = 5500;
// Ten digits of cents, the width the barcode gives the value.
constexpr qint64 maxBarcodeCents = 9'999'999'999LL;

// Keeps the digits of a typed line and drops dots and spaces; any other character empties the
// result. "123.45 6" gives "123456" and "12-3" gives "".
QString onlyDigits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
        else if (c != QLatin1Char('.') && c != QLatin1Char(' '))
            return {};
    return out;
}

// ---- Free fields, one function per bank. Each reads its fields through `f`, which keeps
// the first refusal; the caller checks it before using the result.

QString bbConvenioRefusal() {
    return QStringLiteral("O convênio do Banco do Brasil deve ter 4, 6, 7 ou 8 dígitos.");
}

// The convênio's length picks the layout, and each case fills 25 digits; length 4, for example,
// gives convênio 4 + number 7 + agency 4 + account 8 + carteira 2. After a refusal a case may
// return partial text, which freeField discards.
QString bancoDoBrasil(Fields& f, const Account& a, const Title& t) {
    const QString convenio = f.text(a.convenio, QStringLiteral("Convênio"));
    if (!f.ok())
        return {};
    if (!isDigits(convenio)) {
        f.refuse(QStringLiteral("O campo Convênio aceita só dígitos."));
        return {};
    }
    const QString nn = f.text(t.nossoNumero, QStringLiteral("Nosso número"));
    // Carteira is read before the switch, so a refusal for it applies to every layout.
    const QString carteira = f.num(a.carteira, 2, QStringLiteral("Carteira"));
    switch (convenio.size()) {
    case 4:
        return convenio + f.num(nn, 7, QStringLiteral("Nosso número")) +
               f.num(a.agency, 4, QStringLiteral("Agência")) +
               f.num(a.account, 8, QStringLiteral("Conta")) + carteira;
    case 6:
        // A six-digit convênio with a number of up to five digits uses the short layout: 6 + 5 + 4
        // + 8 + 2.
        if (nn.size() <= 5)
            return convenio + f.num(nn, 5, QStringLiteral("Nosso número")) +
                   f.num(a.agency, 4, QStringLiteral("Agência")) +
                   f.num(a.account, 8, QStringLiteral("Conta")) + carteira;
        // "Nosso número livre" of 17 digits: only carteiras 16 and 18.
        if (f.ok() && carteira != QLatin1String("16") && carteira != QLatin1String("18")) {
            // The ok() test above skips comparing an unread carteira once something was refused.
            // This layout is 6 + 17 + "21" = 25.
            f.refuse(QStringLiteral("O nosso número de 17 dígitos do Banco do Brasil só vale "
                                    "nas carteiras 16 e 18."));
            return {};
        }
        return convenio + f.num(nn, 17, QStringLiteral("Nosso número")) + QStringLiteral("21");
    case 7:
        // Seven- and eight-digit convênios are led by six zeros: 6 + 7 + 10 + 2 and 6 + 8 + 9 + 2.
        return QStringLiteral("000000") + convenio + f.num(nn, 10, QStringLiteral("Nosso número")) +
               carteira;
    case 8:
        return QStringLiteral("000000") + convenio + f.num(nn, 9, QStringLiteral("Nosso número")) +
               carteira;
    default:
        f.refuse(bbConvenioRefusal());
        return {};
    }
}

QString santander(Fields& f, const Account& a, const Title& t) {
    const QString code = f.num(a.beneficiaryCode, 7, QStringLiteral("Código do beneficiário"));
    const QString nn = f.num(t.nossoNumero, 12, QStringLiteral("Nosso número"));
    const QString carteira = f.num(a.carteira, 3, QStringLiteral("Carteira"));
    if (!f.ok())
        return {};
    // "9" + 7 + 12 + the number's mod11 digit + "0" + carteira 3 = 25; the digit sits at index 20,
    // where nossoNumeroDigit reads it.
    return QLatin1Char('9') + code + nn + mod11(nn) + QLatin1Char('0') + carteira;
}

// Caixa SIGCB: the beneficiary code is taken by value (the 7-digit form rests on one public
// source with a published case). Up to 999999 it gets its own digit; above
// 1100000 it is used as it is; in between the bank issues none.
QString caixaBeneficiary(Fields& f, const Account& a) {
    // The code is read unpadded so that its value, not its width, decides the form it takes.
    const QString code = f.text(a.beneficiaryCode, QStringLiteral("Código do beneficiário"));
    if (!f.ok())
        return {};
    if (!isDigits(code)) {
        f.refuse(QStringLiteral("O campo Código do beneficiário aceita só dígitos."));
        return {};
    }
    // Leading zeros are dropped, leaving at least one digit: "0000000" becomes "0" and "0012345"
    // becomes "12345".
    qsizetype start = 0;
    while (start < code.size() - 1 && code[start] == QLatin1Char('0'))
        ++start;
    const QString significant = code.mid(start);
    if (significant.size() > 7) {
        f.refuse(QStringLiteral("O campo Código do beneficiário aceita no máximo 7 dígitos."));
        return {};
    }
    const int value = significant.toInt();
    // Example: 12345 becomes "012345" plus its mod11 digit, seven characters like the codes above
    // 1100000.
    if (value <= 999999) {
        const QString six = zeroPadded(value, 6);
        return six + mod11(six);
    }
    if (value <= 1100000) {
        f.refuse(QStringLiteral("Código do beneficiário da Caixa entre 1000000 e 1100000 não é "
                                "emitido pelo banco."));
        return {};
    }
    return significant;
}

QString caixaSigcbNossoNumero(Fields& f, const Title& t) {
    const QString nn = f.text(t.nossoNumero, QStringLiteral("Nosso número"));
    if (!f.ok())
        return {};
    if (!isDigits(nn) || nn.size() != 17) {
        f.refuse(QStringLiteral("O nosso número da Caixa (SIGCB) deve ter 17 dígitos."));
        return {};
    }
    if (nn[0] != QLatin1Char('1') && nn[0] != QLatin1Char('2')) {
        f.refuse(QStringLiteral("O nosso número da Caixa (SIGCB) começa por 1 (registrada) ou 2 "
                                "(sem registro)."));
        return {};
    }
    return nn;
}

QString caixaSigcb(Fields& f, const Account& a, const Title& t) {
    const QString code = caixaBeneficiary(f, a);
    const QString nn = caixaSigcbNossoNumero(f, t);
    if (!f.ok())
        return {};
    // The number's first two digits move inside it, after its digits 3-5 and after its digits 6-8.
    // With the 7-character code that makes 24 digits before the final mod11 digit.
    const QString cl24 = code + nn.mid(2, 3) + nn[0] + nn.mid(5, 3) + nn[1] + nn.mid(8, 9);
    return cl24 + mod11(cl24);
}

// Caixa SICOB, the legacy layout: one public source.
QString caixaSicob(Fields& f, const Account& a, const Title& t) {
    // 10 + 4 + 11 = 25 digits, with no check digit inside the field.
    return f.num(t.nossoNumero, 10, QStringLiteral("Nosso número")) +
           f.num(a.agency, 4, QStringLiteral("Agência")) +
           f.num(a.beneficiaryCode, 11, QStringLiteral("Código do beneficiário"));
}

QString bradesco(Fields& f, const Account& a, const Title& t) {
    // 4 + 2 + 11 + 7 + a closing "0" = 25.
    return f.num(a.agency, 4, QStringLiteral("Agência")) +
           f.num(a.carteira, 2, QStringLiteral("Carteira")) +
           f.num(t.nossoNumero, 11, QStringLiteral("Nosso número")) +
           f.num(a.account, 7, QStringLiteral("Conta")) + QLatin1Char('0');
}

// The carteiras listed here carry the document number and client code in the field and have no
// separate printed digit.
bool itauClientCodeCarteira(const QString& carteira) {
    static const QStringList withClientCode = {
        QStringLiteral("106"), QStringLiteral("107"), QStringLiteral("122"), QStringLiteral("142"),
        QStringLiteral("143"), QStringLiteral("195"), QStringLiteral("196"), QStringLiteral("198")};
    return withClientCode.contains(carteira);
}

bool itauShortDacCarteira(const QString& carteira) {
    static const QStringList shortDac = {QStringLiteral("112"), QStringLiteral("126"),
                                         QStringLiteral("131"), QStringLiteral("146"),
                                         QStringLiteral("150"), QStringLiteral("168")};
    return shortDac.contains(carteira);
}

// The DAC of an Itaú nosso número (usual carteiras).
QString itauDac(const QString& agency, const QString& account, const QString& carteira,
                const QString& nn) {
    // The listed short-DAC carteiras take the digit over carteira and number only; the others add
    // agency and account in front.
    return itauShortDacCarteira(carteira) ? QString(mod10(carteira + nn))
                                          : QString(mod10(agency + account + carteira + nn));
}

QString itau(Fields& f, const Account& a, const Title& t) {
    const QString carteira = f.num(a.carteira, 3, QStringLiteral("Carteira"));
    const QString nn = f.num(t.nossoNumero, 8, QStringLiteral("Nosso número"));
    if (f.ok() && itauClientCodeCarteira(carteira)) {
        // Client-code layout: 3 + 8 + 7 + 5 = 23 digits, then the mod10 digit and "0".
        const QString cl23 = carteira + nn +
                             f.num(t.documentNumber, 7, QStringLiteral("Seu número")) +
                             f.num(a.clientCode, 5, QStringLiteral("Código do cliente"));
        if (!f.ok())
            return {};
        return cl23 + mod10(cl23) + QLatin1Char('0');
    }
    const QString agency = f.num(a.agency, 4, QStringLiteral("Agência"));
    const QString account = f.num(a.account, 5, QStringLiteral("Conta"));
    if (!f.ok())
        return {};
    // Usual layout: 3 + 8 + DAC + 4 + 5 + mod10 of agency and account + "000" = 25; the DAC is at
    // index 11.
    return carteira + nn + itauDac(agency, account, carteira, nn) + agency + account +
           mod10(agency + account) + QStringLiteral("000");
}

// Mercantil do Brasil: one source with a worked case; a second agrees on the layout only.
QString mercantil(Fields& f, const Account& a, const Title& t) {
    const QString agency = f.num(a.agency, 4, QStringLiteral("Agência"));
    const QString nn = f.num(t.nossoNumero, 10, QStringLiteral("Nosso número"));
    const QString code = f.num(a.beneficiaryCode, 9, QStringLiteral("Código do beneficiário"));
    if (!f.ok())
        return {};
    // 4 + 10 + mod11 of agency and number + 9 + "2" = 25; the digit sits at index 14.
    return agency + nn + mod11(agency + nn) + code + QLatin1Char('2');
}

// Sicredi's nine-digit nosso número: year + generation byte + sequence + digit.
QString sicrediNossoNumero(Fields& f, const Account& a, const Title& t) {
    const QString coop = f.num(a.cooperativa, 4, QStringLiteral("Cooperativa"));
    const QString posto = f.num(a.posto, 2, QStringLiteral("Posto"));
    const QString code = f.num(a.beneficiaryCode, 5, QStringLiteral("Código do beneficiário"));
    const QString year = f.num(t.year, 2, QStringLiteral("Ano"));
    const QString byte = f.num(t.generationByte, 1, QStringLiteral("Byte de geração"));
    const QString nn = f.num(t.nossoNumero, 5, QStringLiteral("Nosso número"));
    if (!f.ok())
        return {};
    // Byte 0 is refused only after all padded fields have been read without refusal.
    if (byte == QLatin1String("0")) {
        f.refuse(QStringLiteral("O byte de geração do Sicredi vai de 1 a 9."));
        return {};
    }
    // 2 + 1 + 5 + digit = 9 characters. The digit also covers cooperative, post and beneficiary
    // code, which are not part of the number itself.
    return year + byte + nn + mod11(coop + posto + code + year + byte + nn);
}

QString sicredi(Fields& f, const Account& a, const Title& t) {
    const QString type = f.num(a.sicrediType, 1, QStringLiteral("Tipo"));
    const QString nn9 = sicrediNossoNumero(f, a, t);
    if (!f.ok())
        return {};
    if (type != QLatin1String("1") && type != QLatin1String("3")) {
        f.refuse(QStringLiteral("O tipo de cobrança do Sicredi é 1 (com registro) ou 3 (sem "
                                "registro)."));
        return {};
    }
    // Cooperative, post and code were checked inside sicrediNossoNumero, so they are read again
    // without labels. Type + "1" + 9 + 4 + 2 + 5 + value flag + "0" = 24 digits before mod11; a
    // zero-value title gets flag 0, and the number's digit lands at index 10.
    const QString cl24 = type + QLatin1Char('1') + nn9 + f.num(a.cooperativa, 4, {}) +
                         f.num(a.posto, 2, {}) + f.num(a.beneficiaryCode, 5, {}) +
                         (t.value.isZero() ? QLatin1Char('0') : QLatin1Char('1')) +
                         QLatin1Char('0');
    return cl24 + mod11(cl24);
}

// Sicoob's digit: weights 3,1,9,7 from the left over cooperative + beneficiary (10) + number.
QChar sicoobDigit(const QString& coop, const QString& code, const QString& nn) {
    static constexpr int weights[] = {3, 1, 9, 7};
    // Cooperative 4 + "000" + code 7 + number 7 = 21 weighted digits.
    const QString digits = coop + QStringLiteral("000") + code + nn;
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += (digits[i].unicode() - '0') * weights[i % 4];
    const int r = sum % 11;
    // A remainder of 0 or 1 gives '0', any other gives 11 minus it; remainder 5 gives '6'.
    return r < 2 ? QLatin1Char('0') : QChar(u'0' + (11 - r));
}

QString sicoob(Fields& f, const Account& a, const Title& t) {
    const QString carteira = f.num(a.carteira, 1, QStringLiteral("Carteira"));
    const QString coop = f.num(a.cooperativa, 4, QStringLiteral("Cooperativa"));
    const QString modality = f.num(a.modalidade, 2, QStringLiteral("Modalidade"));
    const QString code = f.num(a.beneficiaryCode, 7, QStringLiteral("Código do beneficiário"));
    const QString nn = f.num(t.nossoNumero, 7, QStringLiteral("Nosso número"));
    // An empty instalment becomes "001"; a given one must fit three digits.
    const QString instalment = t.instalment.isEmpty()
                                   ? QStringLiteral("001")
                                   : f.num(t.instalment, 3, QStringLiteral("Parcela"));
    if (!f.ok())
        return {};
    // 1 + 4 + 2 + 7 + 7 + digit + 3 = 25; the digit sits at index 21.
    return carteira + coop + modality + code + nn + sicoobDigit(coop, code, nn) + instalment;
}

QString banrisul(Fields& f, const Account& a, const Title& t) {
    // Carteira 1 + "1" + 4 + 7 + 8 + "40" = 23 digits; doubleDigit brings the field to 25.
    const QString cl23 = f.num(a.carteira, 1, QStringLiteral("Carteira")) + QLatin1Char('1') +
                         f.num(a.agency, 4, QStringLiteral("Agência")) +
                         f.num(a.beneficiaryCode, 7, QStringLiteral("Código do beneficiário")) +
                         f.num(t.nossoNumero, 8, QStringLiteral("Nosso número")) +
                         QStringLiteral("40");
    if (!f.ok())
        return {};
    return cl23 + doubleDigit(cl23);
}

// Banestes: one public source.
QString banestes(Fields& f, const Account& a, const Title& t) {
    // 8 + 10 + 1 + 1 + "021" = 23 digits before doubleDigit.
    const QString cl23 = f.num(t.nossoNumero, 8, QStringLiteral("Nosso número")) +
                         f.num(a.account, 10, QStringLiteral("Conta")) +
                         f.num(a.accountDv, 1, QStringLiteral("Dígito da conta")) +
                         f.num(a.variacao, 1, QStringLiteral("Variação")) + QStringLiteral("021");
    if (!f.ok())
        return {};
    return cl23 + doubleDigit(cl23);
}

// HSBC CNR: the due date's day of the year and the last digit of its year close the field.
QString hsbcCnr(Fields& f, const Account& a, const Title& t) {
    // 7 + 13 = 20 digits, then the day of the year in three digits, the year's last digit and "2";
    // day 45 gives "045".
    const QString cl20 = f.num(a.beneficiaryCode, 7, QStringLiteral("Código do beneficiário")) +
                         f.num(t.nossoNumero, 13, QStringLiteral("Nosso número"));
    if (!f.ok())
        return {};
    // A null due date is refused, since the field is built from it.
    if (t.due.isNull()) {
        f.refuse(QStringLiteral("O HSBC (CNR) exige a data de vencimento."));
        return {};
    }
    return cl20 + zeroPadded(t.due.dayOfYear(), 3) + QChar(u'0' + t.due.year() % 10) +
           QLatin1Char('2');
}

// HSBC CSB: one public source with a worked case.
QString hsbcCsb(Fields& f, const Account& a, const Title& t) {
    const QString nn = f.num(t.nossoNumero, 10, QStringLiteral("Nosso número"));
    const QString agency = f.num(a.agency, 4, QStringLiteral("Agência"));
    const QString account = f.num(a.account, 7, QStringLiteral("Conta"));
    if (!f.ok())
        return {};
    // 10 + the mod11 digit (argument 7) + 4 + 7 + "001" = 25; the digit sits at index 10.
    return nn + mod11(nn, 7) + agency + account + QStringLiteral("001");
}

QString nordeste(Fields& f, const Account& a, const Title& t) {
    const QString nn = f.num(t.nossoNumero, 7, QStringLiteral("Nosso número"));
    const QString head = f.num(a.agency, 4, QStringLiteral("Agência")) +
                         f.num(a.account, 7, QStringLiteral("Conta")) +
                         f.num(a.accountDv, 1, QStringLiteral("Dígito da conta"));
    const QString carteira = f.num(a.carteira, 2, QStringLiteral("Carteira"));
    if (!f.ok())
        return {};
    // 4 + 7 + 1 + 7 + digit + carteira 2 + "000" = 25; the digit sits at index 19.
    return head + nn + mod11(nn, 8) + carteira + QStringLiteral("000");
}

QString brb(Fields& f, const Account& a, const Title& t) {
    // "000" + 3 + 7 + 1 + 6 + "070" = 23 digits before doubleDigit, whose two characters
    // nossoNumeroDigit prints.
    const QString cl23 = QStringLiteral("000") + f.num(a.agency, 3, QStringLiteral("Agência")) +
                         f.num(a.account, 7, QStringLiteral("Conta")) +
                         f.num(a.carteira, 1, QStringLiteral("Carteira")) +
                         f.num(t.nossoNumero, 6, QStringLiteral("Nosso número")) +
                         QStringLiteral("070");
    if (!f.ok())
        return {};
    return cl23 + doubleDigit(cl23);
}

// Safra's digit maps the remainder 0 to 1 and 1 to 0: one public source, whose case already
// uses the 2025 factor; not the usual mapping.
QChar safraDigit(const QString& nn) {
    const int r = mod11Remainder(nn, 9);
    // Example: remainder 3 gives '8'; remainders 0 and 1 give '1' and '0'.
    if (r == 0)
        return QLatin1Char('1');
    if (r == 1)
        return QLatin1Char('0');
    return QChar(u'0' + (11 - r));
}

QString safra(Fields& f, const Account& a, const Title& t) {
    const QString head = QLatin1Char('7') + f.num(a.agency, 4, QStringLiteral("Agência")) +
                         f.num(a.agencyDv, 1, QStringLiteral("Dígito da agência")) +
                         f.num(a.account, 8, QStringLiteral("Conta")) +
                         f.num(a.accountDv, 1, QStringLiteral("Dígito da conta"));
    const QString nn = f.num(t.nossoNumero, 8, QStringLiteral("Nosso número"));
    if (!f.ok())
        return {};
    // "7" + 4 + 1 + 8 + 1 + number 8 + digit + "2" = 25; the digit sits at index 23.
    return head + nn + safraDigit(nn) + QLatin1Char('2');
}

QString ailos(Fields& f, const Account& a, const Title& t) {
    // 6 + 7 + 1 + 9 + 2 = 25, with no check digit.
    return f.num(a.convenio, 6, QStringLiteral("Convênio")) +
           f.num(a.account, 7, QStringLiteral("Conta")) +
           f.num(a.accountDv, 1, QStringLiteral("Dígito da conta")) +
           f.num(t.nossoNumero, 9, QStringLiteral("Nosso número")) +
           f.num(a.carteira, 2, QStringLiteral("Carteira"));
}

// Used for banks 104 and 399, whose free field depends on a layout the account must name.
Result<QString> refuseLayout(const QString& bank, const QString& layouts) {
    return fail(QStringLiteral("Informe o layout do banco %1: %2.").arg(bank, layouts));
}

// BB's printed digit: weights 9..2 from the right, the remainder itself, 10 as X.
QChar bbDigit(const QString& digits) {
    int sum = 0;
    int weight = 9;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += (digits[i].unicode() - '0') * weight;
        // After weight 2 the cycle starts again at 9. Example "12": 2 * 9 + 1 * 8 = 26, remainder
        // 4, digit '4'.
        weight = weight == 2 ? 9 : weight - 1;
    }
    const int r = sum % 11;
    return r == 10 ? QLatin1Char('X') : QChar(u'0' + r);
}

} // namespace

const QList<BankEntry>& bankList() {
    // Each entry holds a list index, a name, the bank's number and an identifier; numbers 104 and
    // 237 appear in more than one entry.
    static const QList<BankEntry> list = {
        {0, QStringLiteral("Indefinido"), 0, QStringLiteral("cobNenhum")},
        {1, QStringLiteral("Banco do Brasil S.A."), 1, QStringLiteral("cobBancoDoBrasil")},
        {2, QStringLiteral("Banco Santander (Brasil) S.A."), 33, QStringLiteral("cobSantander")},
        {3, QStringLiteral("Caixa Econômica Federal"), 104, QStringLiteral("cobCaixaEconomica")},
        {4, QStringLiteral("Caixa Econômica Federal Sicob"), 104, QStringLiteral("cobCaixaSicob")},
        {5, QStringLiteral("Banco Bradesco S.A."), 237, QStringLiteral("cobBradesco")},
        {6, QStringLiteral("Itaú Unibanco S.A."), 341, QStringLiteral("cobItau")},
        {7, QStringLiteral("Banco Mercantil do Brasil S.A."), 389,
         QStringLiteral("cobBancoMercantil")},
        {8, QStringLiteral("Banco Cooperativo Sicredi S.A"), 748, QStringLiteral("cobSicred")},
        {9, QStringLiteral("Banco Cooperativo do Brasil S.A. - BANCOOB"), 756,
         QStringLiteral("cobBancoob")},
        {10, QStringLiteral("Banco do Estado do Rio Grande do Sul S.A."), 41,
         QStringLiteral("cobBanrisul")},
        {11, QStringLiteral("BANESTES S.A. Banco do Estado do Espírito"), 21,
         QStringLiteral("cobBanestes")},
        {12, QStringLiteral("HSBC Bank Brasil S.A. - Banco Múltiplo"), 399,
         QStringLiteral("cobHSBC")},
        {13, QStringLiteral("Banco do Nordeste do Brasil S.A."), 4,
         QStringLiteral("cobBancoDoNordeste")},
        {14, QStringLiteral("BRB - Banco de Brasília S.A."), 70, QStringLiteral("cobBRB")},
        {15, QStringLiteral("Banco Bradesco Cartões S.A."), 237, QStringLiteral("cobBicBanco")},
        {16, QStringLiteral("Banco Bradesco BBI S.A."), 237, QStringLiteral("cobBradescoSICOOB")},
        {17, QStringLiteral("Banco Safra S.A."), 422, QStringLiteral("cobBancoSafra")},
        {18, QStringLiteral("Banco Bradesco Financiamentos S.A."), 237,
         QStringLiteral("cobSafraBradesco")},
        {19, QStringLiteral("Cooperativa Central de Crédito Urbano - CECRED"), 85,
         QStringLiteral("cobBancoCECRED")},
    };
    return list;
}

QString bankName(const QString& number) {
    // An empty code or "000" has no name.
    const QString code = bankCode(number);
    if (code.isEmpty() || code == QLatin1String("000"))
        return {};
    // The first entry with the number wins, so 104 resolves to index 3 and 237 to index 5.
    const int n = code.toInt();
    for (const BankEntry& e : bankList())
        if (e.number == n)
            return e.name;
    return {};
}

bool isSupportedBank(const QString& number) {
    return !bankName(number).isEmpty();
}

// A null due date gives factor 0, meaning no due date, rather than an error.
Result<int> dueFactor(const QDate& due) {
    if (due.isNull())
        return 0;
    qint64 n = factorBase.daysTo(due);
    // Invalid dates and dates fewer than 1000 days after the base have no factor and are refused.
    if (!due.isValid() || n < firstFactor)
        return fail(
            QStringLiteral("Vencimento anterior a 03/07/2000 não tem fator de vencimento."));
    // The factor restarts at 1000 every 9000 days (22/02/2025, 14/10/2049...).
    while (n > lastFactor)
        n -= factorCycle;
    // Past 9999 the count drops by 9000 until it fits: 10000 days gives 1000 and 12345 gives 3345.
    return static_cast<int>(n);
}

// Factor 0 gives a null date, matching dueFactor.
Result<QDate> dateFromFactor(int factor, const QDate& reference) {
    if (factor == 0)
        return QDate();
    if (factor < firstFactor || factor > lastFactor)
        return fail(QStringLiteral("Fator de vencimento %1 inválido.").arg(factor));
    const QDate first = reference.addDays(-windowBefore);
    const QDate last = reference.addDays(windowAfter);
    // Candidates are base + factor, then every 9000 days later; the first inside the window around
    // the reference is returned. With the reference at day 9500 the window is days 6500 to 15000,
    // so factor 1000 skips day 1000 and returns day 10000.
    for (QDate d = factorBase.addDays(factor); d <= last; d = d.addDays(factorCycle))
        if (d >= first)
            return d;
    return fail(
        QStringLiteral("Fator de vencimento %1 fora do período aceito pelos bancos.").arg(factor));
}

Result<QString> freeField(const Account& account, const Title& title) {
    const QString bank = bankCode(account.bank);
    Fields f;
    QString cl;
    // Dispatch compares the three-digit code that bankCode returns, so "1" and "001" both take
    // this branch only if bankCode pads them alike.
    if (bank == QLatin1String("001"))
        cl = bancoDoBrasil(f, account, title);
    else if (bank == QLatin1String("033"))
        cl = santander(f, account, title);
    else if (bank == QLatin1String("104")) {
        // Bank 104 needs its layout; any other value is refused with the accepted names.
        if (account.layout == QLatin1String("sigcb"))
            cl = caixaSigcb(f, account, title);
        else if (account.layout == QLatin1String("sicob"))
            cl = caixaSicob(f, account, title);
        else
            return refuseLayout(bank, QStringLiteral("\"sigcb\" ou \"sicob\""));
    } else if (bank == QLatin1String("237"))
        cl = bradesco(f, account, title);
    else if (bank == QLatin1String("341"))
        cl = itau(f, account, title);
    else if (bank == QLatin1String("389"))
        cl = mercantil(f, account, title);
    else if (bank == QLatin1String("748"))
        cl = sicredi(f, account, title);
    else if (bank == QLatin1String("756"))
        cl = sicoob(f, account, title);
    else if (bank == QLatin1String("041"))
        cl = banrisul(f, account, title);
    else if (bank == QLatin1String("021"))
        cl = banestes(f, account, title);
    else if (bank == QLatin1String("399")) {
        if (account.layout == QLatin1String("cnr"))
            cl = hsbcCnr(f, account, title);
        else if (account.layout == QLatin1String("csb"))
            cl = hsbcCsb(f, account, title);
        else
            return refuseLayout(bank, QStringLiteral("\"cnr\" ou \"csb\""));
    } else if (bank == QLatin1String("004"))
        cl = nordeste(f, account, title);
    else if (bank == QLatin1String("070"))
        cl = brb(f, account, title);
    else if (bank == QLatin1String("422"))
        cl = safra(f, account, title);
    else if (bank == QLatin1String("085"))
        cl = ailos(f, account, title);
    else
        return fail(QStringLiteral("Banco \"%1\" não atendido.").arg(account.bank));
    // A builder may return partial text after a refusal; the refusal is reported here instead.
    if (!f.ok())
        return fail(f.error());
    // Every builder that passes its checks yields 25 digits.
    Q_ASSERT(cl.size() == 25);
    return cl;
}

Result<QString> barcode(const Account& account, const Title& title) {
    // The free field is checked first, so its refusal is reported before a bad due date or value.
    const Result<QString> cl = freeField(account, title);
    if (!cl)
        return fail(cl.error());
    const Result<int> factor = dueFactor(title.due);
    if (!factor)
        return fail(factor.error());
    // Cents from 0 to 9999999999, the range of the ten value digits.
    if (title.value.cents() < 0 || title.value.cents() > maxBarcodeCents)
        return fail(QStringLiteral("Valor fora do intervalo do boleto (0,00 a 99.999.999,99)."));
    // Bank 3 + "9" + factor 4 + value 10 + free field 25 = 43 digits; R$ 12,34 gives value
    // "0000001234".
    QString digits;
    digits.reserve(44);
    digits += bankCode(account.bank);
    digits += QLatin1Char('9');
    digits += zeroPadded(*factor, 4);
    digits += zeroPadded(title.value.cents(), 10);
    digits += *cl;
    // The general digit is computed over the 43 digits and inserted at index 4, giving 44.
    digits.insert(4, barcodeDigit(digits));
    return digits;
}

Result<QString> nossoNumeroDigit(const Account& account, const Title& title) {
    const QString bank = bankCode(account.bank);
    Fields f;
    QString dv;
    if (bank == QLatin1String("001")) {
        const QString convenio = f.text(account.convenio, QStringLiteral("Convênio"));
        if (!f.ok())
            return fail(f.error());
        // The raw length, before padding, decides whether a six-digit convênio uses the
        // free-number layout.
        const qsizetype n = title.nossoNumero.size();
        if (!isDigits(convenio) || !QList<qsizetype>{4, 6, 7, 8}.contains(convenio.size()))
            return fail(bbConvenioRefusal());
        // That layout has no digit, so an empty string is returned as a success, not an error.
        if (convenio.size() == 6 && n > 5)
            return QString(); // "nosso número livre": no digit
        // The widths follow bancoDoBrasil's layouts: 4 → 7, 6 → 5, 7 → 10, 8 → 9.
        const int width = convenio.size() == 4   ? 7
                          : convenio.size() == 6 ? 5
                          : convenio.size() == 7 ? 10
                                                 : 9;
        const QString digits =
            convenio + f.num(title.nossoNumero, width, QStringLiteral("Nosso número"));
        if (f.ok())
            dv = bbDigit(digits);
    } else if (bank == QLatin1String("104") && account.layout == QLatin1String("sigcb")) {
        const QString nn = caixaSigcbNossoNumero(f, title);
        if (f.ok())
            dv = mod11(nn);
    } else if (bank == QLatin1String("104")) {
        const QString nn = f.num(title.nossoNumero, 10, QStringLiteral("Nosso número"));
        if (f.ok())
            dv = mod11(nn);
    } else if (bank == QLatin1String("237")) {
        const QString digits = f.num(account.carteira, 2, QStringLiteral("Carteira")) +
                               f.num(title.nossoNumero, 11, QStringLiteral("Nosso número"));
        if (f.ok()) {
            // Remainder 0 gives "0", 1 gives "P", any other gives 11 minus it; remainder 4 gives
            // "7".
            const int r = mod11Remainder(digits, 7);
            dv = r == 0   ? QStringLiteral("0")
                 : r == 1 ? QStringLiteral("P")
                          : QString::number(11 - r);
        }
    } else if (bank == QLatin1String("041")) {
        const QString nn = f.num(title.nossoNumero, 8, QStringLiteral("Nosso número"));
        if (f.ok())
            dv = doubleDigit(nn);
    } else if (bank == QLatin1String("021")) {
        const QString nn = f.num(title.nossoNumero, 8, QStringLiteral("Nosso número"));
        if (f.ok()) {
            // Two digits: the second is taken over the number followed by the first.
            const QChar first = mod11(nn);
            dv = QString(first) + mod11(nn + first);
        }
    } else if (bank == QLatin1String("399") && account.layout == QLatin1String("cnr")) {
        // Printed number: nn + D1 + "4" + D2, where D2 checks the sum of the number, the
        // beneficiary code and the due date (DDMMYY) read as integers.
        const QString nn = f.num(title.nossoNumero, 13, QStringLiteral("Nosso número"));
        const QString code =
            f.num(account.beneficiaryCode, 7, QStringLiteral("Código do beneficiário"));
        if (f.ok() && title.due.isNull())
            f.refuse(QStringLiteral("O HSBC (CNR) exige a data de vencimento."));
        if (f.ok()) {
            const QChar d1 = mod11(nn);
            // The number with D1 and "4" appended, the code and the DDMMYY date are added as
            // integers; D2 is the mod11 digit of the sum's decimal text.
            const qint64 sum = (nn + d1 + QLatin1Char('4')).toLongLong() + code.toLongLong() +
                               title.due.toString(QStringLiteral("ddMMyy")).toLongLong();
            dv = QString(d1) + QLatin1Char('4') + mod11(QString::number(sum));
        }
    } else if (bank == QLatin1String("070") || bank == QLatin1String("085")) {
        // BRB prints the free field's digits; Ailos has no digit of its own.
        const Result<QString> cl = freeField(account, title);
        if (!cl)
            return fail(cl.error());
        // For 070 the printed digits are the free field's last two; 085 leaves the digit empty.
        if (bank == QLatin1String("070"))
            dv = cl->right(2);
    } else {
        // The digit inside the free field.
        const Result<QString> cl = freeField(account, title);
        if (!cl)
            return fail(cl.error());
        // Each index is where the builder above places the digit; the Itaú client-code carteiras
        // have none and get an empty string. Every code that reaches this branch either has an
        // index here or already failed in freeField.
        if (bank == QLatin1String("033"))
            dv = cl->mid(20, 1);
        else if (bank == QLatin1String("341"))
            dv = itauClientCodeCarteira(cl->left(3)) ? QString() : cl->mid(11, 1);
        else if (bank == QLatin1String("389"))
            dv = cl->mid(14, 1);
        else if (bank == QLatin1String("748"))
            dv = cl->mid(10, 1);
        else if (bank == QLatin1String("756"))
            dv = cl->mid(21, 1);
        else if (bank == QLatin1String("399"))
            dv = cl->mid(10, 1);
        else if (bank == QLatin1String("004"))
            dv = cl->mid(19, 1);
        else if (bank == QLatin1String("422"))
            dv = cl->mid(23, 1);
    }
    if (!f.ok())
        return fail(f.error());
    return dv;
}

// Expects the 44-digit barcode.
QString linhaDigitavel(const QString& bc) {
    // Fields 1-3 carry the free field with a mod 10 digit each; then the general digit, the
    // factor and the value.
    QString out(47, Qt::Uninitialized);
    const auto copy = [&](qsizetype to, qsizetype from, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i)
            out[to + i] = bc[from + i];
    };
    // Field 1: bank and "9" (4) + free-field digits 1-5 + mod10 = 10 characters; fields 2 and 3
    // take the next ten free-field digits each, plus mod10.
    copy(0, 0, 4);
    copy(4, 19, 5);
    out[9] = mod10(QStringView(out).first(9));
    copy(10, 24, 10);
    out[20] = mod10(QStringView(out).sliced(10, 10));
    copy(21, 34, 10);
    out[31] = mod10(QStringView(out).sliced(21, 10));
    // Then the general digit and the 14 factor and value digits: 10 + 11 + 11 + 1 + 14 = 47.
    out[32] = bc[4];
    copy(33, 5, 14);
    return out;
}

// Groups the 47 digits as 5.5 5.6 5.6 1 14, adding three dots and four spaces for 54 characters.
QString printedLinha(const QString& l) {
    QString out;
    out.reserve(54);
    out += QStringView(l).mid(0, 5);
    out += QLatin1Char('.');
    out += QStringView(l).mid(5, 5);
    out += QLatin1Char(' ');
    out += QStringView(l).mid(10, 5);
    out += QLatin1Char('.');
    out += QStringView(l).mid(15, 6);
    out += QLatin1Char(' ');
    out += QStringView(l).mid(21, 5);
    out += QLatin1Char('.');
    out += QStringView(l).mid(26, 6);
    out += QLatin1Char(' ');
    out += l[32];
    out += QLatin1Char(' ');
    out += QStringView(l).mid(33, 14);
    return out;
}

Result<QString> barcodeFromLinha(const QString& text) {
    // Dots and spaces are ignored; any other character empties the text, which then fails the
    // length test.
    const QString l = onlyDigits(text);
    if (l.size() != 47)
        return fail(QStringLiteral("A linha digitável deve ter 47 dígitos."));
    const QStringView v(l);
    // Each field's mod10 digit is checked before the barcode is rebuilt, so the message names the
    // field at fault.
    if (mod10(v.mid(0, 9)) != l[9])
        return fail(QStringLiteral("Dígito do primeiro campo da linha digitável não confere."));
    if (mod10(v.mid(10, 10)) != l[20])
        return fail(QStringLiteral("Dígito do segundo campo da linha digitável não confere."));
    if (mod10(v.mid(21, 10)) != l[31])
        return fail(QStringLiteral("Dígito do terceiro campo da linha digitável não confere."));
    // Rebuilds 4 + general digit + 14 + 5 + 10 + 10 = 44 digits, dropping the three field digits.
    const QString bc =
        l.left(4) + l[32] + l.mid(33, 14) + l.mid(4, 5) + l.mid(10, 10) + l.mid(21, 10);
    const QString without = bc.left(4) + bc.mid(5);
    // The general digit is computed again over the 43 digits without it and must match.
    if (barcodeDigit(without) != bc[4])
        return fail(QStringLiteral("Dígito geral da linha digitável não confere."));
    return bc;
}

} // namespace boleto
