/*
 * Writes one six-column table in each export format with writeTable and parses it back with a
 * small format-specific reader, comparing titles and cells with the texts each format should show.
 * awkwardTable and awkwardRows give awkward content, and sourceOf turns the rows into the
 * pull-style ExportRowSource that writeTable calls until it returns false. CSV and TXT go through
 * parseDelimited, HTML through parseHtml, XML through parseXml, SYLK through parseSylk, and XLSX
 * through libzip and parseSheet. The failure tests place an old file, force a failed or thrown
 * write, and check that the old content and folder listing are unchanged.
 */
#include "support/testmain.h"

#include "core/money.h"
#include "reports/export/tablewriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

// Every format reads back what was written: awkward texts, codes with leading zeros, Brazilian
// numbers and dates, empty cells; and a failed write leaves the old file as it was.

namespace {

// The third value is 2 for every column but Peso, whose texts carry three decimals (72,500) and
// whose xlsx style is #,##0.000.
ExportTableInfo awkwardTable() {
    ExportTableInfo table;
    table.title = QStringLiteral("Pacientes");
    table.columns = {{QStringLiteral("Nome; \"apelido\""), CellType::Text, 2},
                     {QStringLiteral("Código"), CellType::Code, 2},
                     {QStringLiteral("Saldo"), CellType::Money, 2},
                     {QStringLiteral("Nascimento"), CellType::Date, 2},
                     {QStringLiteral("Ativo"), CellType::Boolean, 2},
                     {QStringLiteral("Peso"), CellType::Number, 3}};
    return table;
}

// Row one has a leap day and a leading-zero code; row two a line break, a formula-like code, -1
// cent and -0.001; row three HTML-like text with non-ASCII characters and every other cell empty.
QList<QVariantList> awkwardRows() {
    return {
        {QStringLiteral("Ação; \"x\""), QStringLiteral("000123"),
         QVariant::fromValue(Money::fromCents(123456)), QDate(2024, 2, 29), true, 72.5},
        {QStringLiteral("linha 1\nlinha 2"), QStringLiteral("=1+1"),
         QVariant::fromValue(Money::fromCents(-1)), QDate(2000, 1, 1), false, -0.001},
        {QStringLiteral("<b>&amp;</b> & ü €"), QString(), QVariant(), QVariant(), QVariant(),
         QVariant()},
    };
}

// What the text formats show for each row.
QList<QStringList> expectedTexts() {
    // Brazilian formatting: 123456 cents show as 1.234,56 and -1 cent as -0,01; booleans show as
    // true/false and empty values as empty strings.
    return {{QStringLiteral("Ação; \"x\""), QStringLiteral("000123"), QStringLiteral("1.234,56"),
             QStringLiteral("29/02/2024"), QStringLiteral("true"), QStringLiteral("72,500")},
            {QStringLiteral("linha 1\nlinha 2"), QStringLiteral("=1+1"), QStringLiteral("-0,01"),
             QStringLiteral("01/01/2000"), QStringLiteral("false"), QStringLiteral("-0,001")},
            {QStringLiteral("<b>&amp;</b> & ü €"), {}, {}, {}, {}, {}}};
}

// The lambda is not mutable, so the position lives behind a shared pointer; copies of the source,
// like the one wrapped in failedWriteKeepsOldFile, advance the same position. Past the last row it
// returns false and leaves row untouched.
ExportRowSource sourceOf(const QList<QVariantList>& rows) {
    auto index = std::make_shared<qsizetype>(0);
    return [rows, index](QVariantList& row) {
        if (*index >= rows.size())
            return false;
        row = rows[(*index)++];
        return true;
    };
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// RFC 4180 with the given delimiter; rows end in CRLF.
QList<QStringList> parseDelimited(const QString& text, QChar delimiter) {
    // A small state machine: a quote outside quotes starts quoting, "" inside quotes gives one
    // quote, the delimiter ends a field and CRLF outside quotes ends a row. A lone LF stays in the
    // field, and text after the last CRLF is dropped, so the row count also proves the final row
    // was terminated.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == delimiter) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                   text[i + 1] == QLatin1Char('\n')) {
            row << field;
            field.clear();
            rows << row;
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// SYLK: C;Y<row>;X<col>;K<value>, text between quotes with ";;" and ESC " :" for a line break.
QList<QStringList> parseSylk(const QByteArray& bytes, int columns) {
    // Decodes as Windows-1252 when that codec is available, else as Latin-1, which differs only in
    // bytes 0x80 to 0x9F, such as the euro sign.
    QStringDecoder decoder("windows-1252");
    const QString text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    QList<QStringList> rows;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("C;")))
            continue;
        // Only C records with Y before X and K right after are read; Y and X are 1-based.
        static const QRegularExpression re(QStringLiteral("^C;Y(\\d+);X(\\d+);K(.*)$"));
        const auto m = re.match(line);
        if (!m.hasMatch())
            continue;
        const int y = m.captured(1).toInt();
        const int x = m.captured(2).toInt();
        // Pads with rows of columns empty strings so a record can land on any row; cells with no
        // record stay empty.
        while (rows.size() < y)
            rows << QStringList(columns, QString());
        QString value = m.captured(3);
        // Quoted values are unescaped, ";;" to ";" first and then the line-break sequence;
        // unquoted ones are numeric constants, marked with '#' so tests can tell 1234.56 the
        // number from a text.
        if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2)
                        .replace(QStringLiteral(";;"), QStringLiteral(";"))
                        .replace(QStringLiteral("\x1B :"), QStringLiteral("\n"));
        else
            value = QLatin1Char('#') + value; // a number
        rows[y - 1][x - 1] = value;
    }
    return rows;
}

