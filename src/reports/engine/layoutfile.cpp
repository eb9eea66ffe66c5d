/*
 * Saves a Layout as indented JSON and reads it back, with a failure kind for each way the bytes
 * can be refused. Writing maps each struct to an object and each enum to a name from the tables
 * below. Reading goes through Reader, which keeps a field's default when its key is missing.
 * Reader throws BadValue for a wrong type, an unknown name or an out-of-range number. parse checks
 * size, JSON syntax, the format marker and the version before reading, and turns BadValue into
 * Failure::Damaged. The public functions add file access and turn a failure into a message, naming
 * the file when there is one.
 */
#include "reports/engine/layoutfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <cmath>
#include <utility>

namespace report {

namespace {

// Written into the root as "format". parse refuses any object whose marker differs.
const QString kFormat = QStringLiteral("tavorine-layout");

// Far above any real layout (pictures included), low enough that a wrong file chosen by
// mistake is refused before it is read into memory.
constexpr qint64 kMaxLayoutBytes = qint64(32) << 20;

// Millimetres beyond a few metres are no page's; the bound keeps every accepted number one
// that the engine and the painter can handle.
constexpr double kMaxMm = 100000.0;
// A font size is accepted between 0.1 and this many points.
constexpr double kMaxPointSize = 1000.0;

// Damaged covers broken JSON, a bad version or a bad value. NotLayout is another kind of file or
// content, Newer is a later format version, and TooLarge is over the byte limit.
enum class Failure { Damaged, NotLayout, Newer, TooLarge };

// Thrown inside the reader when a value has the wrong type or an unknown name; the reader
// turns it into Failure::Damaged.
struct BadValue {};

// Pairs an enum value with the name stored in the file. Each table lists every value of its enum,
// except kPenStyles, which lists only the named pen styles.
template <typename E>
struct EnumName {
    E value;
    const char* name;
};

constexpr EnumName<BandKind> kBandKinds[] = {
    {BandKind::Title, "title"},
    {BandKind::PageHeader, "pageHeader"},
    {BandKind::ColumnHeader, "columnHeader"},
    {BandKind::GroupHeader, "groupHeader"},
    {BandKind::Detail, "detail"},
    {BandKind::SubDetail, "subDetail"},
    {BandKind::GroupFooter, "groupFooter"},
    {BandKind::Summary, "summary"},
    {BandKind::PageFooter, "pageFooter"},
};
constexpr EnumName<ElementKind> kElementKinds[] = {
    {ElementKind::Text, "text"},
    {ElementKind::Field, "field"},
    {ElementKind::Expression, "expression"},
    {ElementKind::Memo, "memo"},
    {ElementKind::RichText, "richText"},
    {ElementKind::Image, "image"},
    {ElementKind::Barcode, "barcode"},
    {ElementKind::Line, "line"},
    {ElementKind::Box, "box"},
};
constexpr EnumName<HAlign> kHAligns[] = {
    {HAlign::Left, "left"},
    {HAlign::Center, "center"},
    {HAlign::Right, "right"},
    {HAlign::Justify, "justify"},
};
constexpr EnumName<VAlign> kVAligns[] = {
    {VAlign::Top, "top"},
    {VAlign::Center, "center"},
    {VAlign::Bottom, "bottom"},
};
constexpr EnumName<BarcodeType> kBarcodes[] = {
    {BarcodeType::Interleaved2of5, "interleaved2of5"},
    {BarcodeType::QrCode, "qrCode"},
    {BarcodeType::Code128, "code128"},
};
constexpr EnumName<Aggregate> kAggregates[] = {
    {Aggregate::None, "none"},       {Aggregate::Sum, "sum"},
    {Aggregate::Count, "count"},     {Aggregate::Average, "average"},
    {Aggregate::Minimum, "minimum"}, {Aggregate::Maximum, "maximum"},
};
constexpr EnumName<ResetScope> kResets[] = {
    {ResetScope::Report, "report"},
    {ResetScope::Page, "page"},
    {ResetScope::Group, "group"},
};
// Its first entry, "none", is what enumName writes for a pen style missing from this table, such
// as Qt::CustomDashLine.
constexpr EnumName<Qt::PenStyle> kPenStyles[] = {
    {Qt::NoPen, "none"},  {Qt::SolidLine, "solid"},     {Qt::DashLine, "dash"},
    {Qt::DotLine, "dot"}, {Qt::DashDotLine, "dashDot"}, {Qt::DashDotDotLine, "dashDotDot"},
};

template <typename E, size_t N>
QString enumName(const EnumName<E> (&names)[N], E value) {
    for (const auto& entry : names)
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    // A value without a name (a custom dash pattern) is written as the first one.
    return QString::fromLatin1(names[0].name);
}

// An invalid colour is written as an empty string, which readColor turns back into an invalid
// colour. Opaque colours take #rrggbb and others #aarrggbb with alpha first. These are the 7- and
// 9-character forms readColor accepts.
QString colorName(const QColor& color) {
    if (!color.isValid())
        return QString();
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// Marks a value as millimetres; the number is written unchanged.
QJsonValue mm(double value) {
    return QJsonValue(value);
}

// ---- writing ----

QJsonObject fontJson(const Font& font) {
    // The keys must match readFont's. The size is stored in points, not text units.
    return QJsonObject{
        {QStringLiteral("family"), font.family},       {QStringLiteral("size"), font.pointSize},
        {QStringLiteral("bold"), font.bold},           {QStringLiteral("italic"), font.italic},
        {QStringLiteral("underline"), font.underline},
    };
}

QJsonObject frameJson(const Frame& frame) {
    return QJsonObject{
        {QStringLiteral("left"), frame.left},
        {QStringLiteral("top"), frame.top},
        {QStringLiteral("right"), frame.right},
        {QStringLiteral("bottom"), frame.bottom},
        {QStringLiteral("width"), mm(frame.width)},
        {QStringLiteral("color"), colorName(frame.color)},
        {QStringLiteral("style"), enumName(kPenStyles, frame.style)},
    };
}

QJsonObject rectJson(const QRectF& rect) {
    // x and y may be negative, while the reader refuses a negative width or height.
    return QJsonObject{
        {QStringLiteral("x"), mm(rect.x())},
        {QStringLiteral("y"), mm(rect.y())},
        {QStringLiteral("width"), mm(rect.width())},
        {QStringLiteral("height"), mm(rect.height())},
    };
}

QJsonObject elementJson(const Element& e) {
    // Every field is written, defaults included. Only the picture is left out when it is empty.
    QJsonObject o{
        {QStringLiteral("name"), e.name},
        {QStringLiteral("kind"), enumName(kElementKinds, e.kind)},
        {QStringLiteral("rect"), rectJson(e.rect)},
        {QStringLiteral("text"), e.text},
        {QStringLiteral("expression"), e.expression},
        {QStringLiteral("format"), e.format},
        {QStringLiteral("font"), fontJson(e.font)},
        {QStringLiteral("frame"), frameJson(e.frame)},
        {QStringLiteral("align"), enumName(kHAligns, e.align)},
        {QStringLiteral("valign"), enumName(kVAligns, e.valign)},
        {QStringLiteral("color"), colorName(e.color)},
        {QStringLiteral("background"), colorName(e.background)},
        {QStringLiteral("wordWrap"), e.wordWrap},
        {QStringLiteral("stretch"), e.stretch},
        {QStringLiteral("visible"), e.visible},
        {QStringLiteral("aggregate"), enumName(kAggregates, e.aggregate)},
        {QStringLiteral("reset"), enumName(kResets, e.reset)},
        {QStringLiteral("resetGroup"), e.resetGroup},
        {QStringLiteral("keepAspect"), e.keepAspect},
        {QStringLiteral("barcode"), enumName(kBarcodes, e.barcode)},
        {QStringLiteral("barcodeText"), e.barcodeText},
        {QStringLiteral("lineWidth"), mm(e.lineWidth)},
        {QStringLiteral("fill"), colorName(e.fill)},
    };
    // Pictures are written as base64 text, the only form readElement accepts for them.
    if (!e.image.isEmpty())
        o.insert(QStringLiteral("image"), QString::fromLatin1(e.image.toBase64()));
    return o;
}

QJsonObject bandJson(const Band& b) {
    QJsonArray elements;
    for (const Element& e : b.elements)
        elements.append(elementJson(e));
    return QJsonObject{
        {QStringLiteral("name"), b.name},
        {QStringLiteral("kind"), enumName(kBandKinds, b.kind)},
        {QStringLiteral("height"), mm(b.height)},
        {QStringLiteral("stretch"), b.stretch},
        {QStringLiteral("visible"), b.visible},
        {QStringLiteral("keepTogether"), b.keepTogether},
        {QStringLiteral("source"), b.source},
        {QStringLiteral("masterField"), b.masterField},
        {QStringLiteral("detailField"), b.detailField},
        {QStringLiteral("group"), b.group},
        {QStringLiteral("groupExpression"), b.groupExpression},
        {QStringLiteral("newPageBeforeGroup"), b.newPageBeforeGroup},
        {QStringLiteral("repeatOnNewPage"), b.repeatOnNewPage},
        {QStringLiteral("elements"), elements},
    };
}

QJsonObject pageJson(const PageSetup& p) {
    QJsonArray columns;
    for (double left : p.columnLefts)
        columns.append(mm(left));
    QJsonObject o{
        {QStringLiteral("paper"), p.paper},
        {QStringLiteral("landscape"), p.landscape},
        {QStringLiteral("marginLeft"), mm(p.marginLeft)},
        {QStringLiteral("marginTop"), mm(p.marginTop)},
        {QStringLiteral("marginRight"), mm(p.marginRight)},
        {QStringLiteral("marginBottom"), mm(p.marginBottom)},
        {QStringLiteral("columnLefts"), columns},
        {QStringLiteral("columnWidth"), mm(p.columnWidth)},
        {QStringLiteral("acrossFirst"), p.acrossFirst},
        {QStringLiteral("documentName"), p.documentName},
    };
    // A default QSizeF is (-1, -1) and invalid, so a layout without a custom size carries no
    // customSize key, and reading then keeps that default.
    if (p.customSize.isValid())
        o.insert(QStringLiteral("customSize"),
                 QJsonObject{{QStringLiteral("width"), mm(p.customSize.width())},
                             {QStringLiteral("height"), mm(p.customSize.height())}});
    return o;
}

// ---- reading: a missing key keeps the default, a key of the wrong type is damage ----

class Reader {
public:
    // Holds the object by value. Each read writes its output only when the key is present.
    explicit Reader(const QJsonObject& object)
        : m_o(object) {}

    void read(const char* key, QString& out) const {
        if (const auto v = value(key)) {
            // A lone surrogate escaped in the JSON could not be written back.
            if (!v->isString() || !QStringView(v->toString()).isValidUtf16())
                throw BadValue{};
            out = v->toString();
        }
    }
    // Only a JSON boolean is accepted. A number or the string "true" is damage, not converted.
    void read(const char* key, bool& out) const {
        if (const auto v = value(key))
            out = v->isBool() ? v->toBool() : bad<bool>();
    }
    // A number of millimetres.
    void readMm(const char* key, double& out, double least = -kMaxMm) const {
        // The default range runs from -kMaxMm to kMaxMm. Widths and heights pass 0 as least.
        if (const auto v = value(key))
            out = number(*v, least, kMaxMm);
    }
    void read(const char* key, double& out, double least, double most) const {
        if (const auto v = value(key))
            out = number(*v, least, most);
    }
    // A non-string is damage, while an empty string clears the colour to invalid.
    void readColor(const char* key, QColor& out) const {
        if (const auto v = value(key)) {
            if (!v->isString())
                throw BadValue{};
            const QString text = v->toString();
            if (text.isEmpty()) {
                out = QColor();
                return;
            }
            // Only the two forms the writer uses: no colour names, no other notations.
            if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9))
                throw BadValue{};
            // fromString accepts #rrggbb and #aarrggbb. A string of the right length but with a
            // non-hex digit gives an invalid colour and is refused.
            const QColor color = QColor::fromString(text);
            if (!color.isValid())
                throw BadValue{};
            out = color;
        }
    }
    template <typename E, size_t N>
    void readEnum(const char* key, const EnumName<E> (&names)[N], E& out) const {
        if (const auto v = value(key)) {
            if (!v->isString())
                throw BadValue{};
            const QString text = v->toString();
            for (const auto& entry : names) {
                if (text == QLatin1String(entry.name)) {
                    out = entry.value;
                    return;
                }
            }
            throw BadValue{};
        }
    }
    // A nested object; an empty one when missing.
    QJsonObject object(const char* key) const {
        // A present key of another type, null included, is damage rather than an empty object.
        if (const auto v = value(key))
            return v->isObject() ? v->toObject() : bad<QJsonObject>();
        return QJsonObject();
    }
    QJsonArray array(const char* key) const {
        // A missing array reads as empty, so a file without bands or elements has none.
        if (const auto v = value(key))
            return v->isArray() ? v->toArray() : bad<QJsonArray>();
        return QJsonArray();
    }
    bool has(const char* key) const { return m_o.contains(QLatin1String(key)); }

