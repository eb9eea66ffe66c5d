/*
 * Builds the report layouts used to print boletos (a plain boleto, a carnê of three stubs per
 * page, an invoice with its slip, and a delivery receipt) and the rows of data that fill them from
 * the COBRANCAS table. Each layout is a single detail band bound to BoletoSource whose field,
 * memo, image and barcode elements name columns of that source; boletoRows appends, per
 * installment of each charge, one row whose values follow fieldNames() position by position, so
 * the two must change together. writeBoletoPdf chains the steps: rows, an engine on the Boleto
 * layout, fill, run, then the PDF. Bank logos are read from a folder, and installPlainLogos writes
 * drawn ones for banks that have none.
 */
#include "billing/boletoprint.h"

#include "billing/billingsql.h"
#include "billing/boleto/boleto.h"
#include "billing/boleto/checkdigits.h"
#include "billing/boleto/fields.h"
#include "billing/boleto/pix.h"
#include "billing/cobrancas.h"
#include "billing/pagamentos.h"
#include "core/apppaths.h"
#include "core/brformat.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/schema.h"
#include "reports/engine/renderer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace boletoprint {

using report::Element;
using report::ElementKind;
using report::HAlign;

namespace {

using billingsql::isSet;

// Page units are millimetres of an A4 sheet (210 × 297); with 10 mm on each side the printable
// width kWidth is 190, which every full-width part below spans.
constexpr double kMargin = 10.0;
constexpr double kWidth = 210.0 - 2 * kMargin;

// Qualified name "<BoletoSource>.<name>", the form field, barcode and image elements carry as
// their content so the engine reads that column of the current row.
QString field(const char* name) {
    return QString::fromLatin1(BoletoSource) + QLatin1Char('.') + QString::fromLatin1(name);
}

// A static caption: its content is printed as written, unlike value(), which names a column.
Element text(const QString& name, const QRectF& rect, const QString& content, double size,
             bool bold = false, HAlign align = HAlign::Left) {
    return report::arialElement(name, ElementKind::Text, rect, content, size, bold, align);
}

// A field element showing the column `source` of the boleto row.
Element value(const QString& name, const QRectF& rect, const char* source, double size,
              bool bold = false, HAlign align = HAlign::Left) {
    return report::arialElement(name, ElementKind::Field, rect, field(source), size, bold, align);
}

// A zero height draws a horizontal rule and a zero width a vertical one; `width` is the stroke,
// 0.2 for thin box rules and 0.5 for the heavier separators.
Element line(const QString& name, const QRectF& rect, double width = 0.2) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Line;
    e.rect = rect;
    e.lineWidth = width;
    return e;
}

// An empty text whose only drawing is a dashed frame edge: the left edge for a vertical cut, the
// top edge for a horizontal one, so the rect's other dimension can be near zero.
Element cut(const QString& name, const QRectF& rect, bool vertical) {
    Element e = text(name, rect, QString(), 6);
    if (vertical)
        e.frame.left = true;
    else
        e.frame.top = true;
    e.frame.style = Qt::DashLine;
    return e;
}

// The field is written in brackets inside the memo's text, and word wrap lets long instructions or
// addresses run over several lines of the rect.
Element memo(const QString& name, const QRectF& rect, const char* source, double size) {
    Element e = report::arialElement(name, ElementKind::Memo, rect, QString(), size);
    e.text = QLatin1Char('[') + field(source) + QLatin1Char(']');
    e.wordWrap = true;
    return e;
}

// The barcode is drawn from the column's text; `type` picks Interleaved 2 of 5 for the bank's
// barcode or a QR code for Pix.
Element barcode(const QString& name, const QRectF& rect, const char* source,
                report::BarcodeType type) {
    Element e = report::arialElement(name, ElementKind::Barcode, rect, field(source), 8);
    e.barcode = type;
    return e;
}

// The logo column holds image bytes; centring vertically keeps a short logo level with the bank
// code beside it.
Element image(const QString& name, const QRectF& rect, const char* source) {
    Element e = report::arialElement(name, ElementKind::Image, rect, field(source), 8);
    e.valign = report::VAlign::Center;
    return e;
}

// Sizes of one drawing of the bank slip.
struct SlipSize {
    double row = 9;    // height of a box row
    double label = 6;  // points of the boxes' captions
    double text = 8.5; // points of their values
    double right = 50; // width of the right-hand column (due date, values)
    int valueRows = 5; // rows of the right column beside the instructions
    double payer = 15; // height of the payer's box
    double linha = 11; // points of the linha digitável
};

// A box of the slip: its caption and, when `source` is set, its value under it.
void box(QList<Element>& e, const QString& name, const QRectF& r, const QString& caption,
         const char* source, const SlipSize& s, HAlign align = HAlign::Left, bool bold = false,
         const QString& format = {}) {
    // The caption takes a strip 0.45 mm per point of label size at the top of the box (6 pt → 2.7
    // mm) and is named "LB" + name; the value, when present, fills the rest of the box under it,
    // inset 1 mm on each side.
    Element label =
        text(QStringLiteral("LB") + name,
             QRectF(r.x() + 1, r.y() + 0.3, r.width() - 2, s.label * 0.45), caption, s.label);
    e << label;
    // A null source leaves a caption-only box, as for "Uso do banco", "Quantidade" or the unfilled
    // deduction rows, which are written by hand if at all.
    if (source != nullptr) {
        Element v = value(
            name,
            QRectF(r.x() + 1, r.y() + s.label * 0.45, r.width() - 2, r.height() - s.label * 0.45),
            source, s.text, bold, align);
        v.valign = report::VAlign::Center;
        v.format = format;
        e << v;
    }
}

// The bank's heading: logo (or its number and name), code and, when `linha`, the linha
// digitável; else `title` on the right.
double heading(QList<Element>& e, const QString& p, double x, double y, double w, const SlipSize& s,
               bool linha, const QString& title = {}) {
    // The heading is one box row plus 1 mm tall: 10 mm with the default sizes, 8.2 mm on the
    // carnê.
    const double h = s.row + 1;
    // A narrow slip (the carnê) gives the linha digitável more room.
    const double lw = w < 150 ? 28 : 38;
    // Logo and bank name share one rect: boletoRows sets NomeBanco empty when a logo exists and
    // leaves Logotipo null otherwise, so only one of them ever shows.
    e << image(p + QStringLiteral("Logotipo"), QRectF(x, y, lw, h - 1), "Logotipo");
    e << value(p + QStringLiteral("NomeBanco"), QRectF(x, y, lw, h - 1), "NomeBanco", 7, true);
    e.last().wordWrap = true;
    e.last().valign = report::VAlign::Center;
    // The bank code sits in a 20 mm cell between two heavy separators at lw + 1 and lw + 21; the
    // linha digitável or title takes everything right of lw + 22.
    e << line(p + QStringLiteral("LinhaBanco1"), QRectF(x + lw + 1, y + 2, 0, h - 2), 0.5);
    Element code = value(p + QStringLiteral("CodigoBanco"), QRectF(x + lw + 1, y + 1, 20, h - 1),
                         "CodigoBanco", 13, true, HAlign::Center);
    code.valign = report::VAlign::Bottom;
    e << code;
    e << line(p + QStringLiteral("LinhaBanco2"), QRectF(x + lw + 21, y + 2, 0, h - 2), 0.5);
    if (linha) {
        Element l = value(p + QStringLiteral("LinhaDigitavel"),
                          QRectF(x + lw + 22, y + 1, w - lw - 22, h - 1), "LinhaDigitavel", s.linha,
                          true, HAlign::Right);
        l.valign = report::VAlign::Bottom;
        e << l;
    } else {
        Element t =
            text(p + QStringLiteral("TituloParte"), QRectF(x + lw + 22, y + 1, w - lw - 22, h - 1),
                 title, 10, true, HAlign::Right);
        t.valign = report::VAlign::Bottom;
        e << t;
    }
    // The heavy rule closes the heading across the full width; the returned bottom is where the
    // first box row begins.
    e << line(p + QStringLiteral("LinhaTopo"), QRectF(x, y + h, w, 0), 0.5);
    return y + h;
}

