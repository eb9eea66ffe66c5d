/*
 * Builds the two schedule listings. One is the appointments listing, a fixed listing grouped by
 * professional over one SQL statement; the other is the blocked-hours report, whose layout and
 * data sources are built apart. Both statements compare timestamps to the minute through the
 * SqlDialect, and each bound moment is passed as a date and then a minute-cut time, in the order
 * of its placeholders. blockedHoursSources reads the blocks, adds their start and end as 12-hour
 * texts, then reads the service hours of the weekdays the period touches, keeping those that
 * periodDays and affects place inside the period. The layout's detail band reads BlocksSource, and
 * its subdetail reads HoursSource linked on the professional's code.
 */
#include "scheduling/listings/schedulelistings.h"

#include "core/brformat.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/reportrows.h"
#include "scheduling/documents.h"
#include "scheduling/schedulingrules.h"

#include <algorithm>

namespace schedulelistings {

using report::Band;
using report::BandKind;
using report::Element;
using report::ElementKind;
using report::HAlign;

namespace {

// A slot's start and end as timestamps: its date with the times of "hh:mm - hh:mm". A text
// that is not a time gives no timestamp (and the row meets no period) on every engine.
QString slotTime(const SqlDialect& d, int position) {
    // AGE_HORARIO reads "hh:mm - hh:mm": position 1 takes the start's five characters and position
    // 9 the end's. For example, "08:00 - 08:30" gives 08:00 and 08:30, and the CASE gives NULL
    // when the third character is not a colon.
    const QString part = QStringLiteral("SUBSTR(AGE_HORARIO, %1, 5)").arg(position);
    return d.toMinute(
        d.timestampOf(QStringLiteral("AGE_DATACONSULTA"),
                      QStringLiteral("CASE WHEN SUBSTR(%1, 3, 1) = ':' THEN %1 END").arg(part)));
}

// A bound date and time as a timestamp to the minute.
QString boundTime(const SqlDialect& d) {
    // Two placeholders, so each use binds a date and then a time, as dateAndTime returns them.
    return d.toMinute(d.timestampOf(QStringLiteral("?"), QStringLiteral("?")));
}

// Seconds and milliseconds are dropped to match the minute-cut timestamps on the column side.
QVariantList dateAndTime(const QDateTime& at) {
    return {at.date(), QTime(at.time().hour(), at.time().minute())};
}

// The text stored in AGE_STATUS for each filter. None gives an empty string, which
// appointmentsStatement never binds because it skips the condition.
QString statusText(StatusFilter status) {
    switch (status) {
    case StatusFilter::Marcadas:
        return QStringLiteral("Marcada");
    case StatusFilter::Atendidas:
        return QStringLiteral("Atendida");
    case StatusFilter::Canceladas:
        return QStringLiteral("Cancelada");
    case StatusFilter::None:
        break;
    }
    return {};
}

} // namespace

Statement appointmentsStatement(const SqlDialect& d, const AppointmentQuery& query) {
    const QString slotStart = slotTime(d, 1);
    const QString slotEnd = slotTime(d, 9);
    // Two copies of the same bound fragment: s stands for the period's start and e for its end,
    // each taking a date and a time.
    const QString s = boundTime(d);
    const QString e = boundTime(d);
    Statement st;
    st.sql = QStringLiteral(
        "SELECT CON_CODCONVENIO, CON_CONVENIO, MED_MEDICO, MED_CRM, AGE_CODMEDICO, "
        "AGE_CODPACIENTE, PAC_PACIENTE, PAC_DATANASCIMENTO, AGE_DATACONSULTA, AGE_CONSULTADO, "
        "AGE_HORARIO, AGE_CONTROLE, AGE_STATUS, AGE_CODTIPO FROM AGENDACONSULTA "
        "LEFT JOIN MEDICO ON MED_CODMEDICO = AGE_CODMEDICO "
        "LEFT JOIN PACIENTE ON PAC_CODPACIENTE = AGE_CODPACIENTE "
        "LEFT JOIN CONVENIO ON CON_CODCONVENIO = PAC_CODCONVENIO "
        // A slot lies within its own date: every listed row meets this, and the index serves it.
        "WHERE AGE_DATACONSULTA BETWEEN ? AND ? ");
    // These dates are bound first because their two placeholders come first in the SQL.
    st.values << query.start.date() << query.end.date();
    const auto between = [](const QString& x, const QString& lo, const QString& hi) {
        return QStringLiteral("(%1 BETWEEN %2 AND %3)").arg(x, lo, hi);
    };
    // The slot meets the period: an end of one inside the other, or the period inside the
    // slot.
    st.sql += QStringLiteral("AND (%1 OR %2 OR %3 OR %4) ")
                  .arg(between(slotStart, s, e), between(slotEnd, s, e),
                       between(s, slotStart, slotEnd), between(e, slotStart, slotEnd));
    // Bind order follows the placeholders. slotStart and slotEnd, each BETWEEN s AND e, take start
    // then end twice; then s BETWEEN the slot takes the start, and e BETWEEN the slot the end.
    // Example: period 08:00 to 09:00 and slot "08:30 - 09:30" meet through the first test.
    const QVariantList period = dateAndTime(query.start) + dateAndTime(query.end);
    st.values << period << period << dateAndTime(query.start) << dateAndTime(query.end);
    // Each empty filter adds neither a condition nor a value, which keeps placeholders and values
    // aligned.
    if (!query.professional.isEmpty()) {
        st.sql += QStringLiteral("AND AGE_CODMEDICO = ? ");
        st.values << query.professional;
    }
    if (query.status != StatusFilter::None) {
        st.sql += QStringLiteral("AND AGE_STATUS = ? ");
        st.values << statusText(query.status);
    }
    if (!query.plan.isEmpty()) {
        st.sql += QStringLiteral("AND PAC_CODCONVENIO = ? ");
        st.values << query.plan;
    }
    if (!query.patient.isEmpty()) {
        st.sql += QStringLiteral("AND AGE_CODPACIENTE = ? ");
        st.values << query.patient;
    }
    // "hh:mm - hh:mm" sorts as its start, then its end.
    st.sql += QStringLiteral("ORDER BY COALESCE(MED_MEDICO, ''), AGE_CODMEDICO, ");
    // Both orders put the professional first, so the listing's group on AGE_CODMEDICO sees each
    // professional's rows together; AGE_CONTROLE breaks the last ties.
    st.sql += query.order == AppointmentOrder::Patient
                  ? QStringLiteral("COALESCE(PAC_PACIENTE, ''), AGE_CODPACIENTE, "
                                   "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONTROLE")
                  : QStringLiteral("AGE_DATACONSULTA, AGE_HORARIO, COALESCE(PAC_PACIENTE, ''), "
                                   "AGE_CONTROLE");
    return st;
}

// Example: " Dentista " gives "Dentista.:", while an empty or blank title gives "Profissional.:".
QString professionalGroupCaption(const QString& title) {
    return title.trimmed().isEmpty() ? QStringLiteral("Profissional.:")
                                     : title.trimmed() + QStringLiteral(".:");
}

std::optional<report::ReportEngine> appointmentListing(TDM& dm, const AppointmentQuery& query,
                                                       const QString& periodTitle) {
    using catalogue::column;
    // A failed read of the company or of the rows gives no engine at all, and the caller shows
    // nothing.
    auto company = catalogue::companyRows(dm);
    if (!company)
        return std::nullopt;
    const Statement st = appointmentsStatement(dm.dialect(), query);
    auto rows =
        catalogue::readRows(dm, QString::fromLatin1(catalogue::RowsSource), st.sql, st.values);
    if (!rows)
        return std::nullopt;
    QString title;
    // The group caption takes the first company row's EMP_TIPOPROFISS. With no company row it
    // stays empty and the default caption is used.
    if ((*company)->rowCount() > 0)
        title = (*company)->value(0, QStringLiteral("EMP_TIPOPROFISS")).toString();
    catalogue::FixedListing l;
    l.reportName = QStringLiteral("TF_R3");
    l.title = QStringLiteral("LISTAGEM DOS AGENDAMENTOS");
    l.subtitle = periodTitle;
    l.columns = {column(QStringLiteral("Código"), QStringLiteral("AGE_CODPACIENTE"), 7),
                 column(QStringLiteral("Cliente"), QStringLiteral("PAC_PACIENTE"), 30),
                 column(QStringLiteral("Convênio"), QStringLiteral("CON_CONVENIO"), 15),
                 column(QStringLiteral("Data"), QStringLiteral("AGE_DATACONSULTA"), 10,
                        QStringLiteral("date")),
                 column(QStringLiteral("Hora"), QStringLiteral("AGE_HORARIO"), 13)};
    // Groups on the professional's code, with MED_MEDICO shown in the group caption.
    l.group = catalogue::ListingGroup{QStringLiteral("AGE_CODMEDICO"),
                                      professionalGroupCaption(title),
                                      {QStringLiteral("MED_MEDICO")},
                                      true};
    report::ReportEngine engine(catalogue::fixedListingLayout(l));
    engine.addSource(*company);
    engine.addSource(*rows);
    return engine;
}

Statement blocksStatement(const SqlDialect& d, const QDateTime& start, const QDateTime& end,
                          const QString& professional) {
    // Each block's start and end become minute timestamps built from its date and time columns.
    const QString inicio = d.toMinute(d.timestampOf(QStringLiteral("HORBLOQ_DATAINICIAL"),
                                                    QStringLiteral("HORBLOQ_HORAINICIAL")));
    const QString fim = d.toMinute(
        d.timestampOf(QStringLiteral("HORBLOQ_DATAFINAL"), QStringLiteral("HORBLOQ_HORAFINAL")));
    Statement st;
    st.sql = QStringLiteral(
        "SELECT MED_MEDICO, ESP_ESPECIALIDADE, HORBLOQ_CONTROLE, HORBLOQ_CODMEDICO, "
        "HORBLOQ_DATAINICIAL, HORBLOQ_HORAINICIAL, HORBLOQ_DATAFINAL, HORBLOQ_HORAFINAL "
        "FROM HORBLOQ LEFT JOIN MEDICO ON MED_CODMEDICO = HORBLOQ_CODMEDICO "
        "LEFT JOIN ESPECIALIDADE ON ESP_CODESPECIALIDADE = MED_CODESPECIALIDADE ");
    // A stored block never ends before it starts, so it meets the period (ends included) when
    // it starts before the period's end and ends after its start: this holds the cases of a
    // block inside the period, the period inside the block and either end inside the other.
    st.sql +=
        QStringLiteral("WHERE %1 <= %3 AND %2 >= %4 ").arg(inicio, fim, boundTime(d), boundTime(d));
    // %3 is bound to the period's end and %4 to its start, so the end's date and time go first.
    // Example: block 10:00 to 12:00 and period 11:00 to 14:00 give 10:00 <= 14:00 and 12:00 >=
    // 11:00, so the block is listed.
    st.values << dateAndTime(end) << dateAndTime(start);
    const QString byTimes =
        QStringLiteral("HORBLOQ_DATAINICIAL, HORBLOQ_HORAINICIAL, "
                       "HORBLOQ_DATAFINAL, HORBLOQ_HORAFINAL, HORBLOQ_CONTROLE");
    // With one professional the order is by times alone. Otherwise the professional's name and
    // code come first, so the layout's group band sees each professional's blocks together.
    if (!professional.isEmpty()) {
        st.sql += QStringLiteral("AND HORBLOQ_CODMEDICO = ? ORDER BY ") + byTimes;
        st.values << professional;
    } else {
        st.sql +=
            QStringLiteral("ORDER BY COALESCE(MED_MEDICO, ''), HORBLOQ_CODMEDICO, ") + byTimes;
    }
    return st;
}

// Splits the period into weekday parts: the first day from the start time, the last up to the end
// time, and the days between whole. Example: Friday 18:00 to Sunday 10:00 gives Friday 18:00 to
// 23:59:59.999, Saturday whole and Sunday 00:00 to 10:00. Invalid or reversed ends give an empty
// list.
QList<DayPart> periodDays(const QDateTime& start, const QDateTime& end) {
    QList<DayPart> days;
    if (!start.isValid() || !end.isValid() || end < start)
        return days;
    const QTime dayStart(0, 0);
    const QTime dayEnd(23, 59, 59, 999);
    const qint64 span = start.date().daysTo(end.date());
    // More than a week between the ends: every weekday is covered whole on some day.
    if (span > 7) {
        for (int i = 0; i < 7; ++i)
            days.append({weekdayName(start.date().addDays(i)), dayStart, dayEnd});
        return days;
    }
    for (qint64 i = 0; i <= span; ++i) {
        const QDate date = start.date().addDays(i);
        days.append(
            {weekdayName(date), i == 0 ? start.time() : dayStart, i == span ? end.time() : dayEnd});
    }
    return days;
}

bool affects(const QList<DayPart>& days, const QString& weekday, const QTime& start,
             const QTime& end) {
    // Compared to the minute, as the hours are typed.
    const auto minute = [](const QTime& t) {
        return t.isValid() ? t.hour() * 60 + t.minute() : -1;
    };
    // A missing hour is taken as the day's edge: a row without a start counts from 00:00, and one
    // without an end counts to 24:00.
    const int rowStart = start.isValid() ? minute(start) : 0;
    const int rowEnd = end.isValid() ? minute(end) : 24 * 60;
    // The overlap is tested to the minute with both ends included. Example: a row 08:00 to 12:00
    // meets the day part 12:00 to 23:59 because 720 >= 720.
    for (const DayPart& day : days)
        if (day.weekday == weekday && rowStart <= minute(day.to) && rowEnd >= minute(day.from))
            return true;
    return false;
}

namespace {

report::Font layoutFont(double size, bool bold = false) {
    report::Font f;
    f.family = QStringLiteral("Arial");
    f.pointSize = size;
    f.bold = bold;
    return f;
}

// Rectangles are x, y, width and height in the layout's units. fieldAt and expressionAt build on
// this and change only the kind and the expression.
Element textAt(const QString& name, double x, double y, double w, double h, const QString& value,
               double size = 9, bool bold = false, HAlign align = HAlign::Left) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Text;
    e.rect = QRectF(x, y, w, h);
    e.text = value;
    e.font = layoutFont(size, bold);
    e.align = align;
    return e;
}

Element fieldAt(const QString& name, double x, double y, double w, double h,
                const QString& expression, double size = 9, bool bold = false) {
    Element e = textAt(name, x, y, w, h, {}, size, bold);
    e.kind = ElementKind::Field;
    e.expression = expression;
    return e;
}

Element expressionAt(const QString& name, double x, double y, double w, double h,
                     const QString& expression, double size = 9, bool bold = false,
                     HAlign align = HAlign::Left) {
    Element e = textAt(name, x, y, w, h, {}, size, bold, align);
    e.kind = ElementKind::Expression;
    e.expression = expression;
    return e;
}

// A zero-height rectangle across the given width, which draws a horizontal rule at y.
Element lineAt(const QString& name, double y, double width) {
    Element e;
    e.name = name;
    e.kind = ElementKind::Line;
    e.rect = QRectF(0, y, width, 0);
    e.lineWidth = 0.3;
    return e;
}

// A field name qualified by the blocks' source name, for the group and field expressions.
QString block(const char* field) {
    return QString::fromLatin1(BlocksSource) + QLatin1Char('.') + QString::fromLatin1(field);
}

} // namespace

