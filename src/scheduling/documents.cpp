/*
 * Builds the consulting room's printed documents. It fills placeholders in stored texts and
 * composes the letterhead and the prescription's opening lines as plain string lists. It also
 * describes two report layouts, prescription and medical record, as bands of elements positioned
 * in millimetres. Both layouts build their page header from addClinicBlock and addPrintStamp,
 * placing later header elements at multiples of kLine below the clinic block. recordHtml turns a
 * stored record into the rich text that the medical record's detail element shows.
 */
#include "scheduling/documents.h"

#include "registers/documentplaceholders.h"

#include <QTextDocument>

#include <algorithm>

namespace documents {

// Keeps the order of documentPlaceholders(), because fillPlaceholders pairs each text by position
// with its replacement.
QStringList placeholders() {
    QStringList texts;
    for (const DocumentPlaceholder& p : documentPlaceholders())
        texts << p.text;
    return texts;
}

// Without values the text comes back untouched. Otherwise key i is replaced by entry i of patient
// code, patient name and professional, so the placeholder order decides which value each marker
// gets.
QString fillPlaceholders(const QString& text, const std::optional<AppointmentValues>& values) {
    if (!values)
        return text;
    const QStringList keys = placeholders();
    const QStringList replacements = {values->patientCode, values->patientName,
                                      values->professional};
    QString filled = text;
    // QString::replace substitutes every occurrence, case-sensitively. A marker typed twice is
    // filled twice, and "Paciente <%PACIENTE%>" with the name "ANA" becomes "Paciente ANA".
    for (int i = 0; i < keys.size(); ++i)
        filled.replace(keys[i], replacements[i]);
    return filled;
}

// Five lines: name, a rule of 59 '=' characters, address and district joined by " - ", then city,
// state and " - CEP.: " with the postal code, and last the telephone.
QStringList letterhead(const Clinic& c) {
    return {c.name, QString(59, QLatin1Char('=')), c.address + QStringLiteral(" - ") + c.district,
            c.city + QStringLiteral(" - ") + c.state + QStringLiteral(" - CEP.: ") + c.postalCode,
            c.telephone};
}

// The rule has the same 59 characters as the letterhead's, so both rules are the same length in a
// fixed-width font.
QStringList prescriptionStart(const QString& patientName) {
    return {QStringLiteral("PACIENTE..: ") + patientName, QString(59, QLatin1Char('='))};
}

namespace {

using report::Element;
using report::ElementKind;
using report::HAlign;

// The printable width of an A5 sheet with the layout's margins: every element fits it.
constexpr double kMargin = 6.35;
// 148 − 2 × 6.35 = 135.3 mm. This is the default width of rules and of full-width elements in the
// prescription layout.
constexpr double kWidth = 148.0 - 2 * kMargin;
// Row height of the clinic block. Header rows sit at multiples of it, so rows 3 and 4 start at
// 10.5 and 14 mm.
constexpr double kLine = 3.5;

// Every element uses the Arial helper with defaults of size 8, not bold, left-aligned. Callers
// override only what differs.
Element item(const QString& name, ElementKind kind, const QRectF& rect, const QString& content,
             double size = 8, bool bold = false, HAlign align = HAlign::Left) {
    return report::arialElement(name, kind, rect, content, size, bold, align);
}

// A horizontal line of zero height at `y`, running from `from` to `to`, 0.3 wide. It spans the
// whole printable width unless given bounds.
Element rule(const QString& name, double y, double from = 0, double to = kWidth) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Line;
    e.rect = QRectF(from, y, to - from, 0);
    e.lineWidth = 0.3;
    return e;
}

// The print date and time and "Página N de M", right-aligned under the clinic block's right
// column.
void addPrintStamp(QList<Element>& elements, double x, double width) {
    // The two rows sit at kLine rows 3 and 4, below the right column's three rows (0 to 2), so
    // they do not overlap them. Their content is expression text for the report engine, not
    // literal text.
    elements.append(item(
        QStringLiteral("DataHora"), ElementKind::Expression, QRectF(x, 3 * kLine, width, kLine),
        QStringLiteral("FormatDate(Now, 'dd/MM/yyyy hh:mm')"), 7, false, HAlign::Right));
    elements.append(
        item(QStringLiteral("Pagina"), ElementKind::Expression, QRectF(x, 4 * kLine, width, kLine),
             QStringLiteral("'Página ' + Page + ' de ' + PageCount"), 7, false, HAlign::Right));
}

} // namespace