// The bank slip (ficha de compensação) at (x, y), `w` wide: returns its bottom.
double slip(QList<Element>& e, double x, double y, double w, const SlipSize& s) {
    // Element names are prefixed "FC" so the slip's boxes stay distinct from the receipt's "RP"
    // and the stub's "CH" boxes placed in the same band.
    const QString p = QStringLiteral("FC");
    y = heading(e, p, x, y, w, s, true);
    // The left part holds the wide boxes and the right column of `s.right` mm the due date and
    // values; with the defaults left = 140 and rx = x + 140.
    const double left = w - s.right;
    const double rx = x + left;
    // A negative width means the full slip width, so most rules span the whole slip.
    const auto hline = [&](const QString& name, double at, double width = -1) {
        e << line(p + name, QRectF(x, at, width < 0 ? w : width, 0));
    };
    // Rows 1 and 2.
    box(e, p + QStringLiteral("LocalPagamento"), QRectF(x, y, left, s.row),
        QStringLiteral("Local de pagamento"), "LocalPagamento", s);
    box(e, p + QStringLiteral("Vencimento"), QRectF(rx, y, s.right, s.row),
        QStringLiteral("Vencimento"), "Vencimento", s, HAlign::Right, true, QStringLiteral("date"));
    y += s.row;
    hline(QStringLiteral("L1"), y);
    box(e, p + QStringLiteral("Beneficiario"), QRectF(x, y, left, s.row),
        QString::fromUtf8("Beneficiário"), "BeneficiarioDoc", s);
    box(e, p + QStringLiteral("AgenciaCodigo"), QRectF(rx, y, s.right, s.row),
        QString::fromUtf8("Agência / Código do Beneficiário"), "AgenciaCodigo", s, HAlign::Right);
    y += s.row;
    hline(QStringLiteral("L2"), y);
    // Row 3 and 4: the document's boxes, split across the left part.
    const double c1 = left * 0.20, c2 = left * 0.44, c3 = left * 0.58, c4 = left * 0.69;
    const auto vline = [&](const QString& name, double at, double top, double height) {
        e << line(p + name, QRectF(x + at, top, 0, height));
    };
    box(e, p + QStringLiteral("DataDocumento"), QRectF(x, y, c1, s.row),
        QStringLiteral("Data do documento"), "DataDocumento", s, HAlign::Left, false,
        QStringLiteral("date"));
    box(e, p + QStringLiteral("NumeroDocumento"), QRectF(x + c1, y, c2 - c1, s.row),
        QString::fromUtf8("Nº do documento"), "NumeroDocumento", s);
    box(e, p + QStringLiteral("EspecieDoc"), QRectF(x + c2, y, c3 - c2, s.row),
        QString::fromUtf8("Espécie doc."), "EspecieDoc", s);
    box(e, p + QStringLiteral("Aceite"), QRectF(x + c3, y, c4 - c3, s.row),
        QStringLiteral("Aceite"), "Aceite", s);
    box(e, p + QStringLiteral("DataProcessamento"), QRectF(x + c4, y, left - c4, s.row),
        QStringLiteral("Data do processamento"), "DataProcessamento", s, HAlign::Left, false,
        QStringLiteral("date"));
    box(e, p + QStringLiteral("NossoNumero"), QRectF(rx, y, s.right, s.row),
        QString::fromUtf8("Nosso número"), "NossoNumero", s, HAlign::Right, true);
    // The vertical rules are named by the truncated offset (V3_28, V3_61, …); for both slip widths
    // in use the four offsets truncate to different integers, so the names stay distinct.
    for (const double at : {c1, c2, c3, c4})
        vline(QStringLiteral("V3_%1").arg(int(at)), at, y, s.row);
    y += s.row;
    hline(QStringLiteral("L3"), y);
    box(e, p + QStringLiteral("UsoBanco"), QRectF(x, y, c1, s.row), QStringLiteral("Uso do banco"),
        nullptr, s);
    box(e, p + QStringLiteral("Carteira"), QRectF(x + c1, y, c2 - c1, s.row),
        QStringLiteral("Carteira"), "Carteira", s);
    box(e, p + QStringLiteral("Especie"), QRectF(x + c2, y, c3 - c2, s.row),
        QString::fromUtf8("Espécie"), "Especie", s);
    box(e, p + QStringLiteral("Quantidade"), QRectF(x + c3, y, c4 - c3, s.row),
        QStringLiteral("Quantidade"), nullptr, s);
    box(e, p + QStringLiteral("ValorUnitario"), QRectF(x + c4, y, left - c4, s.row),
        QStringLiteral("Valor"), nullptr, s);
    box(e, p + QStringLiteral("ValorDocumento"), QRectF(rx, y, s.right, s.row),
        QStringLiteral("(=) Valor do documento"), "Valor", s, HAlign::Right, true,
        QStringLiteral("money"));
    for (const double at : {c1, c2, c3, c4})
        vline(QStringLiteral("V4_%1").arg(int(at)), at, y, s.row);
    y += s.row;
    hline(QStringLiteral("L4"), y);
    // The instructions beside the value boxes.
    const double instructions = s.row * s.valueRows;
    e << text(p + QStringLiteral("LBInstrucoes"), QRectF(x + 1, y + 0.3, left - 2, s.label * 0.45),
              QString::fromUtf8("Instruções (texto de responsabilidade do beneficiário)"), s.label);
    // The memo starts just below its caption (half a millimetre per label point) and stops 0.5 mm
    // short of the rule under it, in a type half a point smaller than the box values.
    e << memo(p + QStringLiteral("Instrucoes"),
              QRectF(x + 1, y + s.label * 0.5, left - 2, instructions - s.label * 0.5 - 0.5),
              "Instrucoes", s.text - 0.5);
    const QStringList captions = {
        QStringLiteral("(-) Desconto / Abatimento"), QString::fromUtf8("(-) Outras deduções"),
        QStringLiteral("(+) Mora / Multa"), QString::fromUtf8("(+) Outros acréscimos"),
        QStringLiteral("(=) Valor cobrado")};
    // Only the first value row is filled, from Desconto; the other rows keep their captions with
    // blank values.
    const char* values[] = {"Desconto", nullptr, nullptr, nullptr, nullptr};
    // The loop is bounded by both valueRows and the captions, so the carnê's four rows drop "(=)
    // Valor cobrado" and a value above five would add no rows without captions.
    for (int i = 0; i < s.valueRows && i < captions.size(); ++i) {
        box(e, p + QStringLiteral("Valores%1").arg(i), QRectF(rx, y + i * s.row, s.right, s.row),
            captions[i], values[i], s, HAlign::Right, false, QStringLiteral("money"));
        // Row 0 needs no rule of its own because L4 already runs along its top.
        if (i > 0)
            e << line(p + QStringLiteral("LV%1").arg(i), QRectF(rx, y + i * s.row, s.right, 0));
    }
    // The right column's vertical rule starts four rows above the current y, the top of row 1
    // right under the heading, and runs down past the instructions, so one line separates the
    // right column through all its rows.
    e << line(p + QStringLiteral("VDireita"),
              QRectF(rx, y - s.row * 4 - 0.0, 0, s.row * 4 + instructions));
    y += instructions;
    hline(QStringLiteral("L5"), y);
    // The payer.
    e << text(p + QStringLiteral("LBPagador"), QRectF(x + 1, y + 0.3, 20, s.label * 0.45),
              QStringLiteral("Pagador"), s.label);
    // The payer's memo starts 12 mm in, right of its "Pagador" caption, and ends above the
    // "Sacador / Avalista" caption placed on the box's last strip.
    Element payer = memo(p + QStringLiteral("Pagador"),
                         QRectF(x + 12, y + 0.5, w - 14, s.payer - s.label * 0.45 - 1), "Pagador",
                         s.text - 0.5);
    e << payer;
    e << text(p + QStringLiteral("LBSacador"),
              QRectF(x + 1, y + s.payer - s.label * 0.45 - 0.3, 40, s.label * 0.45),
              QStringLiteral("Sacador / Avalista"), s.label);
    y += s.payer;
    e << line(p + QStringLiteral("L6"), QRectF(x, y, w, 0), 0.5);
    e << text(p + QStringLiteral("Autenticacao"), QRectF(x + w - 80, y + 0.5, 80, 3),
              QString::fromUtf8("Autenticação mecânica - Ficha de Compensação"), s.label, false,
              HAlign::Right);
    // The barcode: 5 mm of clear zone on its left, printed at the banks' size.
    e << barcode(p + QStringLiteral("CodigoBarras"),
                 QRectF(x + 5, y + 3.5, BarcodeWidth, BarcodeHeight), "CodigoBarras",
                 report::BarcodeType::Interleaved2of5);
    // The returned bottom includes the barcode, placed 3.5 mm under the closing rule.
    return y + 3.5 + BarcodeHeight;
}

