/*
 * Writes a table, pulled one row at a time from an ExportRowSource, into one of six file formats
 * chosen by writeTable. Each writer puts out the title row when asked, then every cell, either as
 * text through exportCellText or, in the spreadsheet formats, as a typed number, date or Boolean,
 * and counts the rows in the ExportResult. HTML, CSV, TXT and SYLK go through TextTarget, which
 * buffers bytes into a QSaveFile and commits only if every write succeeded. XML writes its own
 * QSaveFile, and XLSX writes a temporary beside the target and renames it. Every failure is
 * reported as the same "Cannot create file" text naming the path.
 */
#include "reports/export/tablewriter.h"

#include "core/brformat.h"
#include "core/money.h"
#include "core/privatefiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

// Every writer reports every failure through this one text (open, short write, library error or
// rename), so a caller cannot tell them apart.
QString cannotCreate(const QString& path) {
    // The form the error rules turn into "O arquivo '…' não pode ser gerado…".
    return QStringLiteral("Cannot create file ") + QDir::toNativeSeparators(path);
}

std::optional<Money> moneyOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    bool ok = false;
    const double reais = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return Money::fromReais(reais);
}

// A QDateTime keeps only its date, a string is parsed the way BrFormat reads dates, and other
// types go through QVariant::toDate. An unreadable value gives an invalid QDate, which every
// caller checks before using it.
QDate dateOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QString)
        return BrFormat::parseDate(value.toString());
    return value.toDate();
}