// Takes th and td alike, so the title row reads like the others; non-greedy, dot-matches-all
// patterns keep multi-line cells inside their own tag.
QList<QStringList> parseHtml(const QString& text) {
    QList<QStringList> rows;
    static const QRegularExpression rowRe(QStringLiteral("<tr>(.*?)</tr>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe(QStringLiteral("<t[dh][^>]*>(.*?)</t[dh]>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    for (auto r = rowRe.globalMatch(text); r.hasNext();) {
        const QString inner = r.next().captured(1);
        QStringList row;
        for (auto c = cellRe.globalMatch(inner); c.hasNext();) {
            QString cell = c.next().captured(1);
            // &amp; is decoded last so an escaped ampersand is not decoded twice: "&amp;amp;"
            // becomes "&amp;", matching the expected "<b>&amp;</b>".
            cell.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            row << cell;
        }
        rows << row;
    }
    return rows;
}

// coluna texts collect into the title row until colunas closes, campo texts into a data row until
// registro closes; readElementText consumes each cell's end tag. A parse error comes back as a
// one-cell row so the comparison fails showing the error.
QList<QStringList> parseXml(const QByteArray& bytes) {
    QList<QStringList> rows;
    QXmlStreamReader xml(bytes);
    QStringList current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("coluna"))
            current << xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QLatin1String("campo"))
            current << xml.readElementText();
        else if (xml.isEndElement() && (xml.name() == QLatin1String("colunas") ||
                                        xml.name() == QLatin1String("registro"))) {
            rows << current;
            current.clear();
        }
    }
    if (xml.hasError())
        return {{QStringLiteral("XML error: ") + xml.errorString()}};
    return rows;
}

// Returns an empty array when the archive cannot be opened or the entry is missing; otherwise
// reads the entry's size as given by zip_stat.
QByteArray unzipEntry(const QString& archive, const char* entry) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return {};
    QByteArray data;
    zip_stat_t st;
    if (zip_stat(zip, entry, 0, &st) == 0) {
        if (zip_file_t* file = zip_fopen(zip, entry, 0)) {
            data.resize(qsizetype(st.size));
            zip_fread(file, data.data(), st.size);
            zip_fclose(file);
        }
    }
    zip_close(zip);
    return data;
}

