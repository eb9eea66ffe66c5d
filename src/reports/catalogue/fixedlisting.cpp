/*
 * Turns a FixedListing description into a report layout. In print order the bands are a header
 * block that repeats on each page, an optional group header, the detail band, an optional group
 * footer, a summary with the row count and a page footer. Every horizontal place is counted on a
 * grid of charWidth() millimetres, with one blank character between neighbouring columns. Because
 * captions and row values are laid out by loops that step the same way, they line up. Values are
 * read as "Empresa.<field>" or "Registros.<field>", so the caller must add sources of those names.
 */
#include "reports/catalogue/fixedlisting.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace catalogue {

using report::Band;
using report::BandKind;
using report::Element;
using report::ElementKind;
using report::HAlign;

namespace {

// Page margins of the fixed listings (mm).
constexpr double kMargin = 10.0;
// 210 mm is the A4 width; the two margins leave 190 mm to print on.
constexpr double kPrintableWidth = 210.0 - 2 * kMargin;
// The clinic's record: labels of the first column and the second column's place.
constexpr int kLabelChars = 11;
constexpr double kSecondColumn = 95.0;
constexpr double kRightColumn = 164.0;

report::Font listingFont(bool bold = false) {
    report::Font f;
    f.family = QStringLiteral("Courier New");
    f.pointSize = 10.0;
    f.bold = bold;
    return f;
}

// The number of fixed-font characters that fit across the printable width: floor(190 / 2.1167) =
// 89.
int ruleChars() {
    return static_cast<int>(std::floor(kPrintableWidth / charWidth()));
}

// The width the rules cover: right-aligned and centred texts end and centre with them.
double contentWidth() {
    // 89 × 2.1167 ≈ 188.4 mm, a little under the 190 mm printable width, so right-aligned texts
    // end on the last whole character.
    return ruleChars() * charWidth();
}

Element text(const QString& name, double x, double y, double width, const QString& value,
             bool bold = false, HAlign align = HAlign::Left) {
    Element e;
    e.kind = ElementKind::Text;
    e.name = name;
    e.rect = QRectF(x, y, width, LineHeight);
    e.text = value;
    e.font = listingFont(bold);
    e.align = align;
    return e;
}

// A field is built as a text element with no fixed text; its kind and expression make it read a
// source's value. Bold, format and alignment pass straight through.
Element field(const QString& name, double x, double y, double width, const QString& source,
              bool bold = false, const QString& format = {}, HAlign align = HAlign::Left) {
    Element e = text(name, x, y, width, {}, bold, align);
    e.kind = ElementKind::Field;
    e.expression = source;
    e.format = format;
    return e;
}

Element expression(const QString& name, double x, double y, double width, const QString& expr,
                   const QString& format = {}, HAlign align = HAlign::Left) {
    Element e = text(name, x, y, width, {}, false, align);
    e.kind = ElementKind::Expression;
    e.expression = expr;
    e.format = format;
    return e;
}

// A full-width line of ruleChars() copies of `c`. For example, 89 '=' characters span exactly
// contentWidth().
Element rule(const QString& name, double y, QChar c) {
    return text(name, 0, y, contentWidth(), QString(ruleChars(), c));
}

QString company(const QString& fieldName) {
    return QString::fromLatin1(CompanySource) + QLatin1Char('.') + fieldName;
}

QString rows(const QString& fieldName) {
    return QString::fromLatin1(RowsSource) + QLatin1Char('.') + fieldName;
}

// A column without a field is named by its position, e.g. "LBCol3"; any other column is named by
// its field, e.g. "LBPAC_TELEFONE".
QString captionName(const ListingColumn& column, int index) {
    return column.field.isEmpty() ? QStringLiteral("LBCol%1").arg(index)
                                  : QStringLiteral("LB") + column.field;
}

// The column captions in bold at `y`, each over its column.
void addCaptions(QList<Element>& elements, const QList<ListingColumn>& columns, double y) {
    double x = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const ListingColumn& c = columns[i];
        // Each column advances x by its width plus one blank character. A caption with
        // captionWidth set may run across the following columns, e.g. 47 characters cover a code 6
        // wide, the blank and a name 40 wide.
        const double width = c.width * charWidth();
        if (!c.caption.isEmpty())
            elements.append(text(captionName(c, i), x, y,
                                 c.captionWidth > 0 ? c.captionWidth * charWidth() : width,
                                 c.caption, true, c.align));
        x += width + charWidth();
    }
}