// Six label/field rows on the left and three on the right, both starting at `top`. The returned
// height counts only the taller left column: 6 × 3.5 = 21 mm.
double addClinicBlock(QList<report::Element>& elements, double width, double top) {
    struct Line {
        const char* label;
        const char* field;
    };
    const Line left[] = {{"Empresa.:", "EMP_EMPRESA"}, {"Rua.....:", "EMP_ENDERECO"},
                         {"Bairro..:", "EMP_BAIRRO"},  {"Cidade..:", "EMP_CIDADE"},
                         {"Estado..:", "EMP_ESTADO"},  {"CEP.....:", "EMP_CEP"}};
    const Line right[] = {{"Telefone...........:", "EMP_TELEFONE"},
                          {"CGC................:", "EMP_CGC"},
                          {"Inscrição Estadual.:", "EMP_INSCRICAO"}};
    const auto company = [](const char* field) {
        return QStringLiteral("Empresa.") + QString::fromLatin1(field);
    };
    // The right column starts past the middle of the narrowest sheet.
    const double rightLabels = std::min(78.0, width - 57);
    double y = top;
    for (const Line& l : left) {
        // Dropping the first four characters turns "EMP_ENDERECO" into "ENDERECO", giving the
        // element names "LBEmpENDERECO" and "EmpENDERECO".
        const QString name = QString::fromLatin1(l.field).mid(4);
        elements.append(item(QStringLiteral("LBEmp") + name, ElementKind::Text,
                             QRectF(0, y, 14, kLine), QString::fromUtf8(l.label), 7, true));
        // The value starts at 14 and is rightLabels − 16 wide (62 at 78), so it ends 2 mm before
        // the right labels. Only the company name is bold.
        elements.append(item(QStringLiteral("Emp") + name, ElementKind::Field,
                             QRectF(14, y, rightLabels - 16, kLine), company(l.field), 7,
                             qstrcmp(l.field, "EMP_EMPRESA") == 0));
        y += kLine;
    }
    double ry = top;
    for (const Line& l : right) {
        const QString name = QString::fromLatin1(l.field).mid(4);
        elements.append(item(QStringLiteral("LBEmp") + name, ElementKind::Text,
                             QRectF(rightLabels, ry, 26, kLine), QString::fromUtf8(l.label), 7,
                             true));
        // The right value fills the rest of the width: 135.3 − 78 − 26 = 31.3 mm on the
        // prescription.
        elements.append(item(QStringLiteral("Emp") + name, ElementKind::Field,
                             QRectF(rightLabels + 26, ry, width - rightLabels - 26, kLine),
                             company(l.field), 7));
        ry += kLine;
    }
    // Equals 6 × kLine for any `top`, because only the left loop advances `y`.
    return y - top;
}

// The header stacks the clinic block (0–21 mm), a rule at 21.5, the title from 22.5 to 28 and a
// rule at 29.5. Its height of 30.7 leaves 1.2 mm below the last rule.
report::Layout prescriptionLayout() {
    report::Layout layout;
    layout.name = QStringLiteral("RBReceita");
    layout.page.paper = QStringLiteral("A4");
    layout.page.marginLeft = layout.page.marginRight = kMargin;
    layout.page.marginTop = layout.page.marginBottom = kMargin;
    layout.page.documentName = QStringLiteral("RECEITUÁRIO");

    report::Band header;
    header.name = QStringLiteral("Cabecalho");
    header.kind = report::BandKind::PageHeader;
    header.height = 30.7;
    addClinicBlock(header.elements, kWidth);
    // x = 78 equals rightLabels for kWidth, so the stamp lines up with the right column's labels.
    addPrintStamp(header.elements, 78, kWidth - 78);
    header.elements.append(rule(QStringLiteral("LinhaEmpresa"), 6 * kLine + 0.5));
    header.elements.append(item(QStringLiteral("Titulo"), ElementKind::Text,
                                QRectF(0, 6 * kLine + 1.5, kWidth, 5.5),
                                QStringLiteral("RECEITUÁRIO"), 11, true, HAlign::Center));
    header.elements.append(rule(QStringLiteral("LinhaTitulo"), 29.5));

    report::Band lines;
    lines.name = QStringLiteral("Detalhe");
    lines.kind = report::BandKind::Detail;
    // The detail band repeats once per row of the "Linhas" source. Each row's "Linha" wraps and
    // stretches the band, and the fixed-width font keeps the '=' rules at a known width.
    lines.source = QString::fromLatin1(PrescriptionLines);
    lines.stretch = true;
    lines.height = 4.5;
    Element memo = item(QStringLiteral("Receita"), ElementKind::Field, QRectF(0, 0, kWidth, 4.5),
                        QStringLiteral("Linha"), 10);
    memo.font.family = QStringLiteral("Courier New");
    memo.wordWrap = true;
    memo.stretch = true;
    lines.elements = {memo};

    report::Band closing;
    closing.name = QStringLiteral("Fechamento");
    closing.kind = report::BandKind::Summary;
    closing.height = 13.2;
    // keepTogether keeps the signature block in one piece. The signature line is 70 mm, centred
    // from 32.65 to 102.65. "Medico" and "CRM" have empty content in the layout itself.
    closing.keepTogether = true;
    closing.elements = {
        rule(QStringLiteral("LinhaAssinatura"), 3, kWidth / 2 - 35, kWidth / 2 + 35),
        item(QStringLiteral("Medico"), ElementKind::Text, QRectF(0, 4, kWidth, 4), {}, 9, true,
             HAlign::Center),
        item(QStringLiteral("CRM"), ElementKind::Text, QRectF(0, 8.2, kWidth, 4), {}, 9, true,
             HAlign::Center)};

    report::Band footer;
    footer.name = QStringLiteral("Rodape");
    footer.kind = report::BandKind::PageFooter;
    footer.height = 2;
    footer.elements = {rule(QStringLiteral("LinhaRodape"), 1)};

    layout.bands = {header, lines, closing, footer};
    return layout;
}