// One cell of a sheet; style is the s attribute, 0 when absent.
struct XlsxCell {
    QString type; // "" number, "inlineStr", "s", "b"
    QString value;
    int style = 0;
};

// The cells of the first sheet by row and column index.
QList<QList<XlsxCell>> parseSheet(const QByteArray& xmlBytes, int columns) {
    // Each row element appends columns empty cells; the column comes from the first letter of the
    // cell reference, A being 0, so only A to Z can be addressed, enough for six columns.
    QList<QList<XlsxCell>> rows;
    QXmlStreamReader xml(xmlBytes);
    XlsxCell cell;
    int col = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            rows << QList<XlsxCell>(columns);
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            cell = {};
            cell.type = xml.attributes().value(QLatin1String("t")).toString();
            cell.style = xml.attributes().value(QLatin1String("s")).toInt();
            const QString ref = xml.attributes().value(QLatin1String("r")).toString();
            col = ref[0].unicode() - 'A';
        } else if (xml.isStartElement() &&
                   (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t"))) {
            // Appends both v and t contents, so a number's value and an inline string's text both
            // end up in value.
            cell.value += xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
            rows.last()[col] = cell;
        }
    }
    return rows;
}

} // namespace

class TstTableWriter : public QObject {
    Q_OBJECT

private slots:
    void textFormatsReadBack_data();
    void textFormatsReadBack();
    void sylkReadsBack();
    void xlsxReadsBack();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void abandonedSourceStillEndsTheFile();
};

void TstTableWriter::textFormatsReadBack_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("csv") << int(ExportFormat::Csv);
    QTest::newRow("txt") << int(ExportFormat::Txt);
    QTest::newRow("html") << int(ExportFormat::Html);
    QTest::newRow("xml") << int(ExportFormat::Xml);
}

// result.rows counts data rows only; the title row is not included.
void TstTableWriter::textFormatsReadBack() {
    QFETCH(int, format);
    const auto kind = static_cast<ExportFormat>(format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tabela.") + exportExtension(kind));
    const ExportTableInfo table = awkwardTable();
    const ExportResult result = writeTable(kind, path, table, sourceOf(awkwardRows()));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rows, 3);
    const QByteArray bytes = readAll(path);

    QList<QStringList> rows;
    if (kind == ExportFormat::Csv || kind == ExportFormat::Txt) {
        // CSV and TXT start with the UTF-8 byte order mark, skipped by mid(3) before parsing.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // Every row ends in CRLF and no bare LF appears outside quotes (the parser checks rows).
        QVERIFY(bytes.endsWith("\r\n"));
        rows = parseDelimited(QString::fromUtf8(bytes.mid(3)),
                              kind == ExportFormat::Csv ? QLatin1Char(';') : QLatin1Char('\t'));
    } else if (kind == ExportFormat::Html) {
        QVERIFY(bytes.contains("<meta charset=\"utf-8\">"));
        QVERIFY(!bytes.contains("<b>&amp;")); // escaped, never markup
        rows = parseHtml(QString::fromUtf8(bytes));
    } else {
        rows = parseXml(bytes);
    }
    // Title row plus three data rows; a missing final CRLF would make parseDelimited drop the last
    // row and fail this count.
    QCOMPARE(rows.size(), 4);
    QStringList titles;
    for (const ExportColumn& column : table.columns)
        titles << column.title;
    QCOMPARE(rows[0], titles);
    const QList<QStringList> expected = expectedTexts();
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(rows[i + 1], expected[i]);
}