// Only an invalid value, a null value or a zero-length string counts as empty; a string of spaces
// is kept as a value.
bool isEmptyValue(const QVariant& value) {
    return !value.isValid() || value.isNull() ||
           (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// The number a numeric cell holds, when it holds one.
std::optional<double> numberOf(const QVariant& value, const ExportColumn& column) {
    if (isEmptyValue(value))
        return std::nullopt;
    // Money is read as cents and divided by 100, so 12345 cents gives 123.45.
    if (column.type == CellType::Money) {
        const auto money = moneyOf(value);
        if (!money)
            return std::nullopt;
        return static_cast<double>(money->cents()) / 100.0;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    // isfinite keeps NaN and the infinities out of numeric cells; the callers then write them as
    // text.
    if (ok && std::isfinite(number))
        return number;
    return std::nullopt;
}

// CSV and TXT: a field holding the delimiter, a quote or a line break is quoted, quotes doubled.
QString delimitedField(const QString& text, QChar delimiter) {
    // With ';' as the delimiter, a"b becomes "a""b" and x;y becomes "x;y"; text holding none of
    // the four characters is returned unchanged.
    if (!text.contains(delimiter) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Exported tables hold patients' data: readable by their owner only. Set on the temporary, so
// the finished file never had other permissions.
void makePrivate(QFileDevice& file) {
    // Only the owner may read and write. TextTarget calls this right after open, before any data
    // is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The common frame of the text formats: a QSaveFile, committed only when everything was written.
class TextTarget {
public:
    // m_file is a QSaveFile on the final path. Writes go to a temporary that replaces the path
    // only on commit, so a TextTarget destroyed without finish (for example after an exception
    // from the row source) leaves the old file untouched.
    explicit TextTarget(const QString& path)
        : m_path(path)
        , m_file(path) {}
    // False, with the error in `result`, when the file cannot be started.
    bool open(ExportResult& result) {
        // On an open failure, makePrivate is never reached and result.ok stays false.
        if (!m_file.open(QIODevice::WriteOnly)) {
            result.error = cannotCreate(m_path);
            return false;
        }
        makePrivate(m_file);
        return true;
    }
    // Commits the file into `result`: ok, or the error naming it.
    void finish(ExportResult& result) {
        result.ok = commit();
        if (!result.ok)
            result.error = cannotCreate(m_path);
    }
    void write(const QByteArray& bytes) {
        m_buffer += bytes;
        // Bytes collect in memory and go to the file once 65536 bytes (1 << 16) have gathered, so
        // a large export makes few writes. Whatever is left goes out in commit.
        if (m_buffer.size() >= 1 << 16)
            flush();
    }

private:
    // One short write anywhere sets m_ok to false for good. The file is then cancelled, so a
    // truncated file is never committed even if later writes succeed. The commit after
    // cancelWriting discards the temporary and returns false.
    bool commit() {
        flush();
        if (!m_ok) {
            m_file.cancelWriting();
            m_file.commit();
            return false;
        }
        return m_file.commit();
    }
    void flush() {
        // A write that returns fewer bytes than asked (or -1) marks the whole target failed. The
        // buffer is cleared either way, so it never holds more than one block.
        if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
            m_ok = false;
        m_buffer.clear();
    }
    QString m_path;
    QSaveFile m_file;
    QByteArray m_buffer;
    bool m_ok = true;
};

// Shared by TXT (tab) and CSV (BrFormat::ListSeparator). Each line ends in CR LF. A row shorter
// than the column list is padded with empty fields, and values past the last column are ignored.
ExportResult writeDelimited(const QString& path, const ExportTableInfo& table,
                            const ExportRowSource& rows, QChar delimiter) {
    ExportResult result;
    TextTarget target(path);
    if (!target.open(result))
        return result;
    target.write(QByteArrayLiteral("\xEF\xBB\xBF"));
    auto writeLine = [&](const QStringList& fields) {
        QString line;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                line += delimiter;
            line += delimitedField(fields[i], delimiter);
        }
        line += QStringLiteral("\r\n");
        // Each line is converted to UTF-8 by itself and handed to the buffer, so memory holds at
        // most one line plus one block.
        target.write(line.toUtf8());
    };
    if (table.titleRow) {
        QStringList titles;
        for (const ExportColumn& column : table.columns)
            titles << column.title;
        writeLine(titles);
    }
    QVariantList row;
    QStringList fields;
    while (rows(row)) {
        fields.clear();
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            fields << exportCellText(i < row.size() ? row[i] : QVariant(), table.columns[i]);
        writeLine(fields);
        // Rows are counted as they are pulled; a disk failure shows only in result.ok after
        // finish.
        ++result.rows;
    }
    target.finish(result);
    return result;
}

// The head, holding the escaped title and the optional header row, goes out in one write. Then
// comes one tr per row. All text is HTML-escaped, and pre-wrap keeps line breaks inside cells
// visible.
ExportResult writeHtml(const QString& path, const ExportTableInfo& table,
                       const ExportRowSource& rows) {
    ExportResult result;
    TextTarget target(path);
    if (!target.open(result))
        return result;
    QString head =
        QStringLiteral("<!DOCTYPE html>\r\n<html lang=\"pt-BR\">\r\n<head>\r\n"
                       "<meta charset=\"utf-8\">\r\n<title>") +
        table.title.toHtmlEscaped() +
        QStringLiteral("</title>\r\n<style>td, th { white-space: pre-wrap; "
                       "vertical-align: top; } td.n { text-align: right; }</style>\r\n"
                       "</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\">\r\n");
    if (table.titleRow) {
        head += QStringLiteral("<tr>");
        for (const ExportColumn& column : table.columns)
            head += QStringLiteral("<th>") + column.title.toHtmlEscaped() + QStringLiteral("</th>");
        head += QStringLiteral("</tr>\r\n");
    }
    target.write(head.toUtf8());
    QVariantList row;
    while (rows(row)) {
        QString line = QStringLiteral("<tr>");
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            const ExportColumn& column = table.columns[i];
            // Number and Money cells get class n, which the style block right-aligns.
            const bool numeric = column.type == CellType::Number || column.type == CellType::Money;
            line += numeric ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>");
            line += exportCellText(i < row.size() ? row[i] : QVariant(), column).toHtmlEscaped();
            line += QStringLiteral("</td>");
        }
        line += QStringLiteral("</tr>\r\n");
        target.write(line.toUtf8());
        ++result.rows;
    }
    target.write(QByteArrayLiteral("</table>\r\n</body>\r\n</html>\r\n"));
    target.finish(result);
    return result;
}

// Writes straight to a QSaveFile through QXmlStreamWriter, without TextTarget's buffer. The layout
// is tabela (with titulo when the title is not empty), then colunas with one coluna per column
// carrying its tipo and title, then one registro per row with one campo per column. titleRow has
// no effect here, since the titles always appear in colunas.
ExportResult writeXml(const QString& path, const ExportTableInfo& table,
                      const ExportRowSource& rows) {
    ExportResult result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = cannotCreate(path);
        return result;
    }
    makePrivate(file);
    // Indexed by the CellType value, so its order must follow the enum's order (Text, Code,
    // Number, Money, Date, Boolean). A new CellType needs an entry here.
    static const char* const kTypes[] = {"text", "code", "number", "money", "date", "boolean"};
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("tabela"));
    if (!table.title.isEmpty())
        xml.writeAttribute(QStringLiteral("titulo"), table.title);
    xml.writeStartElement(QStringLiteral("colunas"));
    for (const ExportColumn& column : table.columns) {
        xml.writeStartElement(QStringLiteral("coluna"));
        xml.writeAttribute(QStringLiteral("tipo"),
                           QLatin1String(kTypes[static_cast<int>(column.type)]));
        xml.writeCharacters(column.title);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    QVariantList row;
    while (rows(row)) {
        xml.writeStartElement(QStringLiteral("registro"));
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            xml.writeStartElement(QStringLiteral("campo"));
            xml.writeCharacters(
                exportCellText(i < row.size() ? row[i] : QVariant(), table.columns[i]));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        ++result.rows;
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // A stream error and a failed commit both count as failure. cancelWriting then keeps the old
    // file in place.
    result.ok = !xml.hasError() && file.commit();
    if (!result.ok) {
        file.cancelWriting();
        result.error = cannotCreate(path);
    }
    return result;
}

// SYLK text: ";" doubled, a line break as Excel's escape so a row stays one record.
QString sylkText(const QString& text) {
    // A ';' becomes ";;". A CR directly followed by LF is dropped, so the pair becomes one escape,
    // and a lone CR or LF becomes one escape each. For example, "x\r\ny" gives x, one escape, then
    // y.
    QString out;
    out.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(';'))
            out += QStringLiteral(";;");
        else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            out += QStringLiteral("\x1B :");
        else
            out += c;
    }
    return out;
}

// Text goes out in Windows-1252 through toWindows1252. Each non-empty cell is one C record with a
// 1-based Y row and X column, and the file ends with the E record.
ExportResult writeSylk(const QString& path, const ExportTableInfo& table,
                       const ExportRowSource& rows) {
    ExportResult result;
    TextTarget target(path);
    if (!target.open(result))
        return result;
    target.write(QByteArrayLiteral("ID;PTavorine\r\n"));
    // Text as K"…" always: a value is never read as a formula.
    auto cell = [](int y, int x, const QString& k) {
        return QStringLiteral("C;Y%1;X%2;K").arg(y).arg(x) + k + QStringLiteral("\r\n");
    };
    // y counts rows from 1. With a title row the titles are Y1 and the first data row is Y2;
    // without one, the data starts at Y1.
    int y = 0;
    if (table.titleRow) {
        ++y;
        QString line;
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            line += cell(y, int(i) + 1,
                         QLatin1Char('"') + sylkText(table.columns[i].title) + QLatin1Char('"'));
        target.write(toWindows1252(line));
    }
    QVariantList row;
    while (rows(row)) {
        ++y;
        QString line;
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            const ExportColumn& column = table.columns[i];
            const QVariant value = i < row.size() ? row[i] : QVariant();
            // An empty value writes no record at all, so the cell stays blank.
            if (isEmptyValue(value))
                continue;
            if (column.type == CellType::Number || column.type == CellType::Money) {
                if (const auto number = numberOf(value, column)) {
                    // Numbers go out unquoted with at most 15 significant digits, so 1234.5 stays
                    // 1234.5 and 1e20 becomes 1e+20. A value numberOf rejects falls through to
                    // quoted text.
                    line += cell(y, int(i) + 1, QString::number(*number, 'g', 15));
                    continue;
                }
            }
            line +=
                cell(y, int(i) + 1,
                     QLatin1Char('"') + sylkText(exportCellText(value, column)) + QLatin1Char('"'));
        }
        target.write(toWindows1252(line));
        ++result.rows;
    }
    target.write(QByteArrayLiteral("E\r\n"));
    target.finish(result);
    return result;
}

// Uses libxlsxwriter in constant-memory mode, which flushes each row once it is done. Cells must
// therefore go out row by row in order, which the single pull loop below does.
ExportResult writeXlsx(const QString& path, const ExportTableInfo& table,
                       const ExportRowSource& rows) {
    ExportResult result;
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    // The temporary sits beside the target so the rename never crosses file systems.
    QString temporary;
    // The name is "." plus the file name plus the current milliseconds plus the attempt number,
    // plus ".tmp". For out.xlsx this gives something like .out.xlsx.N.tmp in the same folder, and
    // each attempt moves to the next number.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = dir + QStringLiteral("/.") + info.fileName() +
                    QStringLiteral(".%1.tmp").arg(QDateTime::currentMSecsSinceEpoch() + attempt);
        if (!QFileInfo::exists(temporary))
            break;
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const QByteArray tmpdir = QFile::encodeName(dir);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // options.tmpdir points into the tmpdir array, which stays alive until the function returns.
    // The const_cast is there only because the field is not const.
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* workbook = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook) {
        result.error = cannotCreate(path);
        return result;
    }
    // The sheet name keeps at most 31 characters, each listed character becomes a space, and the
    // result is trimmed, so "Contas: a/b" becomes "Contas  a b". An empty result passes nullptr
    // for the library's default name, and a name the library refuses is retried the same way.
    QString sheetName = table.title.left(31);
    for (const QChar bad : QStringLiteral("[]:*?/\\"))
        sheetName.replace(bad, QLatin1Char(' '));
    const QByteArray sheetUtf8 = sheetName.trimmed().toUtf8();
    lxw_worksheet* sheet =
        workbook_add_worksheet(workbook, sheetUtf8.isEmpty() ? nullptr : sheetUtf8.constData());
    if (!sheet) {
        sheet = workbook_add_worksheet(workbook, nullptr);
    }
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format* moneyFormat = workbook_add_format(workbook);
    // Shows two decimals after the R$ prefix, with a minus sign before it for negative amounts.
    format_set_num_format(moneyFormat, "\"R$ \"#,##0.00;\\-\"R$ \"#,##0.00");
    lxw_format* textFormat = workbook_add_format(workbook);
    format_set_num_format(textFormat, "@");
    // numberFormats runs parallel to table.columns: one format per Number column and nullptr for
    // every other column, so numberFormats[i] is read with the column index. Decimals 3 give
    // "#,##0.000", and decimals 0 give "#,##0".
    QList<lxw_format*> numberFormats;
    for (const ExportColumn& column : table.columns) {
        if (column.type != CellType::Number) {
            numberFormats << nullptr;
            continue;
        }
        lxw_format* format = workbook_add_format(workbook);
        QByteArray pattern = "#,##0";
        if (column.decimals > 0)
            pattern += '.' + QByteArray(column.decimals, '0');
        format_set_num_format(format, pattern.constData());
        numberFormats << format;
    }
    // The first library error sets ok to false. The loops then stop writing cells and pulling
    // rows, and the temporary is discarded.
    bool ok = true;
    auto check = [&ok](lxw_error error) {
        if (error != LXW_NO_ERROR)
            ok = false;
    };
    // Widths from the titles (no later look at the rows: constant memory writes them once).
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const ExportColumn& column = table.columns[i];
        // The width is the title length plus 2, kept between 10 and 50, and text columns get at
        // least 25. So "Nome" gives 6, raised to 10, while a 60-character title gives 50.
        double width = qBound(10.0, double(column.title.size() + 2), 50.0);
        if (column.type == CellType::Text)
            width = qMax(width, 25.0);
        check(worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), width, nullptr));
    }
    lxw_row_t y = 0;
    if (table.titleRow) {
        // Freezing the first row keeps the titles visible while scrolling.
        worksheet_freeze_panes(sheet, 1, 0);
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            check(worksheet_write_string(sheet, y, lxw_col_t(i),
                                         table.columns[i].title.toUtf8().constData(), bold));
        ++y;
    }
    // A row source that throws (a cancelled export) leaves no temporary behind.
    struct Cleanup {
        lxw_workbook* workbook;
        QByteArray name;
        // Closing the workbook writes it out; the temporary is then removed, and any removal error
        // is ignored.
        ~Cleanup() {
            if (!workbook)
                return;
            workbook_close(workbook);
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::path(name.constData()), ignored);
        }
    } cleanup{workbook, temporaryName};
    QVariantList row;
    // An empty value leaves its cell blank. A Number or Money that numberOf cannot read, or a date
    // dateOf cannot read, breaks out of the switch and is written as a string.
    while (ok && rows(row)) {
        for (qsizetype i = 0; i < table.columns.size() && ok; ++i) {
            const ExportColumn& column = table.columns[i];
            const QVariant value = i < row.size() ? row[i] : QVariant();
            if (isEmptyValue(value))
                continue;
            const lxw_col_t x = lxw_col_t(i);
            switch (column.type) {
            case CellType::Number:
            case CellType::Money:
                if (const auto number = numberOf(value, column)) {
                    check(worksheet_write_number(
                        sheet, y, x, *number,
                        column.type == CellType::Money ? moneyFormat : numberFormats[i]));
                    continue;
                }
                break;
            case CellType::Date: {
                const QDate date = dateOf(value);
                if (date.isValid()) {
                    // The time is zero, so the cell holds the date at midnight, shown as
                    // dd/mm/yyyy.
                    lxw_datetime dt{date.year(), date.month(), date.day(), 0, 0, 0.0};
                    check(worksheet_write_datetime(sheet, y, x, &dt, dateFormat));
                    continue;
                }
                break;
            }
            case CellType::Boolean:
                check(worksheet_write_boolean(sheet, y, x, value.toBool(), nullptr));
                continue;
            case CellType::Code:
            case CellType::Text:
                break;
            }
            check(worksheet_write_string(sheet, y, x,
                                         exportCellText(value, column).toUtf8().constData(),
                                         column.type == CellType::Code ? textFormat : nullptr));
        }
        ++y;
        ++result.rows;
    }
    // Disarmed before the normal close so the workbook is not closed a second time.
    cleanup.workbook = nullptr;
    const lxw_error closed = workbook_close(workbook);
    std::error_code error;
    const std::filesystem::path from(temporaryName.constData());
    // Only a workbook with no cell error and a clean close is renamed onto path. makePrivateFile
    // is applied to the temporary first, so whatever it sets is in place when the file takes its
    // final name. Every other outcome removes the temporary, leaving path as it was.
    if (ok && closed == LXW_NO_ERROR) {
        makePrivateFile(temporary);
        std::filesystem::rename(from, std::filesystem::path(QFile::encodeName(path).constData()),
                                error);
        if (!error) {
            result.ok = true;
            return result;
        }
    }
    std::filesystem::remove(from, error);
    result.ok = false;
    result.error = cannotCreate(path);
    return result;
}

} // namespace