// The clinic's record, date, time and page, the title and (without a group that prints them)
// the column captions, between rules: it repeats at the top of every page.
Band headerBlock(const FixedListing& listing, bool captions) {
    const double w = charWidth();
    // The left labels are 10 characters plus one blank, so their values start at character 11,
    // about 23.3 mm.
    const double valueX = (kLabelChars - 1) * w + w; // one blank after the 10-character labels
    // The second column's labels are 11 characters ("Cidade....:"), so its values start one blank
    // later, at 95 + 12 × 2.1167 ≈ 120.4 mm.
    const double secondValueX = kSecondColumn + (kLabelChars + 1) * w;
    Band b;
    b.name = QStringLiteral("Cabecalho");
    b.kind = BandKind::ColumnHeader;
    QList<Element>& e = b.elements;
    double y = 0;
    e.append(rule(QStringLiteral("RuleTopo"), y, QLatin1Char('=')));
    y += LineHeight;
    e.append(text(QStringLiteral("LBEmpNome"), 0, y, valueX, QStringLiteral("Empresa..:")));
    e.append(field(QStringLiteral("EmpNome"), valueX, y, kRightColumn - valueX,
                   company(QStringLiteral("EMP_EMPRESA")), true));
    // Date, time and page are right-aligned in the strip from kRightColumn to the rules' end,
    // about 24.4 mm wide.
    e.append(expression(QStringLiteral("Data"), kRightColumn, y, contentWidth() - kRightColumn,
                        QStringLiteral("Date"), QStringLiteral("date"), HAlign::Right));
    y += LineHeight;
    e.append(text(QStringLiteral("LBEmpRua"), 0, y, valueX, QStringLiteral("Rua......:")));
    // The left column's values stop one character short of the second column's labels.
    e.append(field(QStringLiteral("EmpRua"), valueX, y, kSecondColumn - valueX - w,
                   company(QStringLiteral("EMP_ENDERECO"))));
    e.append(text(QStringLiteral("LBEmpCidade"), kSecondColumn, y, secondValueX - kSecondColumn,
                  QStringLiteral("Cidade....:")));
    e.append(field(QStringLiteral("EmpCidade"), secondValueX, y, kRightColumn - secondValueX,
                   company(QStringLiteral("EMP_CIDADE"))));
    e.append(expression(QStringLiteral("Hora"), kRightColumn, y, contentWidth() - kRightColumn,
                        QStringLiteral("Time"), QStringLiteral("hh:mm:ss"), HAlign::Right));
    y += LineHeight;
    e.append(text(QStringLiteral("LBEmpBairro"), 0, y, valueX, QStringLiteral("Bairro...:")));
    e.append(field(QStringLiteral("EmpBairro"), valueX, y, kSecondColumn - valueX - w,
                   company(QStringLiteral("EMP_BAIRRO"))));
    e.append(text(QStringLiteral("LBEmpCep"), kSecondColumn, y, secondValueX - kSecondColumn,
                  QStringLiteral("Cep.......:")));
    e.append(field(QStringLiteral("EmpCep"), secondValueX, y, kRightColumn - secondValueX,
                   company(QStringLiteral("EMP_CEP"))));
    e.append(expression(QStringLiteral("Pagina"), kRightColumn, y, contentWidth() - kRightColumn,
                        QStringLiteral("'Pág..: ' + Page"), {}, HAlign::Right));
    y += LineHeight;
    e.append(text(QStringLiteral("LBEmpTelefone"), 0, y, valueX, QStringLiteral("Telefone.:")));
    e.append(field(QStringLiteral("EmpTelefone"), valueX, y, kSecondColumn - valueX - w,
                   company(QStringLiteral("EMP_TELEFONE"))));
    e.append(text(QStringLiteral("LBEmpInscricao"), kSecondColumn, y, secondValueX - kSecondColumn,
                  QStringLiteral("Insc. Est.:")));
    e.append(field(QStringLiteral("EmpInscricao"), secondValueX, y, kRightColumn - secondValueX,
                   company(QStringLiteral("EMP_INSCRICAO"))));
    y += LineHeight;
    e.append(text(QStringLiteral("LBEmpCgc"), 0, y, valueX, QStringLiteral("CGC......:")));
    e.append(field(QStringLiteral("EmpCgc"), valueX, y, kSecondColumn - valueX - w,
                   company(QStringLiteral("EMP_CGC"))));
    y += LineHeight;
    e.append(rule(QStringLiteral("RuleEmpresa"), y, QLatin1Char('-')));
    y += LineHeight;
    e.append(
        text(QStringLiteral("Titulo"), 0, y, contentWidth(), listing.title, true, HAlign::Center));
    y += LineHeight;
    if (!listing.subtitle.isEmpty()) {
        e.append(text(QStringLiteral("Subtitulo"), 0, y, contentWidth(), listing.subtitle, true,
                      HAlign::Center));
        y += LineHeight;
    }
    // Captions get their own dashed rule above them. Without captions, the title is followed
    // directly by the closing double rule.
    if (captions) {
        e.append(rule(QStringLiteral("RuleTitulo"), y, QLatin1Char('-')));
        y += LineHeight;
        addCaptions(e, listing.columns, y);
        y += LineHeight;
    }
    e.append(rule(QStringLiteral("RuleColunas"), y, QLatin1Char('=')));
    y += LineHeight;
    // The height is the running y. With no subtitle and no captions the block is nine lines, 37.8
    // mm.
    b.height = y;
    return b;
}

