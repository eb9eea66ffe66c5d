/*
 * Builds the two built-in print layouts for payment entries, a single receipt and a carnê of
 * coupons, and fills the in-memory source those layouts read. Each layout is one Detail band bound
 * to PaymentsSource, the source paymentRows fills, while company fields refer to the catalogue's
 * company source. The small element helpers at the top fix the font, kind and format, so each
 * layout reads as a list of positioned boxes. paymentRows runs one SQL query, turns cent columns
 * into Money and appends three computed columns per row. companyLogo reads the clinic's stored
 * image bytes on its own.
 */
#include "billing/recibos.h"

#include "core/money.h"
#include "data/base.h"
#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/reportrows.h"

#include <QSqlQuery>

namespace recibos {

using report::Element;
using report::ElementKind;
using report::HAlign;

namespace {

// Positions and sizes below are in the units of an A4 page of 210 by 297, so kWidth = 210 - 2 * 10
// = 190 is the width inside the left and right margins.
constexpr double kMargin = 10.0;
constexpr double kWidth = 210.0 - 2 * kMargin;

// Every text element goes through arialElement, so the font family is fixed here and only size,
// weight and alignment vary. The defaults are size 9, regular weight and left alignment.
Element item(const QString& name, ElementKind kind, const QRectF& rect, const QString& content,
             double size = 9, bool bold = false, HAlign align = HAlign::Left) {
    return report::arialElement(name, kind, rect, content, size, bold, align);
}

// Money fields are bold unless told otherwise and carry the "money" format name; paymentRows
// stores Money values in the Valor columns they point to.
Element money(const QString& name, const QRectF& rect, const QString& field, double size = 9,
              bool bold = true) {
    Element e = item(name, ElementKind::Field, rect, field, size, bold);
    e.format = QStringLiteral("money");
    return e;
}

// Date fields are always bold; only the size can change.
Element date(const QString& name, const QRectF& rect, const QString& field, double size = 9) {
    Element e = item(name, ElementKind::Field, rect, field, size, true);
    e.format = QStringLiteral("date");
    return e;
}

Element line(const QString& name, const QRectF& rect, double width = 0.3) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Line;
    e.rect = rect;
    e.lineWidth = width;
    return e;
}

Element box(const QString& name, const QRectF& rect) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Box;
    e.rect = rect;
    e.lineWidth = 0.3;
    return e;
}

// A dashed cut line: the top edge of an empty text.
Element cut(const QString& name, const QRectF& rect, bool vertical) {
    // The element carries no text, so only its frame shows: a dashed 0.2 line on the left edge for
    // a vertical cut, or on the top edge for a horizontal one. The rect uses 0.1 for the thin
    // dimension.
    Element e = item(name, ElementKind::Text, rect, QString());
    if (vertical)
        e.frame.left = true;
    else
        e.frame.top = true;
    e.frame.style = Qt::DashLine;
    e.frame.width = 0.2;
    return e;
}

// Field references take the form source.field; for example, source("NomeCli") gives
// DBPagto.NomeCli, which is the form the Field and Expression contents below use.
QString source(const char* field) {
    return QString::fromLatin1(PaymentsSource) + QLatin1Char('.') + QString::fromLatin1(field);
}

QString company(const char* field) {
    return QString::fromLatin1(catalogue::CompanySource) + QLatin1Char('.') +
           QString::fromLatin1(field);
}

} // namespace

QString couponName(const QString& name) {
    // The name is split on blanks with empty parts dropped, so runs of blanks count as one, and
    // value() returns an empty string past the end. "Maria  da Silva" gives "Maria da", "Ana"
    // gives "Ana " and an empty name gives a lone blank.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.value(0) + QLatin1Char(' ') + words.value(1);
}

QString companyNumberLine(const QString& number) {
    // Only digits are counted, so punctuation does not matter. "123.456.789-09" has 11 digits and
    // gets "CPF: ", while a 14-digit number, or any other count, gets "CNPJ: ".
    qsizetype digits = 0;
    for (const QChar c : number)
        if (c.isDigit())
            ++digits;
    return (digits == 11 ? QStringLiteral("CPF: ") : QStringLiteral("CNPJ: ")) + number;
}