// Integers go through BrFormat::scaled with no decimals, other numbers through BrFormat::number
// with the column's decimals, and Money as cents scaled by 2 (12345 cents gives the "1.234,56"
// form shown in the header, that is 123,45). A value that cannot be read falls back to toString.
QString exportCellText(const QVariant& value, const ExportColumn& column) {
    if (isEmptyValue(value))
        return {};
    switch (column.type) {
    case CellType::Text:
    case CellType::Code:
        return value.toString();
    case CellType::Number: {
        // Integer types skip the double, so large LongLong values keep all their digits; a double
        // holds only 53 bits.
        if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
            value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong)
            return BrFormat::scaled(value.toLongLong(), 0);
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? BrFormat::number(number, column.decimals) : value.toString();
    }
    case CellType::Money: {
        const auto money = moneyOf(value);
        return money ? BrFormat::scaled(money->cents(), 2) : value.toString();
    }
    case CellType::Date: {
        const QDate date = dateOf(value);
        return date.isValid() ? BrFormat::date(date) : value.toString();
    }
    case CellType::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    // Reached only for a CellType value outside the enumerators.
    return value.toString();
}

// The trailing empty return covers a value outside the six enumerators.
QString exportExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Html:
        return QStringLiteral("html");
    case ExportFormat::Sylk:
        return QStringLiteral("slk");
    case ExportFormat::Txt:
        return QStringLiteral("txt");
    case ExportFormat::Xml:
        return QStringLiteral("xml");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    }
    return {};
}