// Bands in order: the page header, a group header per professional repeated on each new page, a
// detail per block kept together, the subdetail of the hours it affects, and the page footer.
report::Layout blockedHoursLayout() {
    constexpr double width = 190.0;
    constexpr double line = 4.5;
    report::Layout layout;
    layout.name = QStringLiteral("RBHorBloq");
    layout.page.paper = QStringLiteral("A4");
    layout.page.documentName = QStringLiteral("Listagem de Horários Bloqueados");

    Band header;
    header.name = QStringLiteral("Cabecalho");
    header.kind = BandKind::PageHeader;
    // addClinicBlock's return value is the y the rest of the header is stacked from.
    double y = documents::addClinicBlock(header.elements, width);
    header.elements.append(expressionAt(QStringLiteral("Pagina"), 144, 10.5, 46, line,
                                        QStringLiteral("'Página ' + Page + ' de ' + PageCount"), 9,
                                        false, HAlign::Right));
    y += 1.5;
    header.elements.append(lineAt(QStringLiteral("LinhaEmpresa"), y, width));
    y += 1.5;
    header.elements.append(textAt(QStringLiteral("LBTitulo"), 0, y, width, 6,
                                  QStringLiteral("LISTAGEM DE HORÁRIOS BLOQUEADOS"), 12, true,
                                  HAlign::Center));
    y += 6;
    // LBTitHorBloq starts empty; RelHorBloq's callback fills it by name with the period title.
    header.elements.append(
        textAt(QStringLiteral("LBTitHorBloq"), 0, y, width, line, {}, 9, true, HAlign::Center));
    y += line + 1;
    header.elements.append(lineAt(QStringLiteral("LinhaTitulo"), y, width));
    header.height = y + 2;

    Band group;
    group.name = QStringLiteral("GrupoProfissional");
    group.kind = BandKind::GroupHeader;
    group.group = QStringLiteral("GrupoProfissional");
    // A group starts wherever the professional's code changes, which relies on blocksStatement
    // ordering by professional.
    group.groupExpression = block("HORBLOQ_CODMEDICO");
    group.repeatOnNewPage = true;
    group.elements.append(textAt(QStringLiteral("LBProfissional"), 0, 1, 24, line,
                                 QStringLiteral("Profissional:"), 10, true));
    group.elements.append(
        fieldAt(QStringLiteral("DBProfissional"), 25, 1, 165, line, block("MED_MEDICO"), 10, true));
    group.height = line + 2;

    Band detail;
    detail.name = QStringLiteral("Bloqueio");
    detail.kind = BandKind::Detail;
    detail.source = QString::fromLatin1(BlocksSource);
    detail.keepTogether = true;
    detail.elements.append(
        expressionAt(QStringLiteral("DBBloqueio"), 4, 0, 186, line,
                     QStringLiteral("'Bloqueio registrado para às ' + INICIO + ' até ' + FIM")));
    detail.elements.append(textAt(QStringLiteral("LBAfetados"), 8, line, 182, line,
                                  QStringLiteral("Horários de atendimento afetados:"), 9, true));
    detail.height = 2 * line;

    Band hours;
    hours.name = QStringLiteral("HorariosAfetados");
    hours.kind = BandKind::SubDetail;
    hours.source = QString::fromLatin1(HoursSource);
    // A block's subdetail lists the hours whose HOR_CODMEDICO equals its HORBLOQ_CODMEDICO. They
    // were filtered against the period, not the block's own times.
    hours.masterField = QStringLiteral("HORBLOQ_CODMEDICO");
    hours.detailField = QStringLiteral("HOR_CODMEDICO");
    hours.elements.append(expressionAt(
        QStringLiteral("DBHorario"), 12, 0, 178, line,
        QStringLiteral("HOR_DIASEMANA + ' - Entre ' + HORA_INICIAL + ' e ' + HORA_FINAL + "
                       "' - Limite máximo de consultas: ' + HOR_QTDPACIENTES")));
    hours.height = line;

    Band footer;
    footer.name = QStringLiteral("Rodape");
    footer.kind = BandKind::PageFooter;
    footer.elements.append(lineAt(QStringLiteral("LinhaRodape"), 0.5, width));
    footer.elements.append(textAt(QStringLiteral("LBSuporte"), 0, 1.5, width, line,
                                  catalogue::supportLine(), 8, true, HAlign::Center));
    footer.height = line + 2;

    layout.bands = {header, group, detail, hours, footer};
    return layout;
}