    // QJsonValue holds every JSON number as a double. For example, readFont's size of 0.05 throws
    // because its least is 0.1.
    static double number(const QJsonValue& v, double least, double most) {
        if (!v.isDouble())
            throw BadValue{};
        const double d = v.toDouble();
        if (!std::isfinite(d) || d < least || d > most)
            throw BadValue{};
        return d;
    }

private:
    // nullopt means the key is missing and the default is kept. A key present with null is
    // returned as a value, fails its type check and throws.
    std::optional<QJsonValue> value(const char* key) const {
        const auto it = m_o.constFind(QLatin1String(key));
        if (it == m_o.constEnd())
            return std::nullopt;
        return it.value();
    }
    // Declared to return T so it can stand in either branch of a conditional expression; it always
    // throws.
    template <typename T>
    static T bad() {
        throw BadValue{};
    }

    QJsonObject m_o;
};

Font readFont(const QJsonObject& o) {
    Font f;
    const Reader r(o);
    r.read("family", f.family);
    // 0 or a negative size is damage, as is anything above kMaxPointSize.
    r.read("size", f.pointSize, 0.1, kMaxPointSize);
    r.read("bold", f.bold);
    r.read("italic", f.italic);
    r.read("underline", f.underline);
    return f;
}

Frame readFrame(const QJsonObject& o) {
    Frame f;
    const Reader r(o);
    r.read("left", f.left);
    r.read("top", f.top);
    r.read("right", f.right);
    r.read("bottom", f.bottom);
    // A frame's width may be 0 but not negative.
    r.readMm("width", f.width, 0.0);
    r.readColor("color", f.color);
    r.readEnum("style", kPenStyles, f.style);
    return f;
}

QRectF readRect(const QJsonObject& o) {
    double x = 0, y = 0, width = 0, height = 0;
    const Reader r(o);
    r.readMm("x", x);
    r.readMm("y", y);
    r.readMm("width", width, 0.0);
    r.readMm("height", height, 0.0);
    return QRectF(x, y, width, height);
}

Element readElement(const QJsonObject& o) {
    Element e;
    const Reader r(o);
    r.read("name", e.name);
    r.readEnum("kind", kElementKinds, e.kind);
    // A missing rect keeps the element's default empty rectangle.
    if (r.has("rect"))
        e.rect = readRect(r.object("rect"));
    r.read("text", e.text);
    r.read("expression", e.expression);
    r.read("format", e.format);
    // object() gives an empty object when the key is missing, so a missing font or frame reads as
    // the defaults.
    e.font = readFont(r.object("font"));
    e.frame = readFrame(r.object("frame"));
    r.readEnum("align", kHAligns, e.align);
    r.readEnum("valign", kVAligns, e.valign);
    r.readColor("color", e.color);
    r.readColor("background", e.background);
    r.read("wordWrap", e.wordWrap);
    r.read("stretch", e.stretch);
    r.read("visible", e.visible);
    r.readEnum("aggregate", kAggregates, e.aggregate);
    r.readEnum("reset", kResets, e.reset);
    r.read("resetGroup", e.resetGroup);
    QString image;
    r.read("image", image);
    // An empty or missing picture leaves e.image empty, matching the writer, which omits empty
    // pictures.
    if (!image.isEmpty()) {
        // toLatin1 turns any character outside Latin-1 into '?', which is not in the base64
        // alphabet, so the abort option refuses it.
        auto decoded = QByteArray::fromBase64Encoding(image.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        // A length that is not a multiple of 4 is refused as well, so a cut-off string is damage
        // rather than a shorter picture.
        if (!decoded || image.size() % 4 != 0)
            throw BadValue{};
        e.image = std::move(*decoded);
    }
    r.read("keepAspect", e.keepAspect);
    r.readEnum("barcode", kBarcodes, e.barcode);
    r.read("barcodeText", e.barcodeText);
    // Line width is 0 mm or more.
    r.readMm("lineWidth", e.lineWidth, 0.0);
    r.readColor("fill", e.fill);
    return e;
}

Band readBand(const QJsonObject& o) {
    Band b;
    const Reader r(o);
    r.read("name", b.name);
    r.readEnum("kind", kBandKinds, b.kind);
    // A band's height may be 0 but not negative.
    r.readMm("height", b.height, 0.0);
    r.read("stretch", b.stretch);
    r.read("visible", b.visible);
    r.read("keepTogether", b.keepTogether);
    r.read("source", b.source);
    r.read("masterField", b.masterField);
    r.read("detailField", b.detailField);
    r.read("group", b.group);
    r.read("groupExpression", b.groupExpression);
    r.read("newPageBeforeGroup", b.newPageBeforeGroup);
    r.read("repeatOnNewPage", b.repeatOnNewPage);
    // Elements keep their file order, and any entry that is not an object is damage.
    for (const QJsonValue& v : r.array("elements")) {
        if (!v.isObject())
            throw BadValue{};
        b.elements.append(readElement(v.toObject()));
    }
    return b;
}

PageSetup readPage(const QJsonObject& o) {
    PageSetup p;
    const Reader r(o);
    r.read("paper", p.paper);
    // Checked with has() because an empty object would read as 0 × 0, losing the invalid default
    // that means no custom size.
    if (r.has("customSize")) {
        double width = 0, height = 0;
        const Reader size(r.object("customSize"));
        size.readMm("width", width, 0.0);
        size.readMm("height", height, 0.0);
        p.customSize = QSizeF(width, height);
    }
    r.read("landscape", p.landscape);
    // Margins are read with the default least of -kMaxMm, so negative margins within range are
    // accepted.
    r.readMm("marginLeft", p.marginLeft);
    r.readMm("marginTop", p.marginTop);
    r.readMm("marginRight", p.marginRight);
    r.readMm("marginBottom", p.marginBottom);
    // Array entries have no key, so each goes through Reader::number directly with the same
    // millimetre bounds.
    for (const QJsonValue& v : r.array("columnLefts"))
        p.columnLefts.append(Reader::number(v, -kMaxMm, kMaxMm));
    r.readMm("columnWidth", p.columnWidth, 0.0);
    r.read("acrossFirst", p.acrossFirst);
    r.read("documentName", p.documentName);
    return p;
}

// failure matters only when layout is empty; a successful parse still carries Damaged.
struct Parsed {
    std::optional<Layout> layout;
    Failure failure = Failure::Damaged;
};

Parsed parse(const QByteArray& json) {
    // Checked before parsing, so oversized input never reaches the JSON parser.
    if (json.size() > kMaxLayoutBytes)
        return {std::nullopt, Failure::TooLarge};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // A layout starts with its object: anything else (an old binary layout, a picture)
        // is another kind of file rather than a damaged layout.
        const QByteArray start = json.trimmed();
        // Empty or whitespace-only input, or broken JSON that starts with '{', counts as Damaged.
        if (!start.isEmpty() && !start.startsWith('{'))
            return {std::nullopt, Failure::NotLayout};
        return {std::nullopt, Failure::Damaged};
    }
    // Valid JSON that is not an object, such as an array or a number, is NotLayout.
    if (!doc.isObject())
        return {std::nullopt, Failure::NotLayout};
    const QJsonObject root = doc.object();
    // A missing or non-string marker reads as an empty string, which also gives NotLayout.
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        return {std::nullopt, Failure::NotLayout};
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The version must be a whole number of at least 1, so 1.5, 0 or a string is Damaged. A 2
    // passes here and is refused as Newer below.
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) ||
        version.toDouble() < 1)
        return {std::nullopt, Failure::Damaged};
    if (version.toDouble() > LayoutFormatVersion)
        return {std::nullopt, Failure::Newer};
    // Any BadValue thrown while building the layout ends as Damaged, and no partial layout is
    // returned.
    try {
        Layout layout;
        const Reader r(root);
        r.read("name", layout.name);
        // A missing page object reads as the default PageSetup.
        layout.page = readPage(r.object("page"));
        for (const QJsonValue& v : r.array("bands")) {
            if (!v.isObject())
                throw BadValue{};
            layout.bands.append(readBand(v.toObject()));
        }
        return {std::move(layout), Failure::Damaged};
    } catch (const BadValue&) {
        return {std::nullopt, Failure::Damaged};
    }
}