report::Layout receiptLayout() {
    report::Layout layout;
    layout.name = QStringLiteral("RBPagtoRecibo");
    layout.page.paper = QStringLiteral("A4");
    layout.page.marginLeft = layout.page.marginRight = kMargin;
    layout.page.marginTop = layout.page.marginBottom = kMargin;
    layout.page.documentName = QStringLiteral("Recibo de Pagamento");

    report::Band band;
    band.name = QStringLiteral("Recibo");
    band.kind = report::BandKind::Detail;
    band.source = QString::fromLatin1(PaymentsSource);
    // The band is 128 high with a 126 frame and is marked keepTogether. The 297 - 20 = 277 left
    // between the top and bottom margins fits two such bands.
    band.height = 128;
    band.keepTogether = true;
    QList<Element>& e = band.elements;
    e << box(QStringLiteral("Moldura"), QRectF(0, 0, kWidth, 126));
    Element logo = item(QStringLiteral("Logotipo"), ElementKind::Image, QRectF(4, 4, 36, 24), {});
    e << logo;
    e << item(QStringLiteral("Empresa"), ElementKind::Field, QRectF(44, 4, kWidth - 48, 7),
              company("EMP_EMPRESA"), 14, true);
    // The address is an engine expression that joins four company fields with ' - ', written with
    // single-quoted literals.
    e << item(QStringLiteral("EmpEndereco"), ElementKind::Expression,
              QRectF(44, 12, kWidth - 48, 4.5),
              company("EMP_ENDERECO") + QStringLiteral(" + ' - ' + ") + company("EMP_BAIRRO") +
                  QStringLiteral(" + ' - ' + ") + company("EMP_CIDADE") +
                  QStringLiteral(" + ' - ' + ") + company("EMP_ESTADO"),
              9);
    e << item(QStringLiteral("EmpCNPJ"), ElementKind::Text, QRectF(44, 16.5, kWidth - 48, 4.5),
              QStringLiteral("CNPJ: "), 9);
    e << item(QStringLiteral("EmpTelefone"), ElementKind::Expression,
              QRectF(44, 21, kWidth - 48, 4.5),
              QStringLiteral("'Telefone: ' + ") + company("EMP_TELEFONE"), 9);
    e << line(QStringLiteral("LinhaTopo"), QRectF(0, 30, kWidth, 0));
    e << item(QStringLiteral("Titulo"), ElementKind::Text, QRectF(0, 33, kWidth, 8),
              QStringLiteral("RECIBO DE PAGAMENTO"), 14, true, HAlign::Center);

    const double labelX = 6;
    const double valueX = 58;
    // y walks down the value rows. Each row is 5 high and the next starts 6 lower, so the four
    // rows start at 46, 52, 58 and 64. The amount in words takes 10 and wraps, which puts the
    // instructions at 76, the client at 94, the code at 100 and the signature line at 116, all
    // inside the 126 frame.
    double y = 46;
    // Each row's label goes in the left column at the current y, and the caller adds the value
    // element at valueX on the same y.
    const auto row = [&](const QString& name, const QString& label) {
        e << item(QStringLiteral("LB") + name, ElementKind::Text, QRectF(labelX, y, 52, 5), label,
                  9, true);
    };
    row(QStringLiteral("Vencimento"), QStringLiteral("VENCIMENTO:"));
    e << date(QStringLiteral("DataCobr"), QRectF(valueX, y, 24, 5), source("DataCobr"));
    Element due = item(QStringLiteral("DataVenc"), ElementKind::Field,
                       QRectF(valueX + 24, y, 20, 5), source("DataVenc"), 9, true);
    // The due date uses a format string of its own rather than the "date" format of its neighbour,
    // the charge date.
    due.format = QStringLiteral("(dd/MM)");
    e << due;
    y += 6;
    row(QStringLiteral("ValorDoc"), QStringLiteral("VALOR DO DOCUMENTO:"));
    e << money(QStringLiteral("ValorDocumento"), QRectF(valueX, y, 40, 5), source("ValorCobr"));
    y += 6;
    row(QStringLiteral("DataPagto"), QStringLiteral("DATA DO PAGAMENTO:"));
    e << date(QStringLiteral("DataPagto"), QRectF(valueX, y, 40, 5), source("DataPagto"));
    y += 6;
    row(QStringLiteral("ValorCobrado"), QStringLiteral("VALOR COBRADO:"));
    e << money(QStringLiteral("ValorCobr"), QRectF(valueX, y, 30, 5), source("ValorCobr"));
    // The amount in words is an expression that calls ValorPorExtenso on the charged value,
    // wrapped in parentheses. It starts at 58 + 30 = 88 and is 190 - 58 - 34 = 98 wide, so it ends
    // at 186 inside the frame.
    Element words = item(QStringLiteral("ValorExtenso"), ElementKind::Expression,
                         QRectF(valueX + 30, y, kWidth - valueX - 34, 10),
                         QStringLiteral("'(' + ValorPorExtenso(") + source("ValorCobr") +
                             QStringLiteral(") + ')'"),
                         9);
    words.wordWrap = true;
    e << words;
    y += 12;
    Element notes = item(QStringLiteral("Instrucoes"), ElementKind::Memo,
                         QRectF(labelX, y, kWidth - 12, 15), {}, 9);
    notes.text =
        QString::fromUtf8("INSTRUÇÕES: O pagamento deverá ser feito na sede da empresa.\n"
                          "Para pagamentos após o vencimento, o cliente além de perder o desconto\n"
                          "(caso tenha), terá a mensalidade acrescida de multa.");
    e << notes;
    y += 18;
    row(QStringLiteral("Cliente"), QStringLiteral("CLIENTE:"));
    e << item(QStringLiteral("NomeCli"), ElementKind::Field, QRectF(valueX, y, kWidth - 64, 5),
              source("NomeCli"), 9, true);
    y += 6;
    e << item(QStringLiteral("CodigoCliente"), ElementKind::Text, QRectF(labelX, y, 100, 5),
              QString::fromUtf8("CÓDIGO:"), 9, true);
    y += 16;
    // The signature line is 90 wide and centred on the 190 width (50 to 140), with the company
    // name centred in 120 below it.
    e << line(QStringLiteral("LinhaAssinatura"), QRectF(kWidth / 2 - 45, y, 90, 0));
    e << item(QStringLiteral("EmpresaAssinatura"), ElementKind::Field,
              QRectF(kWidth / 2 - 60, y + 1, 120, 5), company("EMP_EMPRESA"), 9, true,
              HAlign::Center);
    layout.bands = {band};
    return layout;
}

