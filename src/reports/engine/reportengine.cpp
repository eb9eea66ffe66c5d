/*
 * Turns a Layout and a set of data sources into a Document of positioned page items. ReportEngine
 * keeps a copy of the layout together with per-run changes (texts, visibility, pictures), and
 * run() builds a fresh Runner each time. The Runner first prepares: it parses every expression
 * once, keeps the first visible band of each kind, links group footers to header levels, gives
 * aggregated elements their accumulators and indexes sub-detail rows. It then walks the detail
 * rows, printing group footers and headers when group values change, and places bands through
 * printBody, which moves on to the next column or page or splits long memo and rich texts across
 * them. Items that read PageCount are filled in after the last page, and errors thrown as Failure
 * become the RunResult's error and message.
 */
#include "reports/engine/reportengine.h"

#include "reports/engine/expression.h"
#include "reports/engine/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace report {

// The engine works on its own copy of the layout, so setText and setVisible never change the
// caller's layout.
ReportEngine::ReportEngine(Layout layout)
    : m_layout(std::move(layout)) {
}

// Changes the text of the named element in the engine's layout. Returns false when
// m_layout.element finds no such element.
bool ReportEngine::setText(const QString& element, const QString& text) {
    Element* e = m_layout.element(element);
    if (e == nullptr)
        return false;
    e->text = text;
    return true;
}

// Pictures are stored under the lower-case name, and prepareElement looks them up the same way, so
// element names match regardless of case. A picture set here wins over the element's stored image
// and its expression.
bool ReportEngine::setPicture(const QString& element, const QImage& picture) {
    if (m_layout.element(element) == nullptr)
        return false;
    m_pictures.insert(element.toLower(), picture);
    return true;
}

// Hidden elements are dropped at preparation and never reach a page.
bool ReportEngine::setVisible(const QString& element, bool visible) {
    Element* e = m_layout.element(element);
    if (e == nullptr)
        return false;
    e->visible = visible;
    return true;
}

bool ReportEngine::setBandVisible(const QString& band, bool visible) {
    // The first band whose name matches, ignoring case, is changed. False when none matches.
    for (Band& b : m_layout.bands)
        if (b.name.compare(band, Qt::CaseInsensitive) == 0) {
            b.visible = visible;
            return true;
        }
    return false;
}

namespace {

// Millimetres closer than this are the same position (rounding of sums of heights).
constexpr double Epsilon = 0.001;

// The names Context::system answers. knownName uses them so a memo's "[Page]" becomes an
// expression rather than literal text.
const QStringList& systemNames() {
    static const QStringList names{QStringLiteral("page"), QStringLiteral("pagecount"),
                                   QStringLiteral("date"), QStringLiteral("time"),
                                   QStringLiteral("now"),  QStringLiteral("line"),
                                   QStringLiteral("count")};
    return names;
}

// A source and a row in it. A null source or row -1 means no row is set.
struct RowRef {
    const DataSource* source = nullptr;
    int row = -1;
};

// What a band's expressions read: the row being printed, its master row, the system values.
struct RowState {
    RowRef current;
    // Only set while a sub-detail prints: the detail row it belongs to.
    RowRef master;
    // Line number within the printing band's rows, starting at 1.
    int line = 0;
    // Detail rows printed so far in this run.
    qint64 count = 0;
    // The current page number, starting at 1.
    int page = 0;
};

struct SourceInfo {
    const DataSource* source = nullptr;
    // Lets fromSource tell whether a source has a field without asking the source.
    QSet<QString> fields; // lower case
};

// What expressions read during a run: source fields at the row in `state`, and the system values.
class Context : public ExpressionContext {
public:
    const std::vector<SourceInfo>* sources = nullptr;
    RowState state;
    // While this is 0, system("pagecount") gives a null QVariant. run() sets it once all pages
    // exist, before recomputing the deferred items.
    int pageCount = 0; // 0 until the pages are known
    QDateTime now;

    const SourceInfo* info(const DataSource* source) const {
        for (const SourceInfo& s : *sources)
            if (s.source == source)
                return &s;
        return nullptr;
    }

    // A source is read at the current row, then at the master row. Any other source is read at row
    // 0.
    int rowOf(const DataSource* source) const {
        if (source == state.current.source)
            return state.current.row;
        if (source == state.master.source)
            return state.master.row;
        return 0; // a source that no band runs over: its first row (the clinic's record)
    }

    std::optional<QVariant> fromSource(const SourceInfo& s, const QString& lowerField) const {
        // A missing field gives nullopt rather than a value, so field() can go on to the next
        // source.
        if (!s.fields.contains(lowerField))
            return std::nullopt;
        return s.source->value(rowOf(s.source), lowerField);
    }

    // A qualified name selects the source by its prefix: "patient.name" reads field "name" of the
    // source named "patient", and if that source lacks the field the result is nullopt with no
    // fallback. When no source matches the prefix, or the dot comes first, the whole name is
    // searched unqualified.
    std::optional<QVariant> field(const QString& name) const override {
        const QString lower = name.toLower();
        const qsizetype dot = lower.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            const QStringView sourceName = QStringView(lower).left(dot);
            for (const SourceInfo& s : *sources)
                if (s.source->name().compare(sourceName, Qt::CaseInsensitive) == 0)
                    return fromSource(s, lower.mid(dot + 1));
        }
        // Unqualified names are tried in the current row's source, then the master's, then every
        // source in set order, so a field both sources share is read from the row being printed.
        for (const DataSource* first : {state.current.source, state.master.source})
            if (first != nullptr)
                if (const SourceInfo* s = info(first))
                    if (auto value = fromSource(*s, lower))
                        return value;
        for (const SourceInfo& s : *sources)
            if (auto value = fromSource(s, lower))
                return value;
        return std::nullopt;
    }

    std::optional<QVariant> system(const QString& name) const override {
        // System names match without regard to case.
        const QString n = name.toLower();
        if (n == QLatin1String("page"))
            return QVariant(state.page);
        if (n == QLatin1String("pagecount"))
            return pageCount > 0 ? QVariant(pageCount) : QVariant();
        if (n == QLatin1String("date"))
            return QVariant(now.date());
        if (n == QLatin1String("time"))
            return QVariant(now.time());
        if (n == QLatin1String("now"))
            return QVariant(now);
        if (n == QLatin1String("line"))
            return QVariant(state.line);
        if (n == QLatin1String("count"))
            return QVariant::fromValue<qlonglong>(state.count);
        return std::nullopt;
    }
};