// Paths in messages use the platform's native separators.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The message for a failure while reading a file, with its path quoted. textMessage gives the same
// failures without a path, for fromJson.
QString fileMessage(Failure failure, const QString& path) {
    const QString quoted = QLatin1Char('"') + shown(path) + QLatin1Char('"');
    switch (failure) {
    case Failure::Damaged:
        return QStringLiteral("O arquivo de layout %1 está danificado ou incompleto.").arg(quoted);
    case Failure::NotLayout:
        return QStringLiteral("O arquivo %1 não é um arquivo de layout.").arg(quoted);
    case Failure::Newer:
        return QStringLiteral("O arquivo de layout %1 foi gravado por uma versão mais nova do "
                              "programa.")
            .arg(quoted);
    case Failure::TooLarge:
        return QStringLiteral("O arquivo %1 é grande demais para ser um arquivo de layout.")
            .arg(quoted);
    }
    return QString();
}

QString textMessage(Failure failure) {
    switch (failure) {
    case Failure::Damaged:
        return QStringLiteral("O layout está danificado ou incompleto.");
    case Failure::NotLayout:
        return QStringLiteral("O conteúdo não é um layout.");
    case Failure::Newer:
        return QStringLiteral("O layout foi gravado por uma versão mais nova do programa.");
    case Failure::TooLarge:
        return QStringLiteral("O layout é grande demais.");
    }
    return QString();
}

} // namespace