Band groupHeader(const FixedListing& listing, const ListingGroup& group) {
    const double w = charWidth();
    Band b;
    b.name = QStringLiteral("Grupo");
    b.kind = BandKind::GroupHeader;
    b.group = QStringLiteral("Grupo");
    b.groupExpression = group.expression;
    // A group going on to the next page says again whose lines these are (and their captions).
    b.repeatOnNewPage = true;
    double x = 0;
    // The caption takes exactly its own character count; "Convênio.:" is 10 characters, so the
    // values begin at character 11.
    const double captionWidth = group.caption.size() * w;
    b.elements.append(text(QStringLiteral("LBGrupo"), x, 0, captionWidth, group.caption, true));
    x += captionWidth + w;
    for (int i = 0; i < group.headerFields.size(); ++i) {
        const QString& f = group.headerFields[i];
        // The last value takes the rest of the line.
        const double width = i + 1 < group.headerFields.size() ? 7 * w : contentWidth() - x;
        b.elements.append(field(QStringLiteral("DBGrupo") + f, x, 0, width, rows(f), true));
        x += width;
    }
    double y = LineHeight;
    if (group.captionsInGroup) {
        addCaptions(b.elements, listing.columns, y);
        y += LineHeight;
    }
    // The height covers one line of values, one caption line when captions print in the group, and
    // 1 mm of space below.
    b.height = y + 1.0;
    return b;
}

Band groupFooter() {
    Band b;
    b.name = QStringLiteral("RodapeGrupo");
    b.kind = BandKind::GroupFooter;
    b.group = QStringLiteral("Grupo");
    // This dashed rule closes each group's lines, which is why summary() then leaves out its own
    // double rule.
    b.elements.append(rule(QStringLiteral("RuleGrupo"), 0, QLatin1Char('-')));
    b.height = LineHeight;
    return b;
}

// One line of a row's items from `x` = 0 at `y`; fixed texts are named by `textName`.
void addLine(QList<Element>& elements, const QList<ListingColumn>& columns, double y,
             const std::function<QString(int)>& textName) {
    double x = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const ListingColumn& c = columns[i];
        const double width = c.width * charWidth();
        if (c.field.isEmpty())
            elements.append(text(textName(i), x, y, width, c.text, false, c.align));
        else
            elements.append(field(QStringLiteral("DB") + c.field, x, y, width, rows(c.field), false,
                                  c.format, c.align));
        // A wrapping element may grow downward. The band can grow with it because detail() sets
        // stretch whenever any column wraps.
        if (c.wrap) {
            elements.last().wordWrap = true;
            elements.last().stretch = true;
        }
        x += width + charWidth();
    }
}

bool anyCaption(const QList<ListingColumn>& columns) {
    return std::any_of(columns.begin(), columns.end(),
                       [](const ListingColumn& c) { return !c.caption.isEmpty(); });
}

bool anyWrap(const QList<QList<ListingColumn>>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const QList<ListingColumn>& line) {
        return std::any_of(line.begin(), line.end(), [](const ListingColumn& c) { return c.wrap; });
    });
}