void TstTableWriter::sylkReadsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tabela.slk"));
    const ExportResult result =
        writeTable(ExportFormat::Sylk, path, awkwardTable(), sourceOf(awkwardRows()));
    QVERIFY2(result.ok, qPrintable(result.error));
    const QByteArray bytes = readAll(path);
    // The file opens with an ID record and closes with an E record after the last CRLF.
    QVERIFY(bytes.startsWith("ID;P"));
    QVERIFY(bytes.endsWith("\r\nE\r\n"));
    // Windows-1252: "ç" is one byte, "€" is 0x80.
    QVERIFY(bytes.contains("A\xE7\xE3o;; \"x\""));
    QVERIFY(bytes.contains('\x80'));
    // A text that looks like a formula is a text constant, never an expression.
    QVERIFY(bytes.contains("K\"=1+1\""));
    // No ";E" anywhere means no cell was written as an expression.
    QVERIFY(!bytes.contains(";E"));
    const QList<QStringList> rows = parseSylk(bytes, 6);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0][0], QStringLiteral("Nome; \"apelido\""));
    // Numbers use a point and no trailing zeros (1234.56, 72.5), while dates and booleans are
    // texts.
    QCOMPARE(rows[1], (QStringList{QStringLiteral("Ação; \"x\""), QStringLiteral("000123"),
                                   QStringLiteral("#1234.56"), QStringLiteral("29/02/2024"),
                                   QStringLiteral("true"), QStringLiteral("#72.5")}));
    QCOMPARE(rows[2], (QStringList{QStringLiteral("linha 1\nlinha 2"), QStringLiteral("=1+1"),
                                   QStringLiteral("#-0.01"), QStringLiteral("01/01/2000"),
                                   QStringLiteral("false"), QStringLiteral("#-0.001")}));
    QCOMPARE(rows[3], (QStringList{QStringLiteral("<b>&amp;</b> & ü €"), {}, {}, {}, {}, {}}));
}

void TstTableWriter::xlsxReadsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tabela.xlsx"));
    const ExportResult result =
        writeTable(ExportFormat::Xlsx, path, awkwardTable(), sourceOf(awkwardRows()));
    QVERIFY2(result.ok, qPrintable(result.error));
    // Only the workbook is left in the folder, with no temporary beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tabela.xlsx")});
    const QByteArray sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    QVERIFY(!sheet.isEmpty());
    // The title row stays in view; columns are wide enough for their titles.
    QVERIFY(sheet.contains("<pane ySplit=\"1\""));
    // The first column's width starts with 25.
    QVERIFY(sheet.contains("<col min=\"1\" max=\"1\" width=\"25"));
    const QByteArray styles = unzipEntry(path, "xl/styles.xml");
    QVERIFY(styles.contains("formatCode=\"dd/mm/yyyy\""));
    QVERIFY(styles.contains("formatCode=\"#,##0.000\""));
    QVERIFY(styles.contains("R$"));
    const auto rows = parseSheet(sheet, 6);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0][0].value, QStringLiteral("Nome; \"apelido\""));
    // Texts are strings; the code keeps its zeros.
    QCOMPARE(rows[1][0].value, QStringLiteral("Ação; \"x\""));
    QCOMPARE(rows[1][1].value, QStringLiteral("000123"));
    // A non-empty type marks a string cell, so 000123 and =1+1 are not read as a number or a
    // formula.
    QVERIFY(!rows[1][1].type.isEmpty());
    QCOMPARE(rows[2][0].value, QStringLiteral("linha 1\nlinha 2"));
    QCOMPARE(rows[2][1].value, QStringLiteral("=1+1"));
    QVERIFY(!rows[2][1].type.isEmpty());
    QCOMPARE(rows[3][0].value, QStringLiteral("<b>&amp;</b> & ü €"));
    // Numbers are numbers.
    QVERIFY(rows[1][2].type.isEmpty());
    QCOMPARE(rows[1][2].value.toDouble(), 1234.56);
    QCOMPARE(rows[2][2].value.toDouble(), -0.01);
    QCOMPARE(rows[1][5].value.toDouble(), 72.5);
    // Dates are serial days with a date style: 29/02/2024 is day 45351 counted from 1899-12-30.
    QVERIFY(rows[1][3].type.isEmpty());
    QCOMPARE(QDate(1899, 12, 30).addDays(rows[1][3].value.toLongLong()), QDate(2024, 2, 29));
    // 01/01/2000 is serial day 36526 from the same origin.
    QCOMPARE(QDate(1899, 12, 30).addDays(rows[2][3].value.toLongLong()), QDate(2000, 1, 1));
    QVERIFY(rows[1][3].style != 0);
    QCOMPARE(rows[1][4].type, QStringLiteral("b"));
    QCOMPARE(rows[1][4].value, QStringLiteral("1"));
    QCOMPARE(rows[2][4].value, QStringLiteral("0"));
    // Empty cells are not written.
    for (int c = 1; c < 6; ++c)
        QVERIFY(rows[3][c].value.isEmpty());
}

