/*
 * Reads a support or test request: a JSON object of string values becomes an Account and a Title,
 * with dates in dd/mm/aaaa and amounts in Brazilian format. parseRequest fills every field it
 * knows, so absent keys become empty strings for later validation. The bank, due date and value
 * are checked here, and the first problem found is returned as a Portuguese message.
 */
#include "billing/boleto/request.h"

#include "billing/boleto/fields.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace boleto {

Result<QDate> parseDate(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return fail(QStringLiteral("Data \"%1\" inválida: use dd/mm/aaaa.").arg(text));
    // The regex only ensures the shape; QDate rejects days that do not exist, so "31/02/2024" gets
    // the "não existe" message.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return fail(QStringLiteral("Data \"%1\" não existe.").arg(text));
    return date;
}

Result<Money> parseValue(const QString& text) {
    // Thousands groups must be exactly three digits after the first group of one to three.
    // "1.234,56" and "1234,56" pass, while "1234.567,00" and "12,5" do not.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3}(\\.\\d{3})*|\\d+),\\d{2}$"));
    if (!pattern.match(text).hasMatch())
        return fail(QStringLiteral("Valor \"%1\" inválido: use 1.234,56.").arg(text));
    const std::optional<Money> value = Money::parse(text);
    // A parse that yields nothing is reported with the same over-limit message as a value above
    // 9,999,999,999 cents.
    if (!value || value->cents() > 9'999'999'999LL)
        return fail(QStringLiteral("Valor \"%1\" acima de 99.999.999,99.").arg(text));
    return *value;
}

Result<Request> parseRequest(const QJsonObject& object) {
    // Every key is checked, unknown ones too, so a number anywhere in the object refuses the whole
    // request.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return fail(QStringLiteral("O valor de \"%1\" deve ser um texto.").arg(it.key()));
    const auto get = [&](const char* key) {
        return object.value(QLatin1String(key)).toString();
    };
    Request r;
    Account& a = r.account;
    Title& t = r.title;
    a.bank = get("banco");
    if (a.bank.isEmpty())
        return fail(QStringLiteral("Informe \"banco\"."));
    // The bank must be at most three digits and supported. "abc" and "1234" are refused before
    // isSupportedBank is even asked.
    if (!isDigits(a.bank) || a.bank.size() > 3 || !isSupportedBank(a.bank))
        return fail(QStringLiteral("Banco \"%1\" não atendido.").arg(a.bank));
    a.layout = get("layout");
    a.agency = get("agencia");
    a.agencyDv = get("agencia_dv");
    a.account = get("conta");
    a.accountDv = get("conta_dv");
    a.convenio = get("convenio");
    a.beneficiaryCode = get("codigo_beneficiario");
    a.carteira = get("carteira");
    a.variacao = get("variacao");
    a.cooperativa = get("cooperativa");
    a.posto = get("posto");
    a.modalidade = get("modalidade");
    a.sicrediType = get("tipo");
    a.clientCode = get("codigo_cliente");
    t.nossoNumero = get("nosso_numero");
    t.documentNumber = get("seu_numero");
    t.year = get("ano");
    t.generationByte = get("byte_geracao");
    t.instalment = get("parcela");
    // The key's presence is checked separately, because a missing key would otherwise reach
    // parseDate as an empty string and get a format message instead of asking for the field.
    if (!object.contains(QLatin1String("vencimento")))
        return fail(QStringLiteral("Informe \"vencimento\"."));
    const Result<QDate> due = parseDate(get("vencimento"));
    if (!due)
        return fail(due.error());
    t.due = *due;
    if (!object.contains(QLatin1String("valor")))
        return fail(QStringLiteral("Informe \"valor\"."));
    const Result<Money> value = parseValue(get("valor"));
    if (!value)
        return fail(value.error());
    t.value = *value;
    return r;
}

} // namespace boleto