struct MemoPart {
    QString literal;
    // A part is either literal text or, when its expression is valid, the evaluated and formatted
    // value.
    Expression expression; // valid: evaluated instead of the literal
};

struct PreparedElement {
    const Element* element = nullptr;
    PageItem item; // the element's look; rect and text are set per print
    // How textOf builds the element's text: Fixed is item.text, Field reads fieldName, Expression
    // evaluates or reads the accumulator, Memo joins the parts.
    enum class Value { Fixed, Field, Expression, Memo } value = Value::Fixed;
    QString fieldName;
    Expression expression;
    std::vector<MemoPart> parts;
    // True when the value reads PageCount. emitItem then records the item so it can be recomputed
    // after the last page.
    bool usesPageCount = false;
    bool grows = false;   // stretches with its text in a stretching band
    bool splits = false;  // may continue on the next page (Memo, RichText)
    // Index into m_totals for aggregated Expression elements, -1 otherwise.
    int accumulator = -1; // index of its total
    int resetLevel = -1;  // the group level whose header starts its total again
};

struct PreparedBand {
    const Band* band = nullptr;
    std::vector<PreparedElement> elements;
    const DataSource* source = nullptr;
    // hasSource can be true while source is null, when the named source is not in the set. Such a
    // Detail prints no rows.
    bool hasSource = false; // Detail or SubDetail over a source (else printed once)
    Expression groupExpression;
    // Set by prepare() for a footer matched to a header level, -1 for others.
    int footerOf = -1; // GroupFooter: the level of its header
    bool grows = false;
    bool splits = false;
};

// One print of a band: the values and sizes of its elements.
struct ElementPrint {
    const PreparedElement* prepared = nullptr;
    QString text;
    QImage image;
    double height = 0;
    // The laid-out text, kept so split() can cut it into page parts. A shared_ptr keeps copies of
    // a BandPrint pointing at the same layout.
    std::shared_ptr<QTextDocument> document; // splitting elements
};

struct BandPrint {
    std::vector<ElementPrint> elements;
    double height = 0;
};

// Where an item that reads PageCount was placed (page and item index), and the row state it
// printed with, so run() can compute its text again once the page count is known.
struct Deferred {
    int page = 0;
    int item = 0;
    const PreparedElement* element = nullptr;
    RowState state;
};

class Runner {
public:
    // Holds references only: the layout, sources, pictures and feedback must outlive the Runner.
    // An invalid `now` is replaced by the current time, so date and time read the same instant
    // through the whole run.
    Runner(const Layout& layout, const SourceSet& sources, const QHash<QString, QImage>& pictures,
           const QDateTime& now, const Feedback& feedback)
        : m_layout(layout)
        , m_sourceSet(sources)
        , m_pictures(pictures)
        , m_feedback(feedback) {
        // m_sources is still empty here and is filled by prepare(), so the context only reads
        // fields once preparation has run.
        m_context.sources = &m_sources;
        m_context.now = now.isValid() ? now : QDateTime::currentDateTime();
        m_printable = layout.printable();
    }

    RunResult run();

private:
    // Thrown from anywhere in a run and caught in run(), which returns it as the result's error
    // and message.
    struct Failure {
        RunError error;
        QString message;
    };

    // Preparing.
    void prepare();
    PreparedBand prepareBand(const Band& band);
    PreparedElement prepareElement(const Element& element, const Band& band);
    Expression valueExpression(const Element& element, const QString& text);
    std::vector<MemoPart> memoParts(const QString& text);
    bool knownName(const QString& name) const;

    // Values.
    QString textOf(const PreparedElement& p);
    QVariant valueOf(const PreparedElement& p);
    BandPrint instantiate(const PreparedBand& band);
    void refresh(BandPrint& print);

    // Pages.
    void startPage();
    void finishPage();
    void newPage();
    void breakColumn();
    // More than one column, filled top to bottom before moving right.
    bool downColumns() const { return m_colLefts.size() > 1 && !m_layout.page.acrossFirst; }
    // Nothing is gained by moving on: the top of a page's body (the first page's body, under
    // the title, is shorter than the others').
    bool freshPosition() const {
        return m_col == 0 && std::abs(m_y - m_bodyTop) < Epsilon &&
               !(m_title != nullptr && m_document.pages.size() == 1 && m_title->band->height > 0);
    }
    double bandLeft(bool inColumns) const;
    void leaveColumns();
    void advance(double height, bool inColumns);
    void place(const BandPrint& print, double left, double top);
    void emitItem(PageItem item, const PreparedElement& p);
    void printFullWidth(const PreparedBand* band);
    void printBody(const PreparedBand& band, bool inColumns,
                   const std::function<void()>& beforePlace = {});
    void split(const PreparedBand& band, BandPrint print, bool inColumns,
               const std::function<void()>& beforePlace);
    // The band's height; with `firstLineOnly`, what it needs on this page before its text
    // may continue on the next.
    double measure(const PreparedBand& band, bool firstLineOnly = false);
    static double lineHeightLimit(const ElementPrint& e);

    // Rows.
    void printDetailRow(int row);
    void printGroupFooters(int fromLevel);
    void updateTotals();
    void resetTotals(ResetScope scope, int level);

    // The bands, elements and pictures of the layout referenced here must stay unchanged while the
    // run goes on, since prepared bands point into them.
    const Layout& m_layout;
    const SourceSet& m_sourceSet;
    const QHash<QString, QImage>& m_pictures;
    const Feedback& m_feedback;
    std::vector<SourceInfo> m_sources;
    Context m_context;
    QRectF m_printable;
    TextMeasurer m_measurer;

    // The first visible band of each kind. Any later band of the same kind is prepared but never
    // printed.
    const PreparedBand* m_title = nullptr;
    const PreparedBand* m_pageHeader = nullptr;
    const PreparedBand* m_columnHeader = nullptr;
    const PreparedBand* m_detail = nullptr;
    const PreparedBand* m_summary = nullptr;
    const PreparedBand* m_pageFooter = nullptr;
    std::vector<const PreparedBand*> m_groupHeaders;
    // The group levels whose header has printed and whose footer has not: a new page shows
    // again the headers of these that ask for it.
    size_t m_openGroups = 0;
    std::vector<const PreparedBand*> m_groupFooters; // by level, may be null
    std::vector<const PreparedBand*> m_subDetails;
    // Owns every prepared band. unique_ptr keeps the slot pointers and Deferred::element valid as
    // the vector grows.
    std::vector<std::unique_ptr<PreparedBand>> m_bands;
    // One accumulator per aggregated element, indexed by PreparedElement::accumulator.
    // m_totalElements lists those elements for updating and resetting.
    std::vector<Accumulator> m_totals;
    std::vector<const PreparedElement*> m_totalElements;
    std::vector<QHash<QString, QList<int>>> m_subRows; // per sub-detail: link value -> rows

