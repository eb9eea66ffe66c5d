// Appointment reminders:
//
//   tavorine_gendata /tmp/clinic.ABS 200000 1
//   TAVORINE_BENCH_DB=/tmp/clinic.ABS bench_reminders
//
// `BM_ReminderSelection`: the booked appointments of the busiest coming day of the generated
// clinic gathered per patient (what "Lembretes de Consulta por E-mail" reads first). Goal:
// under 300 ms.
// `BM_RemindersSent`: a day of 500 booked appointments of 500 patients (a database of its own,
// made before the timing) run through the whole command: read, each appointment claimed, the
// message filled, kept in the outbox and sent to the local test server
// (tests/utilities/smtpserver.py, STARTTLS with login) over one connection. Goal: under 10 s.

#include "benchsupport.h"

#include "data/base.h"
#include "scheduling/reminders.h"
#include "utilities/mail/outbox.h"
#include "utilities/mail/remindermail.h"

#include "utilities/smtptestserver.h"

#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

void BM_ReminderSelection(benchmark::State& state) {
    TDM dm;
    if (!openBenchDatabase(state, dm))
        return;
    const QDate day = busiestComingDate(dm);
    int patients = 0;
    int appointments = 0;
    for (auto _ : state) {
        const std::optional<QList<reminders::PatientDay>> days = reminders::dayReminders(dm, day);
        if (!days) {
            state.SkipWithError("the appointments could not be read");
            return;
        }
        patients = static_cast<int>(days->size());
        appointments = 0;
        for (const reminders::PatientDay& d : *days)
            appointments += static_cast<int>(d.visits.size());
    }
    if (appointments == 0) {
        state.SkipWithError("the busiest day has no booked appointment");
        return;
    }
    state.counters["pacientes"] = patients;
    state.counters["agendamentos"] = appointments;
    state.SetLabel(day.toString(Qt::ISODate).toStdString());
}
BENCHMARK(BM_ReminderSelection)->Unit(benchmark::kMillisecond);

bool exec(TDM& dm, const QString& sql, const QVariantList& values) {
    QSqlQuery q = dm.newQuery();
    return dm.ProcessaSQL(q, sql, true, values);
}

// 500 patients, each with one booked appointment on `day`.
bool makeDay(TDM& dm, const QDate& day, int count) {
    if (!exec(dm,
              QStringLiteral("INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_ENDERECO, "
                             "EMP_TELEFONE) VALUES ('000001', ?, ?, ?)"),
              {QString::fromUtf8("Clínica São José"), QStringLiteral("Rua das Flores, 123"),
               QStringLiteral("(11) 3333-4444")}) ||
        !exec(dm,
              QStringLiteral("INSERT INTO MEDICO (MED_CODMEDICO, MED_MEDICO, "
                             "MED_CODESPECIALIDADE) VALUES ('000001', ?, '000001')"),
              {QStringLiteral("DRA. ANA SOUZA")}))
        return false;
    if (!dm.beginTransaction())
        return false;
    for (int i = 1; i <= count; ++i) {
        const QString code = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        if (!exec(dm,
                  QStringLiteral("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                 "PAC_PACIENTE, PAC_EMAIL) VALUES (?, '000001', ?, ?)"),
                  {code, QString::fromUtf8("PACIENTE JOSÉ %1").arg(i),
                   QStringLiteral("p%1@teste.local").arg(i)}) ||
            !exec(dm,
                  QStringLiteral("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, "
                                 "AGE_CODMEDICO, AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, "
                                 "AGE_STATUS) VALUES (?, ?, '000001', ?, ?, 'NÃO', 'Marcada')"),
                  {code, i, day,
                   QStringLiteral("%1:%2")
                       .arg(7 + i / 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'))})) {
            dm.rollbackTransaction();
            return false;
        }
    }
    return dm.commitTransaction();
}

void BM_RemindersSent(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QDate day(2027, 3, 10);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        TDM dm;
        if (!dm.ConfigDB(folder.filePath(QStringLiteral("lembretes.ABS"))) ||
            !makeDay(dm, day, count)) {
            state.SkipWithError("the database could not be made");
            return;
        }
        SmtpTestServer server(QStringLiteral("starttls"));
        if (server.port() == 0) {
            state.SkipWithError("the test server did not start");
            return;
        }
        mail::ServerAccount account = server.serverAccount(mail::Security::StartTls);
        mail::Outbox outbox(folder.filePath(QStringLiteral("CorreioPendente")));
        state.ResumeTiming();

        const std::optional<mail::ReminderSummary> summary =
            mail::sendReminders(dm, day, account, QStringLiteral("clinica@teste.local"), outbox);

        state.PauseTiming();
        // A fast wrong run cannot pass: every reminder taken once, over one connection, none
        // left in the outbox.
        if (!summary || summary->sent != count || summary->failed != 0 ||
            server.arrivals().size() != count || server.connections() != 1 ||
            !outbox.entries().isEmpty()) {
            state.SkipWithError("not every reminder was sent once over one connection");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["lembretes"] = count;
}
BENCHMARK(BM_RemindersSent)
    ->Arg(500)
    ->ArgName("lembretes")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