void TstTableWriter::failedWriteKeepsOldFile_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("failure");
    // Three failures times six formats give eighteen rows, each named by extension and failure.
    for (const QString& failure :
         {QStringLiteral("read-only folder"), QStringLiteral("folder in the way"),
          QStringLiteral("source throws")})
        for (ExportFormat f : {ExportFormat::Html, ExportFormat::Sylk, ExportFormat::Txt,
                               ExportFormat::Xml, ExportFormat::Csv, ExportFormat::Xlsx})
            QTest::newRow(qPrintable(exportExtension(f) + QLatin1Char(' ') + failure))
                << int(f) << failure;
}

void TstTableWriter::failedWriteKeepsOldFile() {
    QFETCH(int, format);
    QFETCH(QString, failure);
    const auto kind = static_cast<ExportFormat>(format);
    // Folder permissions do not stop root, so that case is skipped when running as root.
    if (failure == QLatin1String("read-only folder") && geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tabela.") + exportExtension(kind));
    ExportRowSource rows = sourceOf(awkwardRows());
    if (failure == QLatin1String("folder in the way")) {
        // The target cannot be replaced: a folder holding a file sits under its name.
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(path).fileName()));
        QFile inside(path + QStringLiteral("/old"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.write("old contents");
    } else {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    if (failure == QLatin1String("read-only folder"))
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    if (failure == QLatin1String("source throws")) {
        // The first pull passes through and the second throws, so writing has begun when the
        // exception leaves writeTable.
        rows = [inner = rows, count = 0](QVariantList& row) mutable {
            if (++count == 2)
                throw std::runtime_error("cancelled");
            return inner(row);
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, writeTable(kind, path, awkwardTable(), rows));
    } else {
        const ExportResult result = writeTable(kind, path, awkwardTable(), rows);
        // Permissions are restored before any check, since a failing QVERIFY returns at once and
        // the temporary folder could not be removed otherwise.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!result.ok);
        // The expected error is "Cannot create file " followed by the full path.
        QCOMPARE(result.error, QStringLiteral("Cannot create file ") + path);
    }
    if (failure == QLatin1String("folder in the way"))
        QCOMPARE(readAll(path + QStringLiteral("/old")), QByteArray("old contents"));
    else
        QCOMPARE(readAll(path), QByteArray("old contents"));
    // No temporary left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(path).fileName()});
}

void TstTableWriter::abandonedSourceStillEndsTheFile() {
    // A table with no rows still has its title row and a well-formed end.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tabela.xml"));
    // sourceOf({}) returns false on the first pull.
    const ExportResult result = writeTable(ExportFormat::Xml, path, awkwardTable(), sourceOf({}));
    QVERIFY(result.ok);
    QCOMPARE(result.rows, 0);
    // An unclosed document would come back as a one-cell error row, so one row of six titles shows
    // both a complete end and the title row.
    const auto rows = parseXml(readAll(path));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].size(), 6);
}

TAVORINE_TEST_MAIN(TstTableWriter)
#include "tst_tablewriter.moc"