    Document m_document;
    std::vector<Deferred> m_deferred;
    // The next free vertical position in mm on the current page, in the current column.
    double m_y = 0;
    double m_bodyTop = 0;
    // Where the column header sits, so breakColumn can draw it again at the top of each further
    // column.
    double m_columnHeaderTop = 0;
    // The lowest point body bands may reach: the printable bottom minus the page footer's height.
    double m_limit = 0;
    double m_rowBottom = 0; // across-first columns: the bottom of the current row
    double m_maxBottom = 0; // the lowest column bottom on the page
    int m_col = 0;
    // Column offsets from the printable left edge. There is always at least one, as prepare()
    // makes sure.
    QList<double> m_colLefts;
    double m_colWidth = 0;
    bool m_inPage = false;
};

// ---------------------------------------------------------------------------------------------
// Preparing: every expression is parsed once per run.

bool Runner::knownName(const QString& name) const {
    Context probe = m_context;
    return probe.field(name).has_value() || systemNames().contains(name.toLower());
}

Expression Runner::valueExpression(const Element& element, const QString& text) {
    QString error;
    // When parsing fails and the text has no brackets, it is tried again as one bracketed name, so
    // "Birth date" becomes "[Birth date]". The error reported is the one from the first parse.
    Expression expression = Expression::parse(text, &error);
    if (!expression.valid() && !text.contains(QLatin1Char('[')) &&
        !text.contains(QLatin1Char(']'))) {
        // A bare field name with spaces or signs in it.
        Expression asName = Expression::parse(QLatin1Char('[') + text + QLatin1Char(']'));
        if (asName.valid())
            return asName;
    }
    if (!expression.valid())
        throw Failure{
            RunError::BadExpression,
            QStringLiteral("Expressão inválida no elemento \"%1\": %2").arg(element.name, error)};
    return expression;
}

std::vector<MemoPart> Runner::memoParts(const QString& text) {
    // "[expression]" parts; a part that does not parse or reads an unknown name stays as
    // written, so that brackets in a document's own text print as they are.
    std::vector<MemoPart> parts;
    QString literal;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != QLatin1Char('[')) {
            literal.append(text[i++]);
            continue;
        }
        // The scan tracks quotes and nested brackets, so a "]" inside quotes or inside an inner
        // pair does not end the part. A newline before the closing bracket gives up on it.
        int depth = 0;
        QChar quote;
        qsizetype end = -1;
        for (qsizetype j = i; j < n; ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(']') && --depth == 0) {
                end = j;
                break;
            } else if (c == QLatin1Char('\n'))
                break;
        }
        // No closing bracket: the "[" stays literal and scanning resumes at the next character.
        if (end < 0) {
            literal.append(text[i++]);
            continue;
        }
        const QString inner = text.mid(i + 1, end - i - 1);
        Expression expression = Expression::parse(inner);
        // A part becomes an expression only when it parses and every name in it is known. "Total:
        // [Amount]" with an Amount field gives the parts "Total: " and Amount, while "[sic]" with
        // no such field stays as text.
        bool known = expression.valid();
        for (const QString& name : expression.names())
            known = known && knownName(name);
        if (!known) {
            literal.append(text.mid(i, end - i + 1));
        } else {
            if (!literal.isEmpty())
                parts.push_back({std::exchange(literal, {}), {}});
            parts.push_back({{}, std::move(expression)});
        }
        i = end + 1;
    }
    // The result always holds at least one part. An empty text gives a single empty literal.
    if (!literal.isEmpty() || parts.empty())
        parts.push_back({literal, {}});
    return parts;
}

PreparedElement Runner::prepareElement(const Element& e, const Band& band) {
    PreparedElement p;
    p.element = &e;
    // item carries the element's look from styledItem. place() sets its rect and text for each
    // print.
    p.item = styledItem(e);
    PageItem& item = p.item;
    item.text = e.text;

    switch (e.kind) {
    case ElementKind::Text:
        break;
    case ElementKind::Field:
        p.value = PreparedElement::Value::Field;
        p.fieldName = e.expression.trimmed();
        // Surrounding brackets are removed: "[ Name ]" becomes "Name".
        if (p.fieldName.startsWith(QLatin1Char('[')) && p.fieldName.endsWith(QLatin1Char(']')))
            p.fieldName = p.fieldName.mid(1, p.fieldName.size() - 2).trimmed();
        p.usesPageCount = p.fieldName.compare(QLatin1String("PageCount"), Qt::CaseInsensitive) == 0;
        break;
    case ElementKind::Expression: {
        // An element still without its expression prints nothing (a Count counts rows).
        p.value = PreparedElement::Value::Expression;
        // An empty expression with an aggregate keeps Value::Expression, so it reads its
        // accumulator, which updateTotals feeds with 1 per row.
        if (e.expression.trimmed().isEmpty()) {
            if (e.aggregate == Aggregate::None) {
                p.value = PreparedElement::Value::Fixed;
                item.text.clear();
            }
            break;
        }
        QString error;
        p.expression = Expression::parse(e.expression, &error);
        if (!p.expression.valid())
            throw Failure{
                RunError::BadExpression,
                QStringLiteral("Expressão inválida no elemento \"%1\": %2").arg(e.name, error)};
        p.value = PreparedElement::Value::Expression;
        break;
    }
    case ElementKind::Memo:
        if (!e.expression.trimmed().isEmpty()) {
            p.value = PreparedElement::Value::Expression;
            p.expression = valueExpression(e, e.expression);
        } else {
            p.value = PreparedElement::Value::Memo;
            p.parts = memoParts(e.text);
            // A memo with no recognised bracket part is plain text and gets Fixed, so it is not
            // rebuilt on each print.
            if (p.parts.size() == 1 && !p.parts.front().expression.valid()) {
                p.value = PreparedElement::Value::Fixed;
                item.text = p.parts.front().literal;
            }
        }
        break;
    case ElementKind::RichText:
    case ElementKind::Barcode:
        if (!e.expression.trimmed().isEmpty()) {
            p.value = PreparedElement::Value::Expression;
            p.expression = valueExpression(e, e.expression);
        }
        break;
    case ElementKind::Image: {
        // The image comes from a picture set on the engine first, then the element's stored bytes,
        // and only then the expression, which instantiate() evaluates on each print.
        const QImage picture = m_pictures.value(e.name.toLower());
        if (!picture.isNull())
            item.image = picture;
        else if (!e.image.isEmpty())
            item.image = QImage::fromData(e.image);
        else if (!e.expression.trimmed().isEmpty()) {
            p.value = PreparedElement::Value::Expression;
            p.expression = valueExpression(e, e.expression);
        }
        item.text.clear();
        break;
    }
    case ElementKind::Line:
    case ElementKind::Box:
        item.text.clear();
        break;
    }
    // PageCount read anywhere in the expression or in a memo part marks the element for deferred
    // text.
    for (const QString& name : p.expression.names())
        if (name.compare(QLatin1String("PageCount"), Qt::CaseInsensitive) == 0)
            p.usesPageCount = true;
    for (const MemoPart& part : p.parts)
        for (const QString& name : part.expression.names())
            if (name.compare(QLatin1String("PageCount"), Qt::CaseInsensitive) == 0)
                p.usesPageCount = true;

    const bool textual = e.kind == ElementKind::Text || e.kind == ElementKind::Field ||
                         e.kind == ElementKind::Expression;
    // Only memo and rich text can continue on the next page, and only when both the band and the
    // element stretch. Word-wrapped text elements may grow, but not split.
    p.splits = band.stretch && e.stretch &&
               (e.kind == ElementKind::Memo || e.kind == ElementKind::RichText);
    p.grows = band.stretch && e.stretch && (p.splits || (textual && e.wordWrap));

    // Each aggregated Expression element gets its own accumulator slot.
    if (e.kind == ElementKind::Expression && e.aggregate != Aggregate::None) {
        p.accumulator = static_cast<int>(m_totals.size());
        m_totals.emplace_back();
    }
    return p;
}