std::optional<report::SourceSet> blockedHoursSources(TDM& dm, const QDateTime& start,
                                                     const QDateTime& end,
                                                     const QString& professional, int* blocks) {
    auto company = catalogue::companyRows(dm);
    if (!company)
        return std::nullopt;
    const Statement st = blocksStatement(dm.dialect(), start, end, professional);
    auto read = catalogue::readRows(dm, QStringLiteral("Lidos"), st.sql, st.values);
    if (!read)
        return std::nullopt;
    // `found` refers into `read`, which is held until the function ends.
    const report::MemorySource& found = **read;

    // Each block with its start and end written on the 12-hour clock.
    QStringList blockFields = found.fieldNames();
    // INICIO and FIM are appended after the read columns; the detail band's expression prints
    // them.
    blockFields << QStringLiteral("INICIO") << QStringLiteral("FIM");
    auto blockRows =
        std::make_shared<report::MemorySource>(QString::fromLatin1(BlocksSource), blockFields);
    QStringList professionals;
    for (int r = 0; r < found.rowCount(); ++r) {
        QVariantList values;
        for (const QString& f : found.fieldNames())
            values << found.value(r, f);
        const auto at = [&](const char* date, const char* time) {
            return BrFormat::dateTime12(
                QDateTime(found.value(r, QString::fromLatin1(date)).toDate(),
                          found.value(r, QString::fromLatin1(time)).toTime()));
        };
        values << at("HORBLOQ_DATAINICIAL", "HORBLOQ_HORAINICIAL")
               << at("HORBLOQ_DATAFINAL", "HORBLOQ_HORAFINAL");
        blockRows->appendRow(values);
        const QString code = found.value(r, QStringLiteral("HORBLOQ_CODMEDICO")).toString();
        // Distinct professional codes in first-seen order; they later filter the hours.
        if (!professionals.contains(code))
            professionals << code;
    }
    // `blocks` may be null when the caller does not need the count.
    if (blocks != nullptr)
        *blocks = blockRows->rowCount();

    // The service hours of the weekdays the period touches, of the professionals with blocks,
    // kept when they meet the period's part of one of those days.
    const QList<DayPart> days = periodDays(start, end);
    auto hourRows = std::make_shared<report::MemorySource>(
        QString::fromLatin1(HoursSource),
        QStringList{QStringLiteral("HOR_CODMEDICO"), QStringLiteral("HOR_DIASEMANA"),
                    QStringLiteral("HOR_HORAINICIAL"), QStringLiteral("HOR_HORAFINAL"),
                    QStringLiteral("HOR_QTDPACIENTES"), QStringLiteral("HORA_INICIAL"),
                    QStringLiteral("HORA_FINAL")});
    // With no blocks or no days the hours source stays empty but is still added, so the subdetail
    // band always finds it.
    if (!professionals.isEmpty() && !days.isEmpty()) {
        QStringList weekdays;
        for (const DayPart& day : days)
            if (!weekdays.contains(day.weekday))
                weekdays << day.weekday;
        QString sql = QStringLiteral("SELECT HOR_CODMEDICO, HOR_DIASEMANA, HOR_HORAINICIAL, "
                                     "HOR_HORAFINAL, HOR_QTDPACIENTES FROM HORARIO WHERE ");
        QVariantList values;
        if (!professional.isEmpty()) {
            sql += QStringLiteral("HOR_CODMEDICO = ? AND ");
            values << professional;
        }
        // One placeholder per distinct weekday. Example: a Friday-to-Sunday period binds three
        // names.
        sql += QStringLiteral("HOR_DIASEMANA IN (") +
               QStringList(weekdays.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
               QStringLiteral(") ORDER BY HOR_CODMEDICO, HOR_HORAINICIAL, HOR_HORAFINAL");
        for (const QString& w : weekdays)
            values << w;
        auto hours = catalogue::readRows(dm, QStringLiteral("Horarios"), sql, values);
        // A failed hours read fails the whole report, blocks included.
        if (!hours)
            return std::nullopt;
        const report::MemorySource& h = **hours;
        // Monday first, as the week is read at the clinic.
        const auto weekOrder = [](const QString& weekday) {
            // Shifts the index by six modulo seven, so the name at index 1 sorts first and index 0
            // last; a name not found (-1) gives 5.
            return (weekdayNames().indexOf(weekday) + 6) % 7;
        };
        std::vector<int> kept;
        for (int r = 0; r < h.rowCount(); ++r) {
            const QString weekday = h.value(r, QStringLiteral("HOR_DIASEMANA")).toString();
            // Only professionals with listed blocks keep their hours, even when no professional
            // filter narrowed the query.
            if (professionals.contains(h.value(r, QStringLiteral("HOR_CODMEDICO")).toString()) &&
                affects(days, weekday, h.value(r, QStringLiteral("HOR_HORAINICIAL")).toTime(),
                        h.value(r, QStringLiteral("HOR_HORAFINAL")).toTime()))
                kept.push_back(r);
        }
        // stable_sort keeps the query's order by start and end time within one professional and
        // weekday.
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
            const QString ca = h.value(a, QStringLiteral("HOR_CODMEDICO")).toString();
            const QString cb = h.value(b, QStringLiteral("HOR_CODMEDICO")).toString();
            if (ca != cb)
                return ca < cb;
            return weekOrder(h.value(a, QStringLiteral("HOR_DIASEMANA")).toString()) <
                   weekOrder(h.value(b, QStringLiteral("HOR_DIASEMANA")).toString());
        });
        for (int r : kept) {
            const QTime from = h.value(r, QStringLiteral("HOR_HORAINICIAL")).toTime();
            const QTime to = h.value(r, QStringLiteral("HOR_HORAFINAL")).toTime();
            const QVariant limit = h.value(r, QStringLiteral("HOR_QTDPACIENTES"));
            // A missing patient limit becomes 0. The times are kept as values and also formatted
            // by BrFormat::time as HORA_INICIAL and HORA_FINAL for the subdetail line.
            hourRows->appendRow({h.value(r, QStringLiteral("HOR_CODMEDICO")),
                                 h.value(r, QStringLiteral("HOR_DIASEMANA")), from, to,
                                 limit.isNull() ? QVariant(0) : limit, BrFormat::time(from),
                                 BrFormat::time(to)});
        }
    }
    // The company rows, the blocks and the hours, under the source names the layout's bands read.
    report::SourceSet sources;
    sources.add(*company);
    sources.add(blockRows);
    sources.add(hourRows);
    return sources;
}

} // namespace schedulelistings