Band detail(const FixedListing& listing) {
    Band b;
    b.name = QStringLiteral("Detalhe");
    b.kind = BandKind::Detail;
    b.source = QString::fromLatin1(RowsSource);
    // A record's lines stay on one page.
    b.keepTogether = !listing.moreLines.isEmpty();
    QList<QList<ListingColumn>> lines{listing.columns};
    lines += listing.moreLines;
    b.stretch = anyWrap(lines);
    // Records of several lines are set apart by a blank half line above each (above, so that
    // a growing note at the foot cannot take it).
    const double top = listing.moreLines.isEmpty() ? 0.0 : RecordGap;
    // The first line's fixed texts are named "Col0", "Col1" and so on.
    addLine(b.elements, listing.columns, top, [](int i) { return QStringLiteral("Col%1").arg(i); });
    // Further lines start one line apart below the gap. Their fixed texts are numbered from 1,
    // e.g. item 0 of the first further line is "Col1_0".
    for (int line = 0; line < listing.moreLines.size(); ++line)
        addLine(b.elements, listing.moreLines[line], top + (line + 1) * LineHeight,
                [line](int i) { return QStringLiteral("Col%1_%2").arg(line + 1).arg(i); });
    // For example, the full patient listing has nine further lines, so each record takes 2.1 + 10
    // × 4.2 = 44.1 mm.
    b.height = top + (1 + listing.moreLines.size()) * LineHeight;
    return b;
}

// The number of lines, under a double rule unless a group's rule closes the lines already.
Band summary(bool closingRule) {
    const QString label = QStringLiteral("Qtd. Registros..:");
    Band b;
    b.name = QStringLiteral("Sumario");
    b.kind = BandKind::Summary;
    double y = 0;
    // Without a group, the double rule closes the rows; with a group, the group footer's dashed
    // rule has already closed them.
    if (closingRule) {
        b.elements.append(rule(QStringLiteral("RuleSumario"), y, QLatin1Char('=')));
        y += LineHeight;
    }
    b.elements.append(
        text(QStringLiteral("LBQtdRegistros"), 0, y, label.size() * charWidth(), label, true));
    // The count starts one blank after the 17-character label and has room for 12 characters.
    b.elements.append(expression(QStringLiteral("QtdRegistros"), (label.size() + 1) * charWidth(),
                                 y, 12 * charWidth(), QStringLiteral("Count")));
    b.height = y + LineHeight;
    return b;
}

Band pageFooter() {
    Band b;
    b.name = QStringLiteral("Rodape");
    b.kind = BandKind::PageFooter;
    b.elements.append(rule(QStringLiteral("RuleRodape"), 0, QLatin1Char('-')));
    // The support line is bold and centred on the rules' width, under a dashed rule.
    b.elements.append(text(QStringLiteral("Suporte"), 0, LineHeight, contentWidth(), supportLine(),
                           true, HAlign::Center));
    b.height = 2 * LineHeight;
    return b;
}

} // namespace

ListingColumn column(const QString& caption, const QString& field, int width,
                     const QString& format) {
    ListingColumn c;
    c.caption = caption;
    c.field = field;
    c.width = width;
    c.format = format;
    return c;
}

ListingColumn fixedText(const QString& text, int width) {
    ListingColumn c;
    c.text = text;
    c.width = width;
    return c;
}

QString supportLine() {
    return QStringLiteral("Tavorine - gestão de clínicas e consultórios");
}

double charWidth() {
    // The fixed font's advance is 0.6 of its size: 6 points.
    return 10.0 * 0.6 * 25.4 / 72.0;
}

report::Layout fixedListingLayout(const FixedListing& listing) {
    report::Layout layout;
    layout.name = listing.reportName;
    layout.page.paper = QStringLiteral("A4");
    layout.page.marginLeft = kMargin;
    layout.page.marginRight = kMargin;
    layout.page.marginTop = kMargin;
    layout.page.marginBottom = kMargin;
    layout.page.documentName = listing.title;
    // Captions go in the page header only when the group does not take them and at least one
    // column has a caption.
    const bool captionsInGroup = listing.group && listing.group->captionsInGroup;
    // Bands are appended in print order. The group header and footer surround the detail band only
    // when a group is given.
    layout.bands.append(headerBlock(listing, !captionsInGroup && anyCaption(listing.columns)));
    if (listing.group)
        layout.bands.append(groupHeader(listing, *listing.group));
    layout.bands.append(detail(listing));
    if (listing.group)
        layout.bands.append(groupFooter());
    layout.bands.append(summary(!listing.group));
    layout.bands.append(pageFooter());
    return layout;
}

} // namespace catalogue