// The Pix QR code, its caption and its "copia e cola" text; all empty for an account without a
// Pix key.
// The text is `textWidth` wide from `textLeft`.
void pix(QList<Element>& e, double x, double y, double side, double textLeft, double textWidth,
         double textSize) {
    // The title, the QR code and the text all read from the row: for an account without a Pix key
    // boletoRows leaves PixTitulo and PixCopiaECola empty, so the block prints nothing.
    e << value(QStringLiteral("PixTitulo"), QRectF(x, y, side, 3.5), "PixTitulo", 7, true,
               HAlign::Center);
    // The QR code encodes the same PixCopiaECola text printed under it, `side` mm square starting
    // 4 mm below the title's top.
    e << barcode(QStringLiteral("PixQRCode"), QRectF(x, y + 4, side, side), "PixCopiaECola",
                 report::BarcodeType::QrCode);
    // The copy-and-paste text goes 0.5 mm below the QR code, in its own column: on the receipt 142
    // to 190 mm, on the carnê stub the whole 46 mm.
    Element copy = value(QStringLiteral("PixCopiaECola"),
                         QRectF(textLeft, y + side + 4.5, textWidth, 8), "PixCopiaECola", textSize);
    copy.wordWrap = true;
    e << copy;
}

// The receipt part (recibo do pagador) of a full-width boleto: returns its bottom.
double receipt(QList<Element>& e, double y, bool withPix) {
    // The receipt always uses the default sizes; only the carnê's parts get smaller ones.
    SlipSize s;
    const QString p = QStringLiteral("RP");
    y = heading(e, p, 0, y, kWidth, s, true);
    // Each row splits into thirds of 63.3 mm: two for the wide box, one for the right box.
    const double third = kWidth / 3;
    const auto hline = [&](const QString& name, double at) {
        e << line(p + name, QRectF(0, at, kWidth, 0));
    };
    box(e, p + QStringLiteral("Beneficiario"), QRectF(0, y, 2 * third, s.row),
        QString::fromUtf8("Beneficiário"), "BeneficiarioDoc", s);
    box(e, p + QStringLiteral("AgenciaCodigo"), QRectF(2 * third, y, third, s.row),
        QString::fromUtf8("Agência / Código do Beneficiário"), "AgenciaCodigo", s, HAlign::Right);
    y += s.row;
    hline(QStringLiteral("L1"), y);
    box(e, p + QStringLiteral("Pagador"), QRectF(0, y, 2 * third, s.row), QStringLiteral("Pagador"),
        "PagadorNome", s);
    box(e, p + QStringLiteral("NossoNumero"), QRectF(2 * third, y, third, s.row),
        QString::fromUtf8("Nosso número"), "NossoNumero", s, HAlign::Right, true);
    y += s.row;
    hline(QStringLiteral("L2"), y);
    // The third row divides the first two thirds as 0.7 + 0.6 + 0.7 of a third, for document
    // number, installment and due date.
    box(e, p + QStringLiteral("NumeroDocumento"), QRectF(0, y, third * 0.7, s.row),
        QString::fromUtf8("Nº do documento"), "NumeroDocumento", s);
    box(e, p + QStringLiteral("Parcela"), QRectF(third * 0.7, y, third * 0.6, s.row),
        QStringLiteral("Parcela"), "Parcela", s);
    box(e, p + QStringLiteral("Vencimento"), QRectF(third * 1.3, y, third * 0.7, s.row),
        QStringLiteral("Vencimento"), "Vencimento", s, HAlign::Left, true, QStringLiteral("date"));
    box(e, p + QStringLiteral("Valor"), QRectF(2 * third, y, third, s.row),
        QStringLiteral("(=) Valor do documento"), "Valor", s, HAlign::Right, true,
        QStringLiteral("money"));
    y += s.row;
    hline(QStringLiteral("L3"), y);
    // With Pix the statement gives up its right 48 mm to the QR code block drawn at x = 148.
    const double demoWidth = withPix ? kWidth - 48 : kWidth;
    e << text(p + QStringLiteral("LBDemonstrativo"), QRectF(1, y + 0.3, 60, 2.7),
              QStringLiteral("Demonstrativo"), s.label);
    e << memo(p + QStringLiteral("Demonstrativo"), QRectF(1, y + 3.5, demoWidth - 2, 30),
              "Demonstrativo", 8);
    if (withPix)
        pix(e, kWidth - 42, y + 1, 32, kWidth - 48, 48, 4.5);
    // A fixed 46 mm is kept for the statement and the Pix block whatever their contents: the memo
    // is 30 mm tall and the QR block 1 + 4 + 32 + 4.5 + 8 = 49.5 mm, ending just past the 46.
    y += 46;
    e << text(p + QStringLiteral("Autenticacao"), QRectF(kWidth - 80, y, 80, 3),
              QString::fromUtf8("Autenticação mecânica - Recibo do Pagador"), 6, false,
              HAlign::Right);
    // The returned bottom leaves 4 mm for the authentication caption placed at the new y.
    return y + 4;
}