// ASCII and U+00A0..U+00FF keep their code as the byte. Any other character is looked up in kHigh
// and becomes 0x80 plus its index, or '?' when it is not found. Each UTF-16 unit gives one byte,
// so a character outside the BMP becomes two '?'.
QByteArray toWindows1252(const QString& text) {
    // 0x80..0x9F of Windows-1252; 0 where the code page has no character.
    static const char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += char(u);
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] != 0 && kHigh[i] == u)
                mapped = char(0x80 + i);
        out += mapped;
    }
    return out;
}

// Only dispatches, with TXT and CSV sharing writeDelimited. A format value outside the enum gives
// a default ExportResult: ok false, no error text and zero rows.
ExportResult writeTable(ExportFormat format, const QString& path, const ExportTableInfo& table,
                        const ExportRowSource& rows) {
    switch (format) {
    case ExportFormat::Html:
        return writeHtml(path, table, rows);
    case ExportFormat::Sylk:
        return writeSylk(path, table, rows);
    case ExportFormat::Txt:
        return writeDelimited(path, table, rows, QLatin1Char('\t'));
    case ExportFormat::Xml:
        return writeXml(path, table, rows);
    case ExportFormat::Csv:
        return writeDelimited(path, table, rows, BrFormat::ListSeparator);
    case ExportFormat::Xlsx:
        return writeXlsx(path, table, rows);
    }
    return {};
}