// Writes the marker and the current version that parse checks before reading anything else.
QByteArray toJson(const Layout& layout) {
    QJsonArray bands;
    for (const Band& b : layout.bands)
        bands.append(bandJson(b));
    const QJsonObject root{
        {QStringLiteral("format"), kFormat},   {QStringLiteral("version"), LayoutFormatVersion},
        {QStringLiteral("name"), layout.name}, {QStringLiteral("page"), pageJson(layout.page)},
        {QStringLiteral("bands"), bands},
    };
    // QJsonObject keeps its keys sorted, so keys appear in the file in alphabetical order, not in
    // the order listed here.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Applies the same checks as readLayout, with no file access. error is set only on failure, and
// only when it is not null.
std::optional<Layout> fromJson(const QByteArray& json, QString* error) {
    Parsed parsed = parse(json);
    if (!parsed.layout && error)
        *error = textMessage(parsed.failure);
    return std::move(parsed.layout);
}

std::optional<Layout> readLayout(const QString& path, QString* error) {
    QFile file(path);
    // An open failure has its own message, apart from the Failure kinds.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Não foi possível abrir o arquivo de layout \"%1\".")
                         .arg(shown(path));
        return std::nullopt;
    }
    // The size reported before reading is checked first, so an oversized file is refused without
    // being read.
    if (file.size() > kMaxLayoutBytes) {
        if (error)
            *error = fileMessage(Failure::TooLarge, path);
        return std::nullopt;
    }
    // One byte over the limit is enough to tell a file that grew after the size was taken.
    const QByteArray bytes = file.read(kMaxLayoutBytes + 1);
    // On a read error, whatever was read is dropped.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error =
                QStringLiteral("Não foi possível ler o arquivo de layout \"%1\".").arg(shown(path));
        return std::nullopt;
    }
    // A file that grew past the limit arrives here with kMaxLayoutBytes + 1 bytes, and parse then
    // reports TooLarge.
    Parsed parsed = parse(bytes);
    if (!parsed.layout && error)
        *error = fileMessage(parsed.failure, path);
    return std::move(parsed.layout);
}

// Serialises first, then writes through QSaveFile. QSaveFile writes to a temporary file and
// replaces the target only on commit, so a failed save leaves any existing file as it was.
bool writeLayout(const Layout& layout, const QString& path, QString* error) {
    const QByteArray bytes = toJson(layout);
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // A short write counts as a failure.
    if (ok)
        ok = file.write(bytes) == bytes.size();
    // When opening or writing failed, cancelWriting drops the temporary file; a failed commit
    // discards it by itself.
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
    if (!ok && error)
        *error = QStringLiteral("Não foi possível gravar o arquivo de layout \"%1\". Verifique se "
                                "a pasta existe e permite gravação.")
                     .arg(shown(path));
    return ok;
}

} // namespace report