PreparedBand Runner::prepareBand(const Band& band) {
    PreparedBand p;
    p.band = &band;
    if (band.kind == BandKind::Detail || band.kind == BandKind::SubDetail) {
        // A named source is looked up by its trimmed name. An unnamed Detail uses the only source
        // when exactly one exists, and is otherwise printed once.
        if (!band.source.trimmed().isEmpty()) {
            p.hasSource = true;
            p.source = m_sourceSet.find(band.source.trimmed());
        } else if (band.kind == BandKind::Detail && m_sources.size() == 1) {
            p.hasSource = true;
            p.source = m_sources.front().source;
        }
    }
    if (band.kind == BandKind::GroupHeader) {
        QString error;
        p.groupExpression = Expression::parse(band.groupExpression, &error);
        // The same bare-name retry as valueExpression, with the trimmed group expression in
        // brackets.
        if (!p.groupExpression.valid()) {
            // A bare field name with spaces.
            p.groupExpression = Expression::parse(
                QLatin1Char('[') + band.groupExpression.trimmed() + QLatin1Char(']'));
            if (!p.groupExpression.valid())
                throw Failure{
                    RunError::BadExpression,
                    QStringLiteral("Expressão inválida no grupo \"%1\": %2").arg(band.name, error)};
        }
    }
    // Elements print in band order; hidden ones are left out now.
    for (const Element& e : band.elements)
        if (e.visible)
            p.elements.push_back(prepareElement(e, band));
    // A band grows or splits when any of its elements does. printBody and measure decide by these
    // flags.
    for (const PreparedElement& e : p.elements) {
        p.grows = p.grows || e.grows;
        p.splits = p.splits || e.splits;
    }
    return p;
}

void Runner::prepare() {
    // Sources are listed in the set's name order, which is the order unqualified field lookup
    // tries them.
    for (const QString& name : m_sourceSet.names()) {
        SourceInfo info;
        info.source = m_sourceSet.find(name);
        for (const QString& field : info.source->fieldNames())
            info.fields.insert(field.toLower());
        m_sources.push_back(std::move(info));
    }
    for (const Band& band : m_layout.bands) {
        // Hidden bands are never prepared, so they take no slot and no group level.
        if (!band.visible)
            continue;
        m_bands.push_back(std::make_unique<PreparedBand>(prepareBand(band)));
        const PreparedBand* p = m_bands.back().get();
        // Fills a slot only if it is still empty, so the first band of a kind wins.
        auto first = [&](const PreparedBand*& slot) {
            if (slot == nullptr)
                slot = p;
        };
        switch (band.kind) {
        case BandKind::Title:
            first(m_title);
            break;
        case BandKind::PageHeader:
            first(m_pageHeader);
            break;
        case BandKind::ColumnHeader:
            first(m_columnHeader);
            break;
        case BandKind::Detail:
            first(m_detail);
            break;
        case BandKind::Summary:
            first(m_summary);
            break;
        case BandKind::PageFooter:
            first(m_pageFooter);
            break;
        case BandKind::GroupHeader:
            m_groupHeaders.push_back(p);
            break;
        case BandKind::SubDetail:
            m_subDetails.push_back(p);
            break;
        case BandKind::GroupFooter:
            break;
        }
    }
    // Footers follow their headers' levels, by group name.
    m_groupFooters.assign(m_groupHeaders.size(), nullptr);
    for (const auto& band : m_bands) {
        if (band->band->kind != BandKind::GroupFooter)
            continue;
        for (size_t level = 0; level < m_groupHeaders.size(); ++level)
            if (m_groupHeaders[level]->band->group.compare(band->band->group,
                                                           Qt::CaseInsensitive) == 0 &&
                m_groupFooters[level] == nullptr) {
                m_groupFooters[level] = band.get();
                band->footerOf = static_cast<int>(level);
            }
    }
    // Totals: where each starts again.
    for (const auto& band : m_bands)
        for (PreparedElement& e : band->elements) {
            if (e.accumulator < 0)
                continue;
            m_totalElements.push_back(&e);
            if (e.element->reset != ResetScope::Group)
                continue;
            QString group = e.element->resetGroup;
            if (group.isEmpty() && !band->band->group.isEmpty())
                group = band->band->group;
            e.resetLevel = static_cast<int>(m_groupHeaders.size()) - 1; // the innermost
            for (size_t level = 0; level < m_groupHeaders.size(); ++level)
                if (m_groupHeaders[level]->band->group.compare(group, Qt::CaseInsensitive) == 0)
                    e.resetLevel = static_cast<int>(level);
        }
    // Sub-detail rows by their link value, found once.
    for (const PreparedBand* sub : m_subDetails) {
        QHash<QString, QList<int>> rows;
        if (sub->source != nullptr) {
            const QString field = sub->band->detailField.trimmed();
            for (int row = 0; row < sub->source->rowCount(); ++row)
                rows[field.isEmpty() ? QString()
                                     : sub->source->value(row, field).toString().trimmed()]
                    .append(row);
        }
        m_subRows.push_back(std::move(rows));
    }
    // Columns.
    m_colLefts = m_layout.page.columnLefts;
    if (m_colLefts.isEmpty())
        m_colLefts = {0.0};
    m_colWidth = m_layout.page.columnWidth > 0 ? m_layout.page.columnWidth
                                               : m_printable.width() / m_colLefts.size();
}