// Every layout starts from A4 with the 10 mm margins; the carnê then narrows the top and bottom
// margins itself.
report::Layout pageLayout(Kind kind, const QString& document) {
    report::Layout l;
    l.name = reportName(kind);
    l.page.paper = QStringLiteral("A4");
    l.page.marginLeft = l.page.marginRight = kMargin;
    l.page.marginTop = l.page.marginBottom = kMargin;
    l.page.documentName = document;
    return l;
}

// The band reads BoletoSource, so it is repeated once per row, that is once per installment.
report::Band detailBand(double height) {
    report::Band band;
    band.name = QStringLiteral("Boleto");
    band.kind = report::BandKind::Detail;
    band.source = QString::fromLatin1(BoletoSource);
    band.height = height;
    band.keepTogether = true;
    return band;
}

report::Layout boletoLayout() {
    report::Layout l = pageLayout(Kind::Boleto, QString::fromUtf8("Boleto Bancário"));
    // A band 277 mm tall (297 − 2 × 10) fills the whole printable page, so each installment gets a
    // page of its own.
    report::Band band = detailBand(297 - 2 * kMargin);
    QList<Element>& e = band.elements;
    double y = receipt(e, 0, true);
    // The dashed cut is drawn 2 mm under the receipt, its caption on its right end, and the slip
    // starts 8 mm under the receipt's bottom.
    e << cut(QStringLiteral("Corte"), QRectF(0, y + 2, kWidth, 3), false);
    e << text(QStringLiteral("CorteTexto"), QRectF(kWidth - 60, y + 2.5, 60, 3),
              QStringLiteral("Corte na linha pontilhada"), 6, false, HAlign::Right);
    slip(e, 0, y + 8, kWidth, SlipSize{});
    l.bands = {band};
    return l;
}

report::Layout carneLayout() {
    report::Layout l = pageLayout(Kind::Carne, QString::fromUtf8("Carnê de Boletos"));
    // With 6 mm margins the printable height is 285 mm, so bands of 95 mm put three installments
    // on each page.
    l.page.marginTop = l.page.marginBottom = 6;
    constexpr double height = (297.0 - 12.0) / 3;
    // The stub is 46 mm wide and the slip's body begins 4 mm after it, at 50 mm, leaving room for
    // the vertical cut at 48 mm.
    constexpr double stub = 46;
    constexpr double body = stub + 4;
    report::Band band = detailBand(height);
    QList<Element>& e = band.elements;
    // The stub the payer keeps.
    SlipSize small;
    small.row = 7.2;
    small.label = 5;
    small.text = 7.5;
    const QString p = QStringLiteral("CH");
    e << value(p + QStringLiteral("CodigoBanco"), QRectF(0, 1, 18, 5), "CodigoBanco", 10, true);
    e << text(p + QStringLiteral("Titulo"), QRectF(18, 1.5, stub - 18, 4),
              QStringLiteral("Recibo do Pagador"), 7, true, HAlign::Right);
    // The stub's six boxes start under the code and title at 6.5 mm and, at 7.2 mm each, end at
    // 49.7 mm, where the Pix block begins.
    double y = 6.5;
    // Each call draws one full-width stub box at the running y, advances y by a row and rules
    // under it, so the calls' order is the boxes' order from top to bottom.
    const auto stubBox = [&](const QString& name, const QString& caption, const char* source,
                             const QString& format = {}, bool bold = false) {
        box(e, p + name, QRectF(0, y, stub, small.row), caption, source, small, HAlign::Left, bold,
            format);
        y += small.row;
        e << line(p + QStringLiteral("L") + name, QRectF(0, y, stub, 0));
    };
    e << line(p + QStringLiteral("LTopo"), QRectF(0, y, stub, 0), 0.4);
    stubBox(QStringLiteral("Parcela"), QStringLiteral("Parcela"), "Parcela");
    stubBox(QStringLiteral("Vencimento"), QStringLiteral("Vencimento"), "Vencimento",
            QStringLiteral("date"), true);
    stubBox(QStringLiteral("AgenciaCodigo"), QString::fromUtf8("Agência / Código do Beneficiário"),
            "AgenciaCodigo");
    stubBox(QStringLiteral("NossoNumero"), QString::fromUtf8("Nosso número"), "NossoNumero");
    stubBox(QStringLiteral("Valor"), QStringLiteral("(=) Valor do documento"), "Valor",
            QStringLiteral("money"), true);
    stubBox(QStringLiteral("Pagador"), QStringLiteral("Pagador"), "PagadorNome");
    // x = 11 centres the 24 mm QR code in the 46 mm stub (11 + 24 + 11); its text then ends near
    // 50.2 + 24 + 4.5 + 8 = 86.7 mm, inside the 95 mm band.
    pix(e, 11, y + 0.5, 24, 0, stub, 4);
    e << cut(QStringLiteral("CorteCanhoto"), QRectF(stub + 2, 0, 0.1, height - 2), true);
    // The aggregate follows SlipSize's member order: row 7.2, label 5, text 7.5, right column 38,
    // four value rows, payer box 11 and linha 8.5 pt, on a slip 140 mm wide starting 1 mm down.
    slip(e, body, 1, kWidth - body, SlipSize{7.2, 5, 7.5, 38, 4, 11, 8.5});
    // The horizontal cut sits 1 mm above the band's bottom so consecutive installments are
    // separated on the page.
    e << cut(QStringLiteral("CorteParcela"), QRectF(0, height - 1, kWidth, 0.1), false);
    l.bands = {band};
    return l;
}