report::Layout carneLayout() {
    report::Layout layout;
    layout.name = QStringLiteral("RBPagtoCarne");
    layout.page.paper = QStringLiteral("A4");
    layout.page.marginLeft = layout.page.marginRight = kMargin;
    layout.page.marginTop = 8.5;
    layout.page.marginBottom = 8.5;
    layout.page.documentName = QString::fromUtf8("Carnê de Pagamento");

    // Three coupons fill a page: a stub on the left, the body on the right.
    constexpr double height = (297.0 - 17.0) / 3;
    constexpr double stub = 58;
    constexpr double body = stub + 6;
    constexpr double bodyWidth = kWidth - body;
    report::Band band;
    band.name = QStringLiteral("Parcela");
    band.kind = report::BandKind::Detail;
    band.source = QString::fromLatin1(PaymentsSource);
    band.height = height;
    band.keepTogether = true;
    QList<Element>& e = band.elements;
    // Captions are 7-point text, 3.5 high. Each value sits 3.5 below its caption, and the next
    // pair starts 10 lower.
    const auto label = [&](const QString& name, double x, double y, double w, const QString& text) {
        e << item(name, ElementKind::Text, QRectF(x, y, w, 3.5), text, 7);
    };
    // The stub the clinic keeps.
    e << box(QStringLiteral("MolduraCanhoto"), QRectF(0, 3, stub, height - 9));
    e << item(QStringLiteral("TituloCanhoto"), ElementKind::Text, QRectF(2, 4, stub - 4, 5),
              QString::fromUtf8("Carnê de Pagamento"), 10, true);
    double y = 11;
    label(QStringLiteral("LBParcelaC"), 2, y, 25, QStringLiteral("Parcela"));
    label(QStringLiteral("LBRegistroC"), 28, y, 28, QString::fromUtf8("Código de Registro"));
    e << item(QStringLiteral("ParcelaC"), ElementKind::Field, QRectF(2, y + 3.5, 25, 5),
              source("Parcela"), 10, true);
    e << item(QStringLiteral("ChaveC"), ElementKind::Field, QRectF(28, y + 3.5, 28, 5),
              source("Chave"), 10, true);
    y += 10;
    label(QStringLiteral("LBVencimentoC"), 2, y, 54, QStringLiteral("Vencimento em"));
    e << date(QStringLiteral("DataVencC"), QRectF(2, y + 3.5, 54, 5), source("DataVenc"), 10);
    y += 10;
    label(QStringLiteral("LBValorC"), 2, y, 54, QStringLiteral("Valor da Parcela"));
    e << money(QStringLiteral("ValorC"), QRectF(2, y + 3.5, 54, 5), source("ValorCobr"), 10);
    y += 10;
    label(QStringLiteral("LBPagoC"), 2, y, 54, QStringLiteral("Valor Pago"));
    // The paid amount and payment date are blanks printed for filling in by hand, not fields.
    e << item(QStringLiteral("PagoC"), ElementKind::Text, QRectF(2, y + 3.5, 54, 5),
              QStringLiteral("R$ ____________"), 9);
    y += 10;
    label(QStringLiteral("LBDataPagtoC"), 2, y, 54, QStringLiteral("Data de Pagamento"));
    e << item(QStringLiteral("DataPagtoC"), ElementKind::Text, QRectF(2, y + 3.5, 54, 5),
              QStringLiteral("  /  /  "), 9);
    y += 10;
    label(QStringLiteral("LBClienteC"), 2, y, 54, QStringLiteral("Cliente"));
    e << item(QStringLiteral("ClienteC"), ElementKind::Field, QRectF(2, y + 3.5, 54, 5),
              source("NomeCarne"), 9, true);
    y += 10;
    label(QStringLiteral("LBTotalC"), 2, y, 54, QString::fromUtf8("Total do Carnê"));
    e << money(QStringLiteral("TotalC"), QRectF(2, y + 3.5, 54, 5), source("TotalCarne"), 9);
    e << item(QStringLiteral("AutenticacaoC"), ElementKind::Text,
              QRectF(2, height - 12, stub - 4, 3.5), QString::fromUtf8("Autenticação / Visto"), 7);
    // The cut between the stub and the body.
    e << cut(QStringLiteral("CorteCanhoto"), QRectF(stub + 3, 0, 0.1, height - 3), true);

    // The body the patient keeps.
    e << box(QStringLiteral("MolduraCorpo"), QRectF(body, 3, bodyWidth, height - 9));
    e << item(QStringLiteral("Empresa"), ElementKind::Field, QRectF(body + 2, 4, bodyWidth - 50, 6),
              company("EMP_EMPRESA"), 11, true);
    e << item(QStringLiteral("TituloCorpo"), ElementKind::Text,
              QRectF(body + bodyWidth - 48, 4, 46, 5), QString::fromUtf8("Carnê de Pagamento"), 10,
              true, HAlign::Right);
    e << line(QStringLiteral("LinhaCorpo"), QRectF(body, 11, bodyWidth, 0));
    y = 13;
    // There are three columns, at body + 2, body + 42 and body + 84, that is 66, 106 and 148. The
    // third column is 40 wide and ends at 188, inside the body frame that ends at 190.
    const double col2 = body + 42;
    const double col3 = body + 84;
    label(QStringLiteral("LBParcela"), body + 2, y, 38, QStringLiteral("Parcela"));
    label(QStringLiteral("LBRegistro"), col2, y, 40, QString::fromUtf8("Código de Registro"));
    label(QStringLiteral("LBVencimento"), col3, y, 40, QStringLiteral("Vencimento em"));
    e << item(QStringLiteral("Parcela"), ElementKind::Field, QRectF(body + 2, y + 3.5, 38, 5),
              source("Parcela"), 11, true);
    e << item(QStringLiteral("Chave"), ElementKind::Field, QRectF(col2, y + 3.5, 40, 5),
              source("Chave"), 11, true);
    e << date(QStringLiteral("DataVenc"), QRectF(col3, y + 3.5, 40, 5), source("DataVenc"), 11);
    y += 12;
    label(QStringLiteral("LBValor"), body + 2, y, 38, QStringLiteral("Valor da Parcela"));
    label(QStringLiteral("LBPago"), col2, y, 40, QStringLiteral("Valor Pago"));
    label(QStringLiteral("LBDataPagto"), col3, y, 40, QStringLiteral("Data de Pagamento"));
    e << money(QStringLiteral("Valor"), QRectF(body + 2, y + 3.5, 38, 5), source("ValorCobr"), 11);
    e << item(QStringLiteral("Pago"), ElementKind::Text, QRectF(col2, y + 3.5, 40, 5),
              QStringLiteral("R$ ____________"), 10);
    e << item(QStringLiteral("DataPagto"), ElementKind::Text, QRectF(col3, y + 3.5, 40, 5),
              QStringLiteral("  /  /  "), 10);
    y += 12;
    label(QStringLiteral("LBCliente"), body + 2, y, 80, QStringLiteral("Cliente"));
    e << item(QStringLiteral("Cliente"), ElementKind::Field, QRectF(body + 2, y + 3.5, 80, 5),
              source("NomeCarne"), 11, true);
    y += 14;
    e << item(QStringLiteral("Comprovante"), ElementKind::Text,
              QRectF(body + 2, y, bodyWidth - 4, 5), QStringLiteral("Comprovante de pagamento"), 9,
              true);
    e << item(QStringLiteral("Autenticacao"), ElementKind::Text,
              QRectF(body + bodyWidth - 52, height - 12, 50, 3.5),
              QString::fromUtf8("Autenticação / Visto"), 7, false, HAlign::Right);
    // The cut between coupons.
    e << cut(QStringLiteral("CorteParcela"), QRectF(0, height - 1.5, kWidth, 0.1), false);
    layout.bands = {band};
    return layout;
}