report::Layout medicalRecordLayout() {
    // 210 − 10 − 6.35 = 193.65 mm, because this layout's left margin is 10 mm rather than kMargin.
    constexpr double width = 210.0 - 10.0 - kMargin;
    report::Layout layout;
    layout.name = QStringLiteral("RBProntuario");
    layout.page.paper = QStringLiteral("A4");
    layout.page.marginLeft = 10.0;
    layout.page.marginTop = 10.0;
    layout.page.marginRight = kMargin;
    layout.page.marginBottom = kMargin;
    layout.page.documentName = QStringLiteral("PRONTUÁRIO DO PACIENTE");

    report::Band header;
    header.name = QStringLiteral("Cabecalho");
    header.kind = report::BandKind::PageHeader;
    double y = addClinicBlock(header.elements, width);
    // A 40 mm box flush with the right edge, starting at 153.65.
    addPrintStamp(header.elements, width - 40, 40);
    // `y` runs 21 → 21.5 (rule) → title at 22.5 → 28 (rule) → 29, where the patient block starts.
    y += 0.5;
    header.elements.append(rule(QStringLiteral("LinhaEmpresa"), y, 0, width));
    header.elements.append(
        item(QStringLiteral("Titulo"), ElementKind::Text, QRectF(0, y + 1, width, 5.5),
             QStringLiteral("PRONTUÁRIO DO PACIENTE"), 11, true, HAlign::Center));
    y += 7;
    header.elements.append(rule(QStringLiteral("LinhaTitulo"), y, 0, width));
    y += 1;
    struct Field {
        const char* label;
        const char* field;
        double x, labelWidth, valueWidth;
        int line;
    };
    // Rows are 4.2 mm apart. The last field of each row gets width minus its start, so it ends at
    // the right edge: 130 + 16 + 47.65 = 193.65.
    const Field patient[] = {{"Código", "PAC_CODPACIENTE", 0, 12, 14, 0},
                             {"Nome", "PAC_PACIENTE", 28, 10, 90, 0},
                             {"Data/Nasc.", "PAC_DATANASCIMENTO", 130, 16, width - 146, 0},
                             {"Endereço", "PAC_ENDERECO", 0, 14, 100, 1},
                             {"Telefone", "PAC_TELEFONE", 116, 14, width - 130, 1},
                             {"Bairro", "PAC_BAIRRO", 0, 14, 50, 2},
                             {"Cidade", "PAC_CIDADE", 66, 12, 50, 2},
                             {"UF", "PAC_ESTADO", 130, 6, 10, 2},
                             {"CEP", "PAC_CEP", 148, 8, width - 156, 2}};
    for (const Field& f : patient) {
        const QString name = QString::fromLatin1(f.field).mid(4);
        // Row 2, for example, sits at 29 + 2 × 4.2 = 37.4 mm.
        const double line = y + f.line * 4.2;
        header.elements.append(item(QStringLiteral("LBPac") + name, ElementKind::Text,
                                    QRectF(f.x, line, f.labelWidth, 4.2),
                                    QString::fromUtf8(f.label), 8, true));
        Element value = item(QStringLiteral("Pac") + name, ElementKind::Field,
                             QRectF(f.x + f.labelWidth, line, f.valueWidth, 4.2),
                             QStringLiteral("Paciente.") + QString::fromLatin1(f.field), 8);
        if (qstrcmp(f.field, "PAC_DATANASCIMENTO") == 0)
            value.format = QStringLiteral("date");
        header.elements.append(value);
    }
    // 29 + 12.6 + 0.5 = 42.1 for the closing rule, giving a header height of 43.6.
    y += 3 * 4.2 + 0.5;
    header.elements.append(rule(QStringLiteral("LinhaPaciente"), y, 0, width));
    header.height = y + 1.5;

    report::Band record;
    record.name = QStringLiteral("Registro");
    record.kind = report::BandKind::Detail;
    record.source = QStringLiteral("Paciente");
    record.stretch = true;
    record.height = 10;
    // The rich text has no content in the layout; the caller sets it. stretch lets it grow past
    // the band's 10 mm.
    Element text =
        item(QStringLiteral("Prontuario"), ElementKind::RichText, QRectF(0, 1, width, 9), {}, 10);
    text.stretch = true;
    record.elements = {text};

    report::Band footer;
    footer.name = QStringLiteral("Rodape");
    footer.kind = report::BandKind::PageFooter;
    footer.height = 2;
    footer.elements = {rule(QStringLiteral("LinhaRodape"), 1, 0, width)};

    layout.bands = {header, record, footer};
    return layout;
}

// Text that Qt's heuristic takes for rich text passes through unchanged. Anything else is escaped
// and converted to HTML with its line breaks kept.
QString recordHtml(const QString& stored) {
    return Qt::mightBeRichText(stored) ? stored : Qt::convertFromPlainText(stored);
}

} // namespace documents