report::Layout faturaLayout() {
    report::Layout l = pageLayout(Kind::Fatura, QStringLiteral("Fatura"));
    report::Band band = detailBand(297 - 2 * kMargin);
    QList<Element>& e = band.elements;
    e << value(QStringLiteral("Beneficiario"), QRectF(0, 0, kWidth - 50, 7), "Beneficiario", 14,
               true);
    e << text(QStringLiteral("Titulo"), QRectF(kWidth - 50, 0, 50, 8), QStringLiteral("FATURA"), 16,
              true, HAlign::Right);
    e << memo(QStringLiteral("EnderecoBeneficiario"), QRectF(0, 8, kWidth - 50, 10),
              "EnderecoBeneficiario", 8);
    e << line(QStringLiteral("LTopo"), QRectF(0, 20, kWidth, 0), 0.5);
    SlipSize s;
    // The payer box is caption-only; its contents come from the Pagador memo placed inside it,
    // which holds the three-line name, address and city text.
    box(e, QStringLiteral("Pagador"), QRectF(0, 22, kWidth, 16), QStringLiteral("Pagador"), nullptr,
        s);
    e << memo(QStringLiteral("PagadorEndereco"), QRectF(1, 25, kWidth - 2, 13), "Pagador", 9);
    e << line(QStringLiteral("LPagador"), QRectF(0, 39, kWidth, 0));
    // The items of the invoice: the charge's statement, its installment, due date and value.
    const double y = 42;
    // Column headings at 0, 100, 125 and 155 mm; the value columns below reuse the same x offsets
    // and the last column is right-aligned for money.
    const QList<std::pair<QString, QRectF>> heads = {
        {QString::fromUtf8("Descrição"), QRectF(0, y, 100, 5)},
        {QStringLiteral("Parcela"), QRectF(100, y, 25, 5)},
        {QStringLiteral("Vencimento"), QRectF(125, y, 30, 5)},
        {QStringLiteral("Valor"), QRectF(155, y, 35, 5)}};
    for (qsizetype i = 0; i < heads.size(); ++i)
        e << text(QStringLiteral("Coluna%1").arg(i), heads[i].second, heads[i].first, 9, true,
                  i == heads.size() - 1 ? HAlign::Right : HAlign::Left);
    e << line(QStringLiteral("LColunas"), QRectF(0, y + 5.5, kWidth, 0));
    // The description column holds the charge's Demonstrativo and may wrap over 40 mm.
    e << memo(QStringLiteral("Descricao"), QRectF(0, y + 7, 98, 40), "Demonstrativo", 9);
    e << value(QStringLiteral("Parcela"), QRectF(100, y + 7, 25, 5), "Parcela", 9);
    Element due = value(QStringLiteral("Vencimento"), QRectF(125, y + 7, 30, 5), "Vencimento", 9);
    due.format = QStringLiteral("date");
    e << due;
    Element amount =
        value(QStringLiteral("Valor"), QRectF(155, y + 7, 35, 5), "Valor", 9, false, HAlign::Right);
    amount.format = QStringLiteral("money");
    e << amount;
    e << line(QStringLiteral("LTotal"), QRectF(0, y + 50, kWidth, 0));
    e << text(QStringLiteral("LBTotal"), QRectF(100, y + 51, 55, 6),
              QStringLiteral("Total a pagar"), 10, true);
    // The total shows the same Valor as the item line, the installment's value, since each row is
    // one installment.
    Element total = value(QStringLiteral("Total"), QRectF(155, y + 51, 35, 6), "Valor", 10, true,
                          HAlign::Right);
    total.format = QStringLiteral("money");
    e << total;
    e << text(QStringLiteral("LBObservacoes"), QRectF(0, y + 60, 60, 4),
              QString::fromUtf8("Observações"), 8, true);
    e << memo(QStringLiteral("Observacoes"), QRectF(0, y + 64, kWidth, 20), "Observacoes", 8);
    // The cut at 142 mm and the slip at 148 mm put the slip on the lower half of the page.
    e << cut(QStringLiteral("Corte"), QRectF(0, 142, kWidth, 3), false);
    slip(e, 0, 148, kWidth, SlipSize{});
    l.bands = {band};
    return l;
}

report::Layout entregaLayout() {
    report::Layout l = pageLayout(Kind::Entrega, QStringLiteral("Boleto - Comprovante de Entrega"));
    report::Band band = detailBand(297 - 2 * kMargin);
    QList<Element>& e = band.elements;
    SlipSize s;
    const QString p = QStringLiteral("CE");
    // Without the linha digitável the heading prints the given title on its right instead.
    double y = heading(e, p, 0, 0, kWidth, s, false, QStringLiteral("Comprovante de Entrega"));
    const double half = kWidth / 2;
    box(e, p + QStringLiteral("Beneficiario"), QRectF(0, y, half, s.row),
        QString::fromUtf8("Beneficiário"), "Beneficiario", s);
    box(e, p + QStringLiteral("NossoNumero"), QRectF(half, y, half / 2, s.row),
        QString::fromUtf8("Nosso número"), "NossoNumero", s);
    box(e, p + QStringLiteral("Vencimento"), QRectF(half * 1.5, y, half / 2, s.row),
        QStringLiteral("Vencimento"), "Vencimento", s, HAlign::Right, true, QStringLiteral("date"));
    y += s.row;
    e << line(p + QStringLiteral("L1"), QRectF(0, y, kWidth, 0));
    box(e, p + QStringLiteral("Pagador"), QRectF(0, y, half, s.row), QStringLiteral("Pagador"),
        "PagadorNome", s);
    box(e, p + QStringLiteral("NumeroDocumento"), QRectF(half, y, half / 2, s.row),
        QString::fromUtf8("Nº do documento"), "NumeroDocumento", s);
    box(e, p + QStringLiteral("Valor"), QRectF(half * 1.5, y, half / 2, s.row),
        QStringLiteral("(=) Valor do documento"), "Valor", s, HAlign::Right, true,
        QStringLiteral("money"));
    y += s.row;
    e << line(p + QStringLiteral("L2"), QRectF(0, y, kWidth, 0));
    e << text(p + QStringLiteral("Recebi"), QRectF(0, y + 3, kWidth, 5),
              QStringLiteral("Recebi o boleto acima identificado."), 9);
    e << text(p + QStringLiteral("Data"), QRectF(0, y + 14, 60, 5),
              QStringLiteral("Data: ____/____/______"), 9);
    e << line(p + QStringLiteral("LAssinatura"), QRectF(80, y + 18, kWidth - 80, 0));
    e << text(p + QStringLiteral("Assinatura"), QRectF(80, y + 19, kWidth - 80, 4),
              QStringLiteral("Assinatura do recebedor"), 7, false, HAlign::Center);
    // 28 mm below the second row leaves room for the date and the signature line at y + 18 before
    // the first cut.
    y += 28;
    e << cut(QStringLiteral("Corte"), QRectF(0, y, kWidth, 3), false);
    // A receipt without Pix follows the first cut and a full slip follows the second, each 5 mm
    // under its cut.
    y = receipt(e, y + 5, false);
    e << cut(QStringLiteral("Corte2"), QRectF(0, y, kWidth, 3), false);
    slip(e, 0, y + 5, kWidth, SlipSize{});
    l.bands = {band};
    return l;
}

// "11222333000181" → "11.222.333/0001-81"; "52998224725" → "529.982.247-25"; else as given.
QString documentText(const QString& typed) {
    // Only the digits count: 11 are formatted as a CPF, 14 as a CNPJ, and any other count leaves
    // the trimmed text as typed.
    const QString digits = boleto::documentDigits(typed);
    if (digits.size() == 11)
        return digits.left(3) + QLatin1Char('.') + digits.mid(3, 3) + QLatin1Char('.') +
               digits.mid(6, 3) + QLatin1Char('-') + digits.mid(9);
    if (digits.size() == 14)
        return digits.left(2) + QLatin1Char('.') + digits.mid(2, 3) + QLatin1Char('.') +
               digits.mid(5, 3) + QLatin1Char('/') + digits.mid(8, 4) + QLatin1Char('-') +
               digits.mid(12);
    return typed.trimmed();
}

