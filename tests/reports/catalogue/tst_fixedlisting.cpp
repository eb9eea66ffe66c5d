/*
 * Tests fixedListingLayout, which turns a FixedListing description into a report Layout, and runs
 * the result through ReportEngine over rows held in memory. blockListing builds one listing with a
 * subtitle, three columns, two further lines per record and a group on GRUPO. blockRows fills a
 * MemorySource with the matching fields, split into two groups, and find and band look up elements
 * and bands in a layout. The tests check that element names are unique and that geometry lines up.
 * They also check that the subtitle takes a line only when set, that records never split across
 * pages, and that a group's header repeats on each page it reaches.
 */
#include "reports/catalogue/fixedlisting.h"
#include "reports/engine/reportengine.h"

#include "support/testmain.h"

#include <QSet>

using namespace catalogue;
using namespace report;

namespace {

// A listing with every part: a subtitle, a group whose captions stay in the page's header,
// and records of three lines.
FixedListing blockListing() {
    FixedListing l;
    l.reportName = QStringLiteral("RelTeste");
    l.title = QStringLiteral("LISTAGEM DE TESTE");
    l.subtitle = QStringLiteral("Mês..: 3");
    l.columns = {
        column(QStringLiteral("Código"), QStringLiteral("COD"), 6),
        column(QStringLiteral("Nome"), QStringLiteral("NOME"), 30),
        column(QStringLiteral("Valor"), QStringLiteral("VALOR"), 10, QStringLiteral("money"))};
    // The money column is aligned right after construction; the tests check that its caption takes
    // the same alignment.
    l.columns[2].align = HAlign::Right;
    l.moreLines = {
        {fixedText(QStringLiteral("Endereço...:"), 12), column({}, QStringLiteral("ENDERECO"), 40)},
        {fixedText(QStringLiteral("Telefone...:"), 12),
         column({}, QStringLiteral("TELEFONE"), 20)}};
    // The fields are the grouping field, its caption, the fields shown in the group header, and
    // whether the captions move into that header; false keeps them in the page header.
    l.group = ListingGroup{QStringLiteral("GRUPO"),
                           QStringLiteral("Convênio.:"),
                           {QStringLiteral("GRUPO"), QStringLiteral("NOMEGRUPO")},
                           false};
    return l;
}

// The first count/2 rows belong to 000001 AMIL and the rest to 000002 UNIMED. For 90 rows, rows 1
// to 45 are AMIL and 46 to 90 are UNIMED. Codes are zero-padded to six digits, so row 7 gets
// "000007", and VALOR is 1050 plus the row number.
std::shared_ptr<MemorySource> blockRows(int count) {
    auto s = std::make_shared<MemorySource>(
        QString::fromLatin1(RowsSource),
        QStringList{"GRUPO", "NOMEGRUPO", "COD", "NOME", "VALOR", "ENDERECO", "TELEFONE"});
    for (int i = 1; i <= count; ++i)
        s->appendRow({i <= count / 2 ? "000001" : "000002", i <= count / 2 ? "AMIL" : "UNIMED",
                      QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                      QStringLiteral("PACIENTE %1").arg(i), 1050 + i,
                      QStringLiteral("RUA %1").arg(i), QStringLiteral("(11) 5555-%1").arg(i)});
    return s;
}

// Returns nullptr when no element has the name, which subtitleLine relies on.
const Element* find(const Layout& layout, const QString& name) {
    return layout.element(name);
}

// Returns the first band of the kind, or nullptr when the layout has none.
const Band* band(const Layout& layout, BandKind kind) {
    for (const Band& b : layout.bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

} // namespace

class TestFixedListing : public QObject {
    Q_OBJECT

private slots:
    // Callers and tests address elements by name (in any case): no name may repeat, also
    // when a row's field is called like a part of the header.
    void namesAreUnique() {
        // Names are compared in upper case, so "DBCod" and "DBCOD" count as the same name.
        const Layout layout = fixedListingLayout(blockListing());
        QSet<QString> names;
        for (const Band& b : layout.bands)
            for (const Element& e : b.elements) {
                QVERIFY2(!names.contains(e.name.toUpper()), qPrintable(e.name));
                names.insert(e.name.toUpper());
            }
        for (const char* name :
             {"Titulo", "Subtitulo", "Pagina", "Data", "Hora", "EmpNome", "LBCOD", "DBCOD",
              "DBENDERECO", "Col1_0", "Col2_0", "QtdRegistros", "Suporte", "LBGrupo"})
            QVERIFY2(names.contains(QString::fromLatin1(name).toUpper()), name);
    }

    // Captions stand over their values; rules, the right column and the centred texts share
    // one right edge.
    void alignment() {
        const Layout layout = fixedListingLayout(blockListing());
        for (const QString& f :
             {QStringLiteral("COD"), QStringLiteral("NOME"), QStringLiteral("VALOR")}) {
            // Each caption (LB) and its value (DB) share left edge, width and alignment, so a
            // caption stands exactly over its column.
            QCOMPARE(find(layout, "LB" + f)->rect.left(), find(layout, "DB" + f)->rect.left());
            QCOMPARE(find(layout, "LB" + f)->rect.width(), find(layout, "DB" + f)->rect.width());
            QCOMPARE(find(layout, "LB" + f)->align, find(layout, "DB" + f)->align);
        }
        // The top rule's text is as many characters as the listing is wide, so its right edge, the
        // character count times charWidth, sets the edge every other part must reach.
        const double edge = find(layout, "RuleTopo")->rect.right();
        QCOMPARE(find(layout, "RuleTopo")->text.size() * charWidth(), edge);
        QVERIFY(edge <= layout.printable().width());
        for (const char* name : {"Data", "Hora", "Pagina", "Titulo", "Subtitulo", "Suporte",
                                 "RuleColunas", "RuleRodape", "RuleGrupo"})
            QVERIFY2(qFuzzyCompare(find(layout, QString::fromLatin1(name))->rect.right(), edge),
                     name);
        QCOMPARE(find(layout, "Pagina")->align, HAlign::Right);
        // Further lines of a record sit under the first, one line apart.
        QCOMPARE(find(layout, "DBCOD")->rect.top(), RecordGap);
        QCOMPARE(find(layout, "DBENDERECO")->rect.top(), RecordGap + LineHeight);
        QCOMPARE(find(layout, "DBTELEFONE")->rect.top(), RecordGap + 2 * LineHeight);
        QCOMPARE(band(layout, BandKind::Detail)->height, RecordGap + 3 * LineHeight);
        // No element may reach below its band; the 1e-9 allows for rounding in the sums of
        // heights.
        for (const Band& b : layout.bands)
            for (const Element& e : b.elements)
                QVERIFY2(e.rect.bottom() <= b.height + 1e-9, qPrintable(e.name));
    }

    // The subtitle takes a line of the header only when there is one.
    void subtitleLine() {
        FixedListing with = blockListing();
        FixedListing without = with;
        // Only the subtitle differs between the two layouts, so any change in header height comes
        // from it.
        without.subtitle.clear();
        const Layout a = fixedListingLayout(with);
        const Layout b = fixedListingLayout(without);
        QVERIFY(find(b, "Subtitulo") == nullptr);
        QCOMPARE(band(a, BandKind::ColumnHeader)->height,
                 band(b, BandKind::ColumnHeader)->height + LineHeight);
        QCOMPARE(find(a, "Subtitulo")->rect.top(), find(a, "Titulo")->rect.top() + LineHeight);

        ReportEngine engine(a);
        engine.addSource(blockRows(2));
        // setText replaces the subtitle at run time and succeeds because the element exists in
        // this layout.
        QVERIFY(engine.setText(QStringLiteral("Subtitulo"), QStringLiteral("Mês..: 12")));
        const RunResult result = engine.run();
        QVERIFY(result.ok());
        QStringList subtitles;
        for (const PageItem& item : result.document.pages.first().items)
            if (item.name == QLatin1String("Subtitulo"))
                subtitles.append(item.text);
        QCOMPARE(subtitles, QStringList{QStringLiteral("Mês..: 12")});
    }

    // A record's lines are never split over two pages; every page has its header and the
    // page captions, the group header prints no captions of its own.
    void recordsStayWhole() {
        ReportEngine engine(fixedListingLayout(blockListing()));
        // Ninety records of three lines each cannot fit on one page, so page breaks are exercised.
        engine.addSource(blockRows(90));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QVERIFY(result.document.pages.size() >= 2);
        int records = 0;
        for (int p = 0; p < result.document.pages.size(); ++p) {
            QMap<QString, int> count;
            for (const PageItem& item : result.document.pages[p].items)
                ++count[item.name];
            // On each page, the three lines of a record appear the same number of times, so no
            // record is cut at a break.
            QCOMPARE(count.value("DBCOD"), count.value("DBENDERECO"));
            QCOMPARE(count.value("DBCOD"), count.value("DBTELEFONE"));
            QCOMPARE(count.value("Col2_0"), count.value("DBCOD"));
            // With captionsInGroup false, the captions print once per page, in the page header,
            // and never in a group header.
            QCOMPARE(count.value("LBCOD"), 1);
            QCOMPARE(count.value("Subtitulo"), 1);
            records += count.value("DBCOD");
        }
        QCOMPARE(records, 90);
        // The Suporte text is the very last item of the document.
        QCOMPARE(result.document.pages.last().items.last().name, QStringLiteral("Suporte"));
    }

    // A group that goes on to the next page starts it with its header again, with the
    // captions when the group carries them.
    void groupHeaderOnEveryPage() {
        FixedListing listing = blockListing();
        // With the extra lines removed, each record takes one line. 160 rows then make 80 per
        // group, enough for a group to run past a page break.
        listing.moreLines.clear();
        listing.group->captionsInGroup = true;
        ReportEngine engine(fixedListingLayout(listing));
        engine.addSource(blockRows(160));
        const RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QVERIFY(result.document.pages.size() >= 3);
        QStringList firstGroupOfPage;
        for (const Page& page : result.document.pages) {
            QString group;
            QString firstLine;
            for (const PageItem& item : page.items) {
                // Only a group name printed before the page's first record counts, which shows the
                // group header opens the page.
                if (item.name == QLatin1String("DBGrupoNOMEGRUPO") && firstLine.isEmpty() &&
                    group.isEmpty())
                    group = item.text;
                if (item.name == QLatin1String("DBCOD") && firstLine.isEmpty())
                    firstLine = item.text;
            }
            QVERIFY2(!group.isEmpty(), qPrintable(firstLine));
            firstGroupOfPage.append(group);
            // The captions stand under the group's header, not in the page's header.
            QVERIFY(std::any_of(page.items.begin(), page.items.end(), [](const PageItem& i) {
                return i.name == QLatin1String("LBCOD");
            }));
        }
        // The first page starts in AMIL and the last in UNIMED, so both groups are covered.
        QCOMPARE(firstGroupOfPage.first(), QStringLiteral("AMIL"));
        QCOMPARE(firstGroupOfPage.last(), QStringLiteral("UNIMED"));
    }
};

TAVORINE_TEST_MAIN(TestFixedListing)
#include "tst_fixedlisting.moc"