// ---------------------------------------------------------------------------------------------
// Values.

QVariant Runner::valueOf(const PreparedElement& p) {
    switch (p.value) {
    case PreparedElement::Value::Field: {
        if (auto value = m_context.field(p.fieldName))
            return *value;
        return m_context.system(p.fieldName).value_or(QVariant());
    }
    case PreparedElement::Value::Expression:
        if (p.accumulator >= 0)
            return m_totals[static_cast<size_t>(p.accumulator)].result(p.element->aggregate);
        return p.expression.evaluate(m_context);
    default:
        return {};
    }
}

// Memo parts are formatted with the default format. Every other value uses the element's format.
QString Runner::textOf(const PreparedElement& p) {
    switch (p.value) {
    case PreparedElement::Value::Fixed:
        return p.item.text;
    case PreparedElement::Value::Memo: {
        QString text;
        for (const MemoPart& part : p.parts)
            text += part.expression.valid() ? formatValue(part.expression.evaluate(m_context), {})
                                            : part.literal;
        return text;
    }
    default:
        break;
    }
    return formatValue(valueOf(p), p.element->format);
}

// One print of the band at the current context. It measures growing and splitting elements and
// raises the band's height to cover them.
BandPrint Runner::instantiate(const PreparedBand& band) {
    BandPrint print;
    print.height = band.band->height;
    print.elements.reserve(band.elements.size());
    for (const PreparedElement& p : band.elements) {
        ElementPrint e;
        e.prepared = &p;
        const Element& element = *p.element;
        e.height = element.rect.height();
        if (element.kind == ElementKind::Image) {
            // An expression giving a QImage is used as it is. Any other value is taken as encoded
            // image bytes.
            if (p.value == PreparedElement::Value::Expression) {
                const QVariant data = p.expression.evaluate(m_context);
                if (data.typeId() == QMetaType::QImage)
                    e.image = data.value<QImage>();
                else
                    e.image = QImage::fromData(data.toByteArray());
            }
        } else if (element.kind != ElementKind::Line && element.kind != ElementKind::Box) {
            e.text = textOf(p);
        }
        if (p.splits) {
            e.document =
                element.kind == ElementKind::RichText
                    ? layoutRichText(e.text, element.font, element.rect.width())
                    : layoutMemo(e.text, element.font, element.rect.width(), element.align);
            // The laid-out text never makes the element shorter than its designed height.
            e.height = std::max(e.height, documentHeightMm(*e.document));
        } else if (p.grows) {
            e.height = std::max(e.height, m_measurer.textHeightMm(e.text, element.font,
                                                                  element.rect.width(), true));
        }
        // Example: a 10 mm band with an element at top 2 mm measuring 15 mm becomes 17 mm high.
        if (band.grows)
            print.height = std::max(print.height, element.rect.top() + e.height);
        print.elements.push_back(std::move(e));
    }
    return print;
}

// The texts again after the page is settled (page numbers, totals), keeping measured sizes.
void Runner::refresh(BandPrint& print) {
    for (ElementPrint& e : print.elements)
        if (!e.prepared->splits && !e.prepared->grows &&
            e.prepared->value != PreparedElement::Value::Fixed &&
            e.prepared->element->kind != ElementKind::Image)
            e.text = textOf(*e.prepared);
}

// ---------------------------------------------------------------------------------------------
// Pages.

double Runner::bandLeft(bool inColumns) const {
    if (!inColumns)
        return m_printable.left();
    return m_printable.left() + m_colLefts[m_col];
}

// Moves below the lowest column so a full-width band does not overlap any column, and starts again
// at column 0.
void Runner::leaveColumns() {
    if (m_colLefts.size() <= 1)
        return;
    m_y = std::max({m_y, m_rowBottom, m_maxBottom});
    m_col = 0;
    m_rowBottom = m_y;
}

void Runner::advance(double height, bool inColumns) {
    // Across-first columns fill left to right, and a row is as tall as its tallest band. Three
    // bands of 10, 15 and 12 mm from y = 50 set rowBottom to 65, and after the third m_y wraps to
    // 65.
    if (inColumns && m_layout.page.acrossFirst && m_colLefts.size() > 1) {
        m_rowBottom = std::max(m_rowBottom, m_y + height);
        if (++m_col == m_colLefts.size()) {
            m_col = 0;
            m_y = m_rowBottom;
        }
    } else {
        m_y += height;
    }
    // The lowest bottom reached on the page, which leaveColumns uses for down-filled columns.
    m_maxBottom = std::max(m_maxBottom, m_y);
}

void Runner::emitItem(PageItem item, const PreparedElement& p) {
    constexpr double tolerance = 0.01;
    const QRectF r = item.rect.normalized(); // a line may run up or left
    // An item more than 0.01 mm outside the printable area stops the run rather than being
    // clipped.
    if (r.left() < m_printable.left() - tolerance || r.right() > m_printable.right() + tolerance ||
        r.top() < m_printable.top() - tolerance || r.bottom() > m_printable.bottom() + tolerance)
        throw Failure{RunError::ElementOffPage,
                      QStringLiteral("Posição de impressão excede o espaço disponível na página "
                                     "(elemento \"%1\").")
                          .arg(p.element->name)};
    Page& page = m_document.pages.back();
    if (p.usesPageCount)
        m_deferred.push_back({static_cast<int>(m_document.pages.size()) - 1,
                              static_cast<int>(page.items.size()), &p, m_context.state});
    page.items.append(std::move(item));
}