// The prefix is chosen only by the digit count: 11 digits give "CPF: ", and every other non-empty
// text, including one printed as typed, gets "CNPJ: ".
QString documentLabel(const QString& typed) {
    const QString text = documentText(typed);
    if (text.isEmpty())
        return {};
    return (boleto::documentDigits(typed).size() == 11 ? QStringLiteral("CPF: ")
                                                       : QStringLiteral("CNPJ: ")) +
           text;
}

// The abbreviation of the charge's EspecieDoc (the dialog stores its code).
QString especieText(const QString& stored) {
    // Codes as stored by the dialog, e.g. "10" → "DMI" and "15" → "F"; a code is matched after
    // trimming.
    static const QList<std::pair<QString, QString>> kinds = {
        {QStringLiteral("10"), QStringLiteral("DMI")}, {QStringLiteral("11"), QStringLiteral("DM")},
        {QStringLiteral("12"), QStringLiteral("DR")},  {QStringLiteral("13"), QStringLiteral("DS")},
        {QStringLiteral("14"), QStringLiteral("DSI")}, {QStringLiteral("15"), QStringLiteral("F")}};
    const QString code = stored.trimmed();
    for (const auto& [number, abbreviation] : kinds)
        if (code == number)
            return abbreviation;
    // A stored "Duplicata de Serviço - DS" keeps what follows its dash.
    const qsizetype dash = code.lastIndexOf(QStringLiteral(" - "));
    return dash >= 0 ? code.mid(dash + 3) : code;
}

// Blank parts are dropped and the rest trimmed, so separators never double or dangle: {"Rua A",
// "", "Centro"} with " - " gives "Rua A - Centro", and all-blank parts give an empty string.
QString joined(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(separator);
}

// The value is printed with two decimals and a percent sign after it.
QString percent(const QVariant& v) {
    return BrFormat::number(v.toDouble(), 2) + QLatin1Char('%');
}

// A charge's columns by lower-case name, each read as its declared type on every engine.
QVariantMap namedRow(TDM& dm, const QSqlQuery& q) {
    // Keys are lower-cased so the col() lookups in boletoRows match whatever case the engine
    // returns for field names.
    QVariantMap row;
    const QSqlRecord r = q.record();
    const schema::Table* table = schema::table(QStringLiteral("COBRANCAS"));
    for (int i = 0; i < r.count(); ++i) {
        // A column known to the COBRANCAS schema is converted by the dialect from its declared
        // type; any other column, or all of them if the table is not found, keep the driver's raw
        // value.
        const schema::Column* column = table ? table->column(r.fieldName(i)) : nullptr;
        row.insert(r.fieldName(i).toLower(),
                   column ? dm.dialect().fromDatabase(q.value(i), column->type) : q.value(i));
    }
    return row;
}

} // namespace

QString reportName(Kind kind) {
    switch (kind) {
    case Kind::Boleto:
        return QStringLiteral("RBBoleto");
    case Kind::Carne:
        return QStringLiteral("RBBoletoCarne");
    case Kind::Fatura:
        return QStringLiteral("RBBoletoFatura");
    case Kind::Entrega:
        return QStringLiteral("RBBoletoEntrega");
    }
    // Reached only for a value outside the enumerators, which then falls back to the plain boleto.
    return QStringLiteral("RBBoleto");
}

report::Layout layout(Kind kind) {
    switch (kind) {
    case Kind::Boleto:
        return boletoLayout();
    case Kind::Carne:
        return carneLayout();
    case Kind::Fatura:
        return faturaLayout();
    case Kind::Entrega:
        return entregaLayout();
    }
    // As in reportName, an unknown kind falls back to the plain boleto layout.
    return boletoLayout();
}

// Position matters: boletoRows appends its values in exactly this order, and the layouts refer to
// these names, so a field added here needs its value at the same position in each row.
QStringList fieldNames() {
    return {QStringLiteral("ChaveBoleto"),
            QStringLiteral("Logotipo"),
            QStringLiteral("NomeBanco"),
            QStringLiteral("CodigoBanco"),
            QStringLiteral("LinhaDigitavel"),
            QStringLiteral("CodigoBarras"),
            QStringLiteral("LocalPagamento"),
            QStringLiteral("Beneficiario"),
            QStringLiteral("BeneficiarioDoc"),
            QStringLiteral("EnderecoBeneficiario"),
            QStringLiteral("AgenciaCodigo"),
            QStringLiteral("NossoNumero"),
            QStringLiteral("NumeroDocumento"),
            QStringLiteral("DataDocumento"),
            QStringLiteral("EspecieDoc"),
            QStringLiteral("Aceite"),
            QStringLiteral("DataProcessamento"),
            QStringLiteral("Carteira"),
            QStringLiteral("Especie"),
            QStringLiteral("Vencimento"),
            QStringLiteral("Valor"),
            QStringLiteral("Desconto"),
            QStringLiteral("Instrucoes"),
            QStringLiteral("Demonstrativo"),
            QStringLiteral("Observacoes"),
            QStringLiteral("PagadorNome"),
            QStringLiteral("Pagador"),
            QStringLiteral("Parcela"),
            QStringLiteral("PixTitulo"),
            QStringLiteral("PixCopiaECola")};
}

QString bankCodeWithDigit(const QString& bank) {
    // When the bank cannot be turned into a code, the text is returned as given, trimmed.
    const QString code = boleto::bankCode(bank);
    if (code.isEmpty())
        return bank.trimmed();
    // The banks' own digits: most follow mod 11 of the three digits, but not all (104-0,
    // 748-X, 085-1), so they are listed.
    static const QHash<QString, QString> digits = {
        {QStringLiteral("001"), QStringLiteral("9")}, {QStringLiteral("004"), QStringLiteral("3")},
        {QStringLiteral("021"), QStringLiteral("3")}, {QStringLiteral("033"), QStringLiteral("7")},
        {QStringLiteral("041"), QStringLiteral("8")}, {QStringLiteral("070"), QStringLiteral("1")},
        {QStringLiteral("085"), QStringLiteral("1")}, {QStringLiteral("104"), QStringLiteral("0")},
        {QStringLiteral("237"), QStringLiteral("2")}, {QStringLiteral("341"), QStringLiteral("7")},
        {QStringLiteral("389"), QStringLiteral("1")}, {QStringLiteral("399"), QStringLiteral("9")},
        {QStringLiteral("422"), QStringLiteral("7")}, {QStringLiteral("748"), QStringLiteral("X")},
        {QStringLiteral("756"), QStringLiteral("0")}};
    // A listed code gets its digit after a hyphen, e.g. "341" → "341-7" and "748" → "748-X"; an
    // unlisted code prints without one.
    const auto it = digits.constFind(code);
    return it == digits.constEnd() ? code : code + QLatin1Char('-') + *it;
}