std::optional<std::shared_ptr<report::MemorySource>> paymentRows(TDM& dm, qint64 key, bool carne) {
    // A series is the entry's series of the same patient; an entry without one prints alone.
    const QString sql =
        QStringLiteral(
            "SELECT P.Chave, P.CodCli, P.NomeCli, P.DataCobr, P.ValorCobr, P.DataVenc, "
            "P.ValorPago, P.DataPagto, P.CodFPagto, P.CodRecor, P.ChaveCobr, F.NOME AS NomeFPagto "
            "FROM PAGAMENTOS P LEFT JOIN ACADFPGT F ON F.CODIGO = P.CodFPagto WHERE P.Chave = ?") +
        (carne ? QStringLiteral(" OR (P.CodRecor IS NOT NULL AND P.CodRecor = (SELECT CodRecor "
                                "FROM PAGAMENTOS WHERE Chave = ?) AND P.CodCli = (SELECT CodCli "
                                "FROM PAGAMENTOS WHERE Chave = ?))")
               : QString()) +
        QStringLiteral(" ORDER BY P.DataVenc, P.Chave");
    // The key is bound once per placeholder: three times with carne (the entry, its CodRecor
    // lookup and its CodCli lookup) and once without.
    const QVariantList params = carne ? QVariantList{key, key, key} : QVariantList{key};
    const auto read = catalogue::readRows(dm, QString::fromLatin1(PaymentsSource), sql, params);
    if (!read)
        return std::nullopt;
    const report::MemorySource& rows = **read;
    // The first 12 names are read from the query and the last three are computed per row, so the
    // values appended below must follow this order.
    QStringList fields = {
        QStringLiteral("Chave"),     QStringLiteral("CodCli"),     QStringLiteral("NomeCli"),
        QStringLiteral("DataCobr"),  QStringLiteral("ValorCobr"),  QStringLiteral("DataVenc"),
        QStringLiteral("ValorPago"), QStringLiteral("DataPagto"),  QStringLiteral("CodFPagto"),
        QStringLiteral("CodRecor"),  QStringLiteral("ChaveCobr"),  QStringLiteral("NomeFPagto"),
        QStringLiteral("Parcela"),   QStringLiteral("TotalCarne"), QStringLiteral("NomeCarne")};
    const int n = rows.rowCount();
    Money total;
    // The total sums ValorCobr in cents over every row read, before any row is written, so each
    // row carries the same total. A null amount counts as 0.
    for (int r = 0; r < n; ++r)
        total += Money::fromCents(rows.value(r, QStringLiteral("ValorCobr")).toLongLong());
    auto out = std::make_shared<report::MemorySource>(QString::fromLatin1(PaymentsSource), fields);
    out->reserve(n);
    for (int r = 0; r < n; ++r) {
        QVariantList values;
        for (int f = 0; f < 12; ++f) {
            const QVariant v = rows.value(r, fields[f]);
            // Money columns are whole cents: the engine prints them as money.
            if (fields[f].startsWith(QLatin1String("Valor")))
                values << (v.isNull() ? QVariant()
                                      : QVariant::fromValue(Money::fromCents(v.toLongLong())));
            else
                values << v;
        }
        // Parcela numbers the rows in ORDER BY order: the third of twelve gets "3/12", and a
        // single receipt gets "1/1".
        values << QStringLiteral("%1/%2").arg(r + 1).arg(n) << QVariant::fromValue(total)
               << couponName(rows.value(r, QStringLiteral("NomeCli")).toString());
        out->appendRow(std::move(values));
    }
    return out;
}

QByteArray companyLogo(TDM& dm) {
    QSqlQuery q = dm.newQuery();
    // Only the first row of EMPRESA is read, and a failed query or an empty table gives an empty
    // array.
    if (!dm.ProcessaSQL(q, QStringLiteral("SELECT EMP_LOGOTIPO FROM EMPRESA"), false) || !q.next())
        return {};
    return q.value(0).toByteArray();
}

} // namespace recibos