void Runner::place(const BandPrint& print, double left, double top) {
    for (const ElementPrint& e : print.elements) {
        PageItem item = e.prepared->item;
        const QRectF& r = e.prepared->element->rect;
        double height = e.height;
        // Elements that neither grow nor split keep their designed height, whatever was measured.
        if (!e.prepared->grows && !e.prepared->splits)
            height = r.height();
        item.rect = QRectF(left + r.left(), top + r.top(), r.width(), height);
        item.text = e.text;
        if (!e.image.isNull())
            item.image = e.image;
        emitItem(std::move(item), *e.prepared);
    }
}

void Runner::printFullWidth(const PreparedBand* band) {
    if (band == nullptr)
        return;
    leaveColumns();
    printBody(*band, false);
}

void Runner::startPage() {
    // The page number is the page count after appending, so it starts at 1.
    m_document.pages.append(Page());
    m_context.state.page = static_cast<int>(m_document.pages.size());
    m_inPage = true;
    m_y = m_printable.top();
    m_col = 0;
    m_limit = m_printable.bottom();
    // The footer's height is reserved from the start, so body bands stop above it.
    if (m_pageFooter != nullptr)
        m_limit -= m_pageFooter->band->height;
    auto header = [&](const PreparedBand* band, double left) {
        if (band == nullptr)
            return;
        BandPrint print = instantiate(*band);
        // A header that cannot fit under those already placed stops the run, since a new page
        // would have the same headers.
        if (m_y + print.height > m_limit + Epsilon)
            throw Failure{
                RunError::BandTooHigh,
                QStringLiteral("A faixa \"%1\" não cabe na página.").arg(band->band->name)};
        place(print, left, m_y);
        m_y += print.height;
    };
    // The title prints only on the first page, above the page header.
    if (m_document.pages.size() == 1)
        header(m_title, m_printable.left());
    header(m_pageHeader, m_printable.left());
    m_columnHeaderTop = m_y;
    header(m_columnHeader, bandLeft(downColumns()));
    // Open groups whose header asks for it are shown again, outermost first.
    for (size_t level = 0; level < m_openGroups; ++level)
        if (m_groupHeaders[level]->band->repeatOnNewPage)
            header(m_groupHeaders[level], bandLeft(downColumns()));
    m_bodyTop = m_y;
    m_rowBottom = m_y;
    m_maxBottom = m_y;
}

void Runner::finishPage() {
    // The guard keeps a page from getting its footer twice.
    if (!m_inPage)
        return;
    if (m_pageFooter != nullptr) {
        BandPrint print = instantiate(*m_pageFooter);
        place(print, m_printable.left(), m_printable.bottom() - m_pageFooter->band->height);
    }
    m_inPage = false;
    // Page totals start again only after the footer, so the footer shows the totals of its page.
    resetTotals(ResetScope::Page, -1);
}

void Runner::newPage() {
    finishPage();
    startPage();
}

void Runner::breakColumn() {
    // Down-filled columns move to the next column at the body top and repeat the column header
    // there. The last column, or across-first filling, starts a new page.
    if (downColumns() && m_col + 1 < m_colLefts.size()) {
        ++m_col;
        m_y = m_bodyTop;
        // Columns filled downwards each carry the column header.
        if (m_columnHeader != nullptr)
            place(instantiate(*m_columnHeader), bandLeft(true), m_columnHeaderTop);
        return;
    }
    newPage();
}

double Runner::measure(const PreparedBand& band, bool firstLineOnly) {
    // A band that cannot grow is always its designed height, and nothing is instantiated.
    if (!band.grows)
        return band.band->height;
    const BandPrint print = instantiate(band);
    // Without firstLineOnly, or when the band cannot split or must keep together, the full height
    // is needed.
    if (!firstLineOnly || !band.splits || band.band->keepTogether)
        return print.height;
    // A continuing text needs only its first line here; the band's other elements all.
    double height = 0;
    for (const ElementPrint& e : print.elements) {
        const double top = e.prepared->element->rect.top();
        if (e.prepared->splits)
            height = std::max(height, top + fittingHeightMm(*e.document, 0, lineHeightLimit(e)));
        else
            height = std::max(
                height, top + (e.prepared->grows ? e.height : e.prepared->element->rect.height()));
    }
    return height;
}

// Enough room for the first line of a laid-out text, however high its font.
double Runner::lineHeightLimit(const ElementPrint& e) {
    // Returns the bottom of the text's first line in mm, or 0 for an empty text. Used as a limit
    // for fittingHeightMm, it lets the first line fit however tall its font is.
    const QTextBlock first = e.document->begin();
    const QTextLayout* layout = first.isValid() ? first.layout() : nullptr;
    if (layout == nullptr || layout->lineCount() == 0)
        return 0;
    const QRectF block = e.document->documentLayout()->blockBoundingRect(first);
    return (block.top() + layout->lineAt(0).y() + layout->lineAt(0).height()) / TextUnitsPerMm;
}

// Places a body band at the current position, moving on to the next column or page when it
// does not fit; `beforePlace` runs once the position is settled (totals of the row).
void Runner::printBody(const PreparedBand& band, bool inColumns,
                       const std::function<void()>& beforePlace) {
    // Kept to see afterwards whether the band moved to a new page, which means its texts must be
    // read again.
    const qsizetype pagesBefore = m_document.pages.size();
    BandPrint print;
    double height = band.band->height;
    // Only growing bands are instantiated before placing, since their height depends on the text.
    if (band.grows) {
        print = instantiate(band);
        height = print.height;
    }
    if (m_y + height > m_limit + Epsilon) {
        const bool canSplit = band.splits && !band.band->keepTogether;
        // A band that can split starts here unless this is already the top of a page. A split at
        // the top of a page is handled after the check below.
        if (canSplit && !freshPosition()) {
            // Continues from here when at least one line of it fits; else from the next page.
            split(band, std::move(print), inColumns, beforePlace);
            return;
        }
        // At a fresh position moving on gains nothing, so the band is checked against the whole
        // body instead.
        if (!freshPosition())
            breakColumn();
        if (m_y + height > m_limit + Epsilon) {
            // Higher than a whole page: only a text that continues can print.
            if (!band.splits)
                throw Failure{RunError::BandTooHigh,
                              QStringLiteral("A faixa \"%1\" é mais alta que a página.")
                                  .arg(band.band->name)};
            split(band, std::move(print), inColumns, beforePlace);
            return;
        }
    }
    // Runs once the position is final, so the row's totals count on the page where the row prints,
    // after that page's totals were reset.
    if (beforePlace)
        beforePlace();
    // A measured band's texts are read again only when the page or the totals changed since.
    if (!band.grows)
        print = instantiate(band);
    else if (m_document.pages.size() != pagesBefore || (beforePlace && !m_totalElements.empty()))
        refresh(print);
    place(print, bandLeft(inColumns), m_y);
    advance(height, inColumns);
}