QString logoFolder() {
    return AplicationDataPath() + QStringLiteral("CobrIMGs");
}

QByteArray bankLogo(const QString& folder, const QString& bank) {
    const QString code = boleto::bankCode(bank);
    if (code.isEmpty() || folder.isEmpty())
        return {};
    // The first file among code.png, code.jpg and code.bmp that opens wins, so a PNG hides the
    // other formats; no code, no folder or no file all give empty bytes.
    const QDir dir(folder);
    for (const char* suffix : {".png", ".jpg", ".bmp"}) {
        QFile file(dir.filePath(code + QString::fromLatin1(suffix)));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return {};
}

QByteArray plainLogo(const QString& code, const QString& name) {
    // Our own plain drawing, no bank's artwork: the number in a dark box, the name beside it.
    QImage image(600, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x3e, 0x4e));
    p.drawRoundedRect(QRectF(4, 4, 180, 112), 14, 14);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(64);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 180, 112), Qt::AlignCenter, code);
    // The name without "S.A." and the like, in as large a type as fits.
    QString shortName = name;
    // Strips a trailing company suffix written as "S.A.", "SA" or "S. A." after a space, e.g.
    // "Banco X S.A." → "Banco X".
    shortName.remove(QRegularExpression(QStringLiteral("\\s+S\\.?\\s*A\\.?$")));
    font.setPixelSize(40);
    // The name's room is image width − 210 = 390 pixels; the type shrinks from 40 in steps of 2
    // while the name overflows, and at 16 pixels it stops and the text is elided instead.
    while (font.pixelSize() > 16 &&
           QFontMetrics(font).horizontalAdvance(shortName) > image.width() - 210)
        font.setPixelSize(font.pixelSize() - 2);
    p.setFont(font);
    p.setPen(QColor(0x2f, 0x3e, 0x4e));
    p.drawText(QRectF(200, 4, image.width() - 204, 112), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(shortName, Qt::ElideRight, image.width() - 210));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG bytes are what the logo column and installPlainLogos store.
    image.save(&buffer, "PNG");
    return bytes;
}

int installPlainLogos(const QString& folder) {
    // A missing folder that cannot be created writes nothing and reports 0.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 0;
    int written = 0;
    QSet<QString> done;
    // Bank entries that map to the same code, or to a code that does not issue boletos, are
    // skipped, so each supported code is considered once.
    for (const boleto::BankEntry& bank : boleto::bankList()) {
        const QString code = boleto::bankCode(QString::number(bank.number));
        if (code.isEmpty() || done.contains(code) || !boleto::isSupportedBank(code))
            continue;
        done.insert(code);
        // A logo the clinic put there (any of the formats read) is never replaced.
        if (!bankLogo(folder, code).isEmpty())
            continue;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial PNG; only committed files are counted.
        QSaveFile file(QDir(folder).filePath(code + QStringLiteral(".png")));
        if (file.open(QIODevice::WriteOnly) && file.write(plainLogo(code, bank.name)) > 0 &&
            file.commit())
            ++written;
    }
    return written;
}

