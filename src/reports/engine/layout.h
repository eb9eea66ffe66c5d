#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// A report layout is plain data in millimetres: the page, its bands and their elements. It is
// what the designer edits, what the layout files hold and what the engine lays out. A layout
// never holds SQL, file names or commands: its only code is expressions over its sources.
namespace report {

// The layout file format's version; files of a newer version are refused.
inline constexpr int LayoutFormatVersion = 1;

struct PageSetup {
    // "A4", "Letter", "Legal" or "Custom" (then `customSize` holds width x height in mm).
    QString paper = QStringLiteral("A4");
    QSizeF customSize;
    bool landscape = false;
    double marginLeft = 10.0;
    double marginTop = 10.0;
    double marginRight = 10.0;
    double marginBottom = 10.0;
    // Detail columns: the left edge of each column in mm from the left margin; empty or one
    // entry means a single column. Columns fill top to bottom, then the next column, unless
    // `acrossFirst` (labels: left to right, then the next row).
    QList<double> columnLefts;
    double columnWidth = 0.0; // 0: the printable width divided by the columns
    bool acrossFirst = false;
    // The name the print job and the PDF carry.
    QString documentName;
    bool operator==(const PageSetup&) const = default;
};

enum class BandKind {
    Title,        // once, at the top of the first page
    PageHeader,   // top of every page
    ColumnHeader, // under the page header, on every page (and at the top of every column)
    GroupHeader,  // when its group's expression changes (and at the start)
    Detail,       // once per row of the band's source
    SubDetail,    // once per row of a linked source, under each row of its master band
    GroupFooter,  // after the last row of its group
    Summary,      // once, after the last row
    PageFooter,   // bottom of every page
};

enum class ElementKind {
    Text,       // a fixed text
    Field,      // a source's field: `expression` holds "Source.Field" or "Field"
    Expression, // `expression` is evaluated per row (system values are functions)
    Memo,     // multi-line text; "[expression]" parts are evaluated; may continue on the next page
    RichText, // HTML (Qt's rich-text subset); may continue on the next page
    Image,    // `image` holds PNG/JPEG bytes, or `expression` names a field holding them
    Barcode,  // `expression` gives the data
    Line,     // from the rectangle's top-left to its bottom-right (horizontal or vertical)
    Box,      // a rectangle, optionally filled
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
enum class BarcodeType { Interleaved2of5, QrCode, Code128 };
// Totals an Expression element may keep of its expression over the rows of a scope.
enum class Aggregate { None, Sum, Count, Average, Minimum, Maximum };
// Where a total starts again.
enum class ResetScope { Report, Page, Group };

struct Font {
    // The family as written in the layout ("Courier New", "Arial", "Times New Roman"); the
    // renderer maps it to an installed metric twin.
    QString family = QStringLiteral("Courier New");
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Font&) const = default;
};

struct Frame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.2; // mm
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
    bool any() const { return left || top || right || bottom; }
    bool operator==(const Frame&) const = default;
};

struct Element {
    QString name; // unique within the layout; callers address elements by it
    ElementKind kind = ElementKind::Text;
    QRectF rect;        // mm, relative to the band's top-left corner
    QString text;       // Text, Memo, RichText: the content
    QString expression; // Field, Expression, Image, Barcode (and a Memo's source field when set)
    // A BrFormat format for the value: "" (as is), "date", "time", "datetime", "money",
    // "number:N" (N decimals), "integer", "cpf", "cnpj", "cep", "phone", or a date pattern
    // such as "dd/MM/yyyy hh:mm".
    QString format;
    Font font;
    Frame frame;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    QColor color = Qt::black;
    QColor background; // invalid: transparent
    bool wordWrap = false;
    bool stretch = false; // grows downwards with its text (Memo, RichText, wrapped text)
    bool visible = true;
    // Expression totals.
    Aggregate aggregate = Aggregate::None;
    ResetScope reset = ResetScope::Report;
    QString resetGroup; // group name when `reset` is Group
    // Image.
    QByteArray image;
    bool keepAspect = true;
    // Barcode.
    BarcodeType barcode = BarcodeType::Interleaved2of5;
    bool barcodeText = false; // the human-readable line under the bars
    // Line and Box.
    double lineWidth = 0.2; // mm
    QColor fill;            // Box: invalid means not filled
    bool operator==(const Element&) const = default;
};

struct Band {
    QString name;
    BandKind kind = BandKind::Detail;
    double height = 5.0; // mm; the least height when `stretch`
    bool stretch = false;
    bool visible = true;
    bool keepTogether = false; // never split over two pages
    // Detail and SubDetail: the source whose rows print the band.
    QString source;
    // SubDetail: the master's field and this source's field that link a row to its master row.
    QString masterField;
    QString detailField;
    // GroupHeader and GroupFooter: the group they belong to; the header holds the expression.
    QString group;
    QString groupExpression;
    bool newPageBeforeGroup = false;
    // GroupHeader: printed again at the top of each page its group goes on to.
    bool repeatOnNewPage = false;
    QList<Element> elements;
    bool operator==(const Band&) const = default;
};

struct Layout {
    QString name; // the report's name ("RBEtiqCli")
    PageSetup page;
    QList<Band> bands;
    bool operator==(const Layout&) const = default;

    // The element called `name` anywhere in the layout, or nullptr.
    Element* element(const QString& name);
    const Element* element(const QString& name) const;
    // The page size in mm with the orientation applied.
    QSizeF pageSize() const;
    // The printable rectangle in mm (page minus margins).
    QRectF printable() const;
};

// The paper size in mm (portrait) for a paper name; A4 for an unknown name.
QSizeF paperSize(const QString& paper);

// An element of a built-in layout in Arial: a fixed text (`content` is the text) or anything
// else with `content` as its expression.
Element arialElement(const QString& name, ElementKind kind, const QRectF& rect,
                     const QString& content, double size, bool bold = false,
                     HAlign align = HAlign::Left);

} // namespace report