// A band whose memo or rich text runs past the page: the first part here with the band's
// other elements, the rest of the text on the following pages.
void Runner::split(const PreparedBand& band, BandPrint print, bool inColumns,
                   const std::function<void()>& beforePlace) {
    const double top = m_y;
    const double left = bandLeft(inColumns);
    // Room left for the band on this page or column, measured from its top.
    const double available = m_limit - top;
    bool fits = true;
    bool anyLine = false;
    std::vector<double> first(print.elements.size(), 0.0);
    for (size_t i = 0; i < print.elements.size(); ++i) {
        const ElementPrint& e = print.elements[i];
        const double elementTop = e.prepared->element->rect.top();
        if (!e.prepared->splits) {
            const double bottom =
                elementTop + (e.prepared->grows ? e.height : e.prepared->element->rect.height());
            // Elements that do not split must fit whole in the room left.
            fits = fits && bottom <= available + Epsilon;
            continue;
        }
        // The height of the whole lines of this text that fit below the element's top. 0 means not
        // even one line fits.
        first[i] = fittingHeightMm(*e.document, 0, available - elementTop);
        anyLine = anyLine || first[i] > 0;
    }
    // When something does not fit and this is not a fresh position, the band moves on and tries
    // again. At a fresh position the run stops if a fixed element is too tall, while a text whose
    // first line is taller than the page is cut below.
    if (!fits || !anyLine) {
        if (freshPosition()) {
            if (!fits)
                throw Failure{RunError::BandTooHigh,
                              QStringLiteral("A faixa \"%1\" é mais alta que a página.")
                                  .arg(band.band->name)};
        } else {
            breakColumn();
            split(band, std::move(print), inColumns, beforePlace);
            return;
        }
    }
    // The position is settled: the row's totals and page numbers are those of this page.
    if (beforePlace)
        beforePlace();
    // The texts are read again after beforePlace, so totals and page numbers match this row and
    // page.
    refresh(print);

    struct Pending {
        const ElementPrint* element;
        double offset;
        double total;
    };
    std::vector<Pending> pending;
    for (size_t i = 0; i < print.elements.size(); ++i) {
        const ElementPrint& e = print.elements[i];
        PageItem item = e.prepared->item;
        const QRectF& r = e.prepared->element->rect;
        item.text = e.text;
        if (!e.image.isNull())
            item.image = e.image;
        if (!e.prepared->splits) {
            const double height = e.prepared->grows ? e.height : r.height();
            item.rect = QRectF(left + r.left(), top + r.top(), r.width(), height);
            emitItem(std::move(item), *e.prepared);
            continue;
        }
        const double total = documentHeightMm(*e.document);
        double part = first[i];
        if (!anyLine) // a line higher than the page: cut it where the page ends
            part = std::clamp(available - r.top(), 0.0, total);
        if (part > 0) {
            item.rect = QRectF(left + r.left(), top + r.top(), r.width(), part);
            emitItem(std::move(item), *e.prepared);
        }
        // What remains of the text is kept with its offset, to go on in the following parts.
        if (part < total - Epsilon)
            pending.push_back({&e, part, total});
    }
    // The rest of this column or page counts as used by the band.
    m_y = m_limit;
    // Each round moves to the next column or page and gives every pending text its next part at
    // the body top. The band's other elements appear only in the first part, and textOffset tells
    // the renderer where in the text each part starts.
    while (!pending.empty()) {
        breakColumn();
        const double partTop = m_y;
        const double partLeft = bandLeft(inColumns);
        const double room = m_limit - partTop;
        // No room below the headers means no part could ever print.
        if (room <= Epsilon)
            throw Failure{
                RunError::BandTooHigh,
                QStringLiteral("A faixa \"%1\" não cabe na página.").arg(band.band->name)};
        double lowest = 0;
        for (auto it = pending.begin(); it != pending.end();) {
            const ElementPrint& e = *it->element;
            double part = fittingHeightMm(*e.document, it->offset, room);
            // When no whole line fits, the text is cut at the room's edge so the run still moves
            // forward.
            if (part <= 0)
                part = std::min(it->total - it->offset, room);
            PageItem item = e.prepared->item;
            const QRectF& r = e.prepared->element->rect;
            item.text = e.text;
            item.rect = QRectF(partLeft + r.left(), partTop, r.width(), part);
            item.textOffset = it->offset;
            emitItem(std::move(item), *e.prepared);
            lowest = std::max(lowest, part);
            it->offset += part;
            if (it->offset >= it->total - Epsilon)
                it = pending.erase(it);
            else
                ++it;
        }
        // Once every text has ended, the position moves down by the tallest last part. Otherwise
        // the page is marked full and the loop goes on.
        m_y = partTop;
        if (pending.empty()) {
            advance(lowest, inColumns);
            return;
        }
        m_y = m_limit;
    }
}

// ---------------------------------------------------------------------------------------------
// Rows and totals.

void Runner::updateTotals() {
    // Called only through the detail band's beforePlace, so sub-detail rows never add to totals.
    // An empty expression adds 1 per row, which makes it a row count.
    for (const PreparedElement* e : m_totalElements) {
        Accumulator& total = m_totals[static_cast<size_t>(e->accumulator)];
        if (e->expression.text().trimmed().isEmpty())
            total.add(1);
        else
            total.add(e->expression.evaluate(m_context));
    }
}

void Runner::resetTotals(ResetScope scope, int level) {
    for (const PreparedElement* e : m_totalElements) {
        if (e->element->reset != scope)
            continue;
        // A group change at a level resets totals at that level and deeper ones. A change at level
        // 1 resets totals of levels 1 and 2 but not level 0.
        if (scope == ResetScope::Group && e->resetLevel < level)
            continue;
        m_totals[static_cast<size_t>(e->accumulator)].reset();
    }
}

void Runner::printGroupFooters(int fromLevel) {
    // Footers print innermost first, up to and including fromLevel.
    for (int level = static_cast<int>(m_groupFooters.size()) - 1; level >= fromLevel; --level)
        if (const PreparedBand* footer = m_groupFooters[static_cast<size_t>(level)])
            printBody(*footer, true);
}