Rows boletoRows(TDM& dm, const QList<qint64>& keys, const QString& logos) {
    // `rows` collects one row per installment; `refused` collects one message per charge or
    // installment that could not be printed, each prefixed with the charge's key.
    Rows out;
    const QStringList fields = fieldNames();
    out.rows = std::make_shared<report::MemorySource>(QString::fromLatin1(BoletoSource), fields);
    // Accounts and logos are cached by key and by bank so a batch of charges from one account
    // reads each once.
    QHash<qint64, QVariantMap> accounts;
    QHash<QString, QByteArray> logoOf;
    const QString failed = QString::fromUtf8("Não foi possível ler as cobranças.");
    for (const qint64 key : keys) {
        QSqlQuery q = dm.newQuery();
        // A query failure aborts the whole batch with DataError, while a key with no charge is
        // skipped without any message.
        if (!dm.ProcessaSQL(q, QStringLiteral("SELECT * FROM COBRANCAS WHERE ChaveBoleto = ?"),
                            false, {key}))
            throw DataError(failed, q.lastError());
        if (!q.next())
            continue;
        const QVariantMap c = namedRow(dm, q);
        const auto col = [&c](const char* name) {
            return c.value(QString::fromLatin1(name).toLower());
        };
        const auto str = [&col](const char* name) {
            return col(name).toString().trimmed();
        };
        const QString refusedPrefix = QString::fromUtf8("Cobrança %1: ").arg(key);
        const QVariant accountKey = col("ChaveContaCorrente");
        if (!isSet(accountKey)) {
            out.refused << refusedPrefix + QString::fromUtf8("sem conta emissora.");
            continue;
        }
        // A missing account still enters the cache; the null ChaveContaCorrente check below then
        // refuses every charge that uses it.
        if (!accounts.contains(accountKey.toLongLong()))
            accounts.insert(accountKey.toLongLong(),
                            cobrancas::accountRow(dm, accountKey.toLongLong()));
        const QVariantMap& a = accounts[accountKey.toLongLong()];
        const auto acc = [&a](const char* name) {
            return a.value(QString::fromLatin1(name)).toString().trimmed();
        };
        if (a.value(QStringLiteral("ChaveContaCorrente")).isNull()) {
            out.refused << refusedPrefix + QString::fromUtf8("a conta emissora não existe.");
            continue;
        }
        const boleto::Account account = cobrancas::engineAccount(a);
        if (!boleto::isSupportedBank(account.bank)) {
            out.refused << refusedPrefix +
                               QString::fromUtf8("o banco %1 da conta emissora não emite boletos.")
                                   .arg(account.bank);
            continue;
        }
        if (str("NossoNumero").isEmpty()) {
            out.refused << refusedPrefix + QString::fromUtf8("sem nosso número.");
            continue;
        }
        if (!logoOf.contains(account.bank))
            logoOf.insert(account.bank, bankLogo(logos, account.bank));
        const QByteArray logo = logoOf.value(account.bank);
        const QString bankName = boleto::bankName(account.bank);

        // The installments as the payment entries hold them (the same split and dates).
        const int count = std::max(1, col("NumRegCobr").toInt());
        QDate firstDue = col("DataVencimento").toDate();
        if (!firstDue.isValid())
            firstDue = col("DataProc").toDate();
        if (!firstDue.isValid())
            firstDue = QDate::currentDate();
        const QList<Installment> parts = installments(
            moneyOf(col("ValorBoleto")), count, cobrancas::periodCode(col("Periodo")), firstDue);

        const QString beneficiary = acc("NomeCedente");
        const QString beneficiaryDoc = documentLabel(acc("CNPJCPFCedente"));
        const QString beneficiaryAddress =
            joined({joined({acc("EnderecoCedente"), acc("NumResCedente")}, QStringLiteral(", ")),
                    acc("BairroCedente"),
                    joined({acc("CEPCedente"),
                            joined({acc("CidadeCedente"), acc("UFCedente")}, QStringLiteral("/"))},
                           QStringLiteral(" - "))},
                   QStringLiteral(" - ")) +
            (beneficiaryDoc.isEmpty() ? QString() : QLatin1Char('\n') + beneficiaryDoc);
        // Agency and digit, then the beneficiary code or, when there is none, the account and its
        // digit: agency "1234", "5", account "678", "9" → "1234-5 / 678-9".
        const QString agencyCode =
            joined({account.agency, account.agencyDv}, QStringLiteral("-")) +
            QStringLiteral(" / ") +
            (account.beneficiaryCode.isEmpty()
                 ? joined({account.account, account.accountDv}, QStringLiteral("-"))
                 : account.beneficiaryCode);
        // Fine, monthly interest and daily mora lines appear only for positive values, followed by
        // the free-text instructions; joined later drops the empty ones.
        QStringList instructions;
        if (col("PercentualMulta").toDouble() > 0)
            instructions << QString::fromUtf8("Após o vencimento cobrar multa de %1.")
                                .arg(percent(col("PercentualMulta")));
        if (col("PercentualJuros").toDouble() > 0)
            instructions << QString::fromUtf8("Após o vencimento cobrar juros de %1 ao mês.")
                                .arg(percent(col("PercentualJuros")));
        if (moneyOf(col("ValorMJ")).cents() > 0)
            instructions << QString::fromUtf8("Juros de mora de %1 ao dia de atraso.")
                                .arg(BrFormat::money(moneyOf(col("ValorMJ"))));
        instructions << str("Instrucao1") << str("Instrucao2") << str("InstrucoesCaixa");
        const QString payerName = str("NomeSacado");
        const QString payerDoc = documentLabel(str("CNPJCPFSacado"));
        // Three lines: name and document, street with number and district, then postcode with
        // city/state; a blank part leaves its line empty but the line breaks stay.
        const QString payer =
            joined({payerName, payerDoc}, QStringLiteral(" - ")) + QLatin1Char('\n') +
            joined({joined({str("EnderecoSacado"), str("EndNum")}, QStringLiteral(", ")),
                    str("BairroSacado")},
                   QStringLiteral(" - ")) +
            QLatin1Char('\n') +
            joined({str("CEPSacado"),
                    joined({str("CidadeSacado"), str("EstadoSacado")}, QStringLiteral("/"))},
                   QStringLiteral(" - "));
        const QString pixKey = acc("ChavePix");
        QDate processed = col("DataProc").toDate();
        if (!processed.isValid())
            processed = QDate::currentDate();
        // Discount and rebate are summed into the one Desconto box; zero is sent as null below so
        // the box stays blank.
        const Money discount = moneyOf(col("ValorDes")) + moneyOf(col("ValorAbat"));

        for (qsizetype k = 0; k < parts.size(); ++k) {
            boleto::Title t;
            // Each installment gets its own nosso número from the charge's one, numbered from 1,
            // and a three-digit installment text such as "002".
            t.nossoNumero = cobrancas::installmentNumber(str("NossoNumero"), int(k) + 1);
            t.due = parts[k].due;
            t.value = parts[k].value;
            t.documentNumber = QString::number(key);
            t.instalment = QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0'));
            t.issued = col("DataDoc").toDate();
            const boleto::Result<QString> bars = boleto::barcode(account, t);
            // A barcode error refuses this installment and stops the charge's later installments,
            // while rows already added for earlier ones stay in the output.
            if (!bars) {
                out.refused << refusedPrefix + bars.error();
                break;
            }
            const boleto::Result<QString> digit = boleto::nossoNumeroDigit(account, t);
            // The digit is appended only when it can be computed; otherwise the nosso número
            // prints bare.
            const QString number =
                joined({t.nossoNumero, digit ? *digit : QString()}, QStringLiteral("-"));
            QString pixText;
            if (!pixKey.isEmpty()) {
                boleto::PixCharge charge;
                charge.key = pixKey;
                charge.amount = t.value;
                charge.merchantName = beneficiary;
                charge.merchantCity = acc("CidadeCedente");
                // The transaction id joins the charge key and installment: key 57, second
                // installment → "COB57P2".
                charge.txid = QStringLiteral("COB%1P%2").arg(key).arg(k + 1);
                const boleto::Result<QString> payload = boleto::pixPayload(charge);
                // A key the payload refuses leaves the boleto without its QR code, never
                // without the boleto.
                if (payload)
                    pixText = *payload;
                else
                    out.refused << refusedPrefix + QString::fromUtf8("Pix não impresso: ") +
                                       payload.error();
            }
            QVariantList row;
            // Values follow fieldNames() one by one; NumeroDocumento becomes "57/2" only for
            // charges of several installments, and Parcela is always "k/n", e.g. "2/3".
            row << key << (logo.isEmpty() ? QVariant() : QVariant(logo))
                << (logo.isEmpty() ? account.bank + QLatin1Char(' ') + bankName : QString())
                << bankCodeWithDigit(account.bank)
                << boleto::printedLinha(boleto::linhaDigitavel(*bars)) << *bars
                << QString::fromUtf8("Pagar preferencialmente nas agências do ") + bankName
                << beneficiary << joined({beneficiary, beneficiaryDoc}, QStringLiteral(" - "))
                << beneficiaryAddress << agencyCode << number
                << (count > 1 ? QStringLiteral("%1/%2").arg(key).arg(k + 1) : QString::number(key))
                << col("DataDoc") << especieText(str("EspecieDoc")) << QStringLiteral("N")
                << processed << account.carteira << QStringLiteral("R$") << parts[k].due
                << QVariant::fromValue(parts[k].value)
                << (discount.cents() > 0 ? QVariant::fromValue(discount) : QVariant())
                << joined(instructions, QStringLiteral("\n")) << str("Demonstrativo")
                << str("Observacoes") << payerName << payer
                << QStringLiteral("%1/%2").arg(k + 1).arg(parts.size())
                << (pixText.isEmpty() ? QString() : QStringLiteral("Pague com Pix")) << pixText;
            out.rows->appendRow(std::move(row));
        }
    }
    return out;
}

void fill(report::ReportEngine& engine, const std::shared_ptr<report::MemorySource>& rows) {
    engine.addSource(rows);
}

bool writeBoletoPdf(TDM& dm, qint64 key, const QString& path, QString* error) {
    Rows rows;
    try {
        rows = boletoRows(dm, {key});
    } catch (const DataError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    // Refusal messages are reported only when no row at all was produced; if some installments
    // printed, the others' messages are dropped here.
    if (rows.rows->rowCount() == 0) {
        if (error)
            *error = rows.refused.isEmpty()
                         ? QString::fromUtf8("A cobrança %1 não foi encontrada.").arg(key)
                         : rows.refused.join(QLatin1Char('\n'));
        return false;
    }
    report::ReportEngine engine(layout(Kind::Boleto));
    fill(engine, rows.rows);
    // The engine runs only after the rows are added by fill; its message is passed on when the run
    // fails.
    const report::RunResult result = engine.run();
    if (!result.ok()) {
        if (error)
            *error = result.message;
        return false;
    }
    // The result of writePdf, including its error text, is returned as is.
    return report::writePdf(result.document, path, error);
}

} // namespace boletoprint