void Runner::printDetailRow(int row) {
    m_context.state.current = {m_detail->source, row};
    // A detail row has no master. line counts from 1 within the detail rows, and count grows with
    // every detail row of the run.
    m_context.state.master = {};
    m_context.state.line = row + 1;
    ++m_context.state.count;
    printBody(*m_detail, true, [this] { updateTotals(); });

    for (size_t i = 0; i < m_subDetails.size(); ++i) {
        const PreparedBand* sub = m_subDetails[i];
        if (sub->source == nullptr)
            continue;
        const QString masterField = sub->band->masterField.trimmed();
        QString key;
        if (!masterField.isEmpty())
            key = m_context.field(masterField).value_or(QVariant()).toString().trimmed();
        const QList<int> rows = m_subRows[i].value(masterField.isEmpty() ? QString() : key);
        const RowState master = m_context.state;
        int line = 0;
        for (int subRow : rows) {
            // Each sub-row sees the detail row as its master, and its line starts again at 1.
            m_context.state.master = master.current;
            m_context.state.current = {sub->source, subRow};
            m_context.state.line = ++line;
            printBody(*sub, true);
        }
        // The detail row's state is restored so the next sub-detail and later reads see the detail
        // row again.
        m_context.state.current = master.current;
        m_context.state.master = master.master;
        m_context.state.line = master.line;
    }
}

RunResult Runner::run() {
    RunResult result;
    try {
        prepare();
        // Checked after prepare(), so a bad expression is reported before margins that leave no
        // printable room.
        if (m_layout.printable().width() <= 0 || m_layout.printable().height() <= 0)
            throw Failure{RunError::ElementOffPage,
                          QStringLiteral("Posição de impressão excede o espaço disponível na "
                                         "página (margens maiores que o papel).")};
        m_document.name = m_layout.name;
        m_document.documentName = m_layout.page.documentName;
        m_document.pageSize = m_layout.pageSize();

        // No Detail band gives no rows, a Detail without a source prints once, and a Detail whose
        // named source is missing prints no rows.
        const int rows = m_detail == nullptr           ? 0
                         : !m_detail->hasSource        ? 1
                         : m_detail->source != nullptr ? m_detail->source->rowCount()
                                                       : 0;
        if (m_detail != nullptr && m_detail->source != nullptr)
            m_context.state.current = {m_detail->source, 0};
        startPage();

        std::vector<QVariant> groupValues(m_groupHeaders.size());
        int lastPercent = -1;
        for (int row = 0; row < rows; ++row) {
            // The cancel check runs once per row, and a cancelled run returns no document.
            if (m_feedback.cancelled && m_feedback.cancelled())
                return {{}, RunError::Cancelled, QStringLiteral("Impressão cancelada.")};
            // qint64 keeps row × 100 from overflowing. Row 50 of 200 reports 25.
            const int percent = static_cast<int>(qint64(row) * 100 / rows);
            if (m_feedback.progress && percent != lastPercent)
                m_feedback.progress(lastPercent = percent);

            // The outermost group whose value changes with this row.
            m_context.state.current = {m_detail->source, row};
            m_context.state.master = {};
            int changed = -1;
            std::vector<QVariant> values(m_groupHeaders.size());
            for (size_t level = 0; level < m_groupHeaders.size(); ++level) {
                values[level] = m_groupHeaders[level]->groupExpression.evaluate(m_context);
                // On the first row every level counts as changed from level 0. Later, the
                // outermost level whose value differs decides, and every deeper level opens again
                // with it.
                if (changed < 0 && (row == 0 || values[level] != groupValues[level]))
                    changed = static_cast<int>(level);
            }
            if (changed >= 0) {
                if (row > 0) {
                    // Footers are printed with the previous row current, so they show the values
                    // of the group that ended.
                    m_context.state.current = {m_detail->source, row - 1};
                    printGroupFooters(changed);
                    m_context.state.current = {m_detail->source, row};
                }
                // Levels from `changed` down are closed before any page break, so a new page here
                // does not repeat headers of groups that ended.
                m_openGroups = static_cast<size_t>(changed);
                resetTotals(ResetScope::Group, changed);
                bool newPageFirst = false;
                for (size_t level = static_cast<size_t>(changed); level < m_groupHeaders.size();
                     ++level)
                    newPageFirst = newPageFirst || m_groupHeaders[level]->band->newPageBeforeGroup;
                // No break on the first row or at the top of a page, where it would leave a blank
                // page.
                if (newPageFirst && row > 0 && !freshPosition())
                    newPage();
                // A group header never stays alone at the foot of a page: it moves on with
                // its first line.
                double needed = measure(*m_detail, true);
                for (size_t level = static_cast<size_t>(changed); level < m_groupHeaders.size();
                     ++level)
                    needed += measure(*m_groupHeaders[level]);
                if (m_y + needed > m_limit + Epsilon && !freshPosition())
                    breakColumn();
                for (size_t level = static_cast<size_t>(changed); level < m_groupHeaders.size();
                     ++level) {
                    printBody(*m_groupHeaders[level], true);
                    // Each header counts as open as soon as it prints, so a page break before the
                    // next header repeats it.
                    m_openGroups = level + 1;
                }
            }
            groupValues = std::move(values);
            printDetailRow(row);
        }
        if (rows > 0 && m_detail->source != nullptr)
            m_context.state.current = {m_detail->source, rows - 1};
        if (rows > 0)
            printGroupFooters(0);
        m_openGroups = 0;
        printFullWidth(m_summary);
        finishPage();
        if (m_feedback.progress)
            m_feedback.progress(100);

        // Page counts are known now.
        m_context.pageCount = static_cast<int>(m_document.pages.size());
        for (const Deferred& d : m_deferred) {
            m_context.state = d.state;
            m_document.pages[d.page].items[d.item].text = textOf(*d.element);
        }
    } catch (const Failure& failure) {
        result.error = failure.error;
        result.message = failure.message;
        return result;
    }
    result.document = std::move(m_document);
    return result;
}

} // namespace

RunResult ReportEngine::run(const Feedback& feedback) const {
    // A fresh Runner per call leaves the engine unchanged, so run() can be called again with the
    // same settings.
    Runner runner(m_layout, m_sources, m_pictures, m_now, feedback);
    return runner.run();
}

} // namespace report
