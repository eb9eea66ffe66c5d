// A workstation for the reliability tests: a separate process that opens a clinic database
// through the real data module with the register rules installed, and either
//   station write DATABASE SEED   writes units of work in a seeded loop until killed, or
//   station serve DATABASE        runs the commands read from stdin, one per line,
// printing one line per step on stdout, so the test that started it knows where it stands.
// Lines are tab-separated: a name may hold spaces.
#include "reliabilityunits.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/registerrules.h"

#include <QDate>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The engine condition of a failed save or delete, by name ("EditChanged").
QString conditionOf(TDM& dm, const std::exception& e) {
    const std::optional<ErrorInfo> info = describeDataError(dm.dialect(), e);
    return info ? conditionName(info->condition) : QStringLiteral("None");
}

// The whole patient: the record, its medical record and its two charges, in one transaction.
QString saveUnit(TDM& dm, const QString& name, int amountCents) {
    Transaction t(dm);
    TDataSet& ds = *dm.TBPacient;
    ds.Append();
    ds.setFieldValue(QStringLiteral("PAC_PACIENTE"), name);
    ds.setFieldValue(QStringLiteral("PAC_CODCONVENIO"), QStringLiteral("000001"));
    ds.Post();
    const QString code = ds.FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString();
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("INSERT INTO PRONTUARIO (CODPAC, CODMED, PRONT) "
                                       "VALUES (?, '000001', ?)"),
                        true, {code, name}))
        throw std::runtime_error("medical record not written");
    for (int i = 1; i <= unitCharges; ++i)
        if (!dm.ProcessaSQL(q,
                            QStringLiteral("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, "
                                           "DataVenc) VALUES (?, ?, ?, ?)"),
                            true,
                            {code, name, qint64(amountCents), QDate(2026, 1, 10).addMonths(i)}))
            throw std::runtime_error("charge not written");
    if (!t.commit())
        throw std::runtime_error("commit refused");
    return code;
}

// An appointment with its consultation charge, in one transaction.
void bookUnit(TDM& dm, const QString& patient, const QString& name, int day) {
    Transaction t(dm);
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("SELECT COALESCE(MAX(AGE_CONTROLE), 0) + 1 "
                                       "FROM AGENDACONSULTA"),
                        false) ||
        !q.next())
        throw std::runtime_error("no appointment number");
    const qint64 number = q.value(0).toLongLong();
    q.finish();
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, "
                                       "AGE_CODMEDICO, AGE_DATACONSULTA, AGE_HORARIO, "
                                       "AGE_CONSULTADO) VALUES (?, ?, '000001', ?, '08:00', "
                                       "'NÃO')"),
                        true, {patient, number, QDate(2026, 1, 1).addDays(day)}))
        throw std::runtime_error("appointment not written");
    if (!dm.ProcessaSQL(q,
                        QStringLiteral("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, "
                                       "DataVenc, CodConsulta) VALUES (?, ?, 15000, ?, ?)"),
                        true, {patient, name, QDate(2026, 1, 1).addDays(day), number}))
        throw std::runtime_error("consultation charge not written");
    if (!t.commit())
        throw std::runtime_error("commit refused");
}

// A patient code from the database: the newest or any.
std::optional<std::pair<QString, QString>> pickPatient(TDM& dm, bool newest, quint32 any) {
    QSqlQuery q = dm.newQuery();
    const QString sql = newest
                            ? QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE FROM PACIENTE "
                                             "ORDER BY PAC_CODPACIENTE DESC LIMIT 1")
                            : QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE FROM PACIENTE "
                                             "ORDER BY PAC_CODPACIENTE LIMIT 1 OFFSET ?");
    QVariantList params;
    if (!newest) {
        QSqlQuery count = dm.newQuery();
        if (!dm.ProcessaSQL(count, QStringLiteral("SELECT COUNT(*) FROM PACIENTE"), false) ||
            !count.next())
            throw std::runtime_error("patients not counted");
        const qint64 n = count.value(0).toLongLong();
        if (n == 0)
            return std::nullopt;
        params << qint64(any % n);
    }
    if (!dm.ProcessaSQL(q, sql, false, params))
        throw std::runtime_error("patient not read");
    if (!q.next())
        return std::nullopt;
    return std::make_pair(q.value(0).toString(), q.value(1).toString());
}

// Deletes the patient through the dataset, so the register rules' cascade runs.
void deletePatient(TDM& dm, const QString& code) {
    TDataSet& ds = *dm.TBPacient;
    ds.Refresh();
    if (!ds.Locate(QStringLiteral("PAC_CODPACIENTE"), code))
        throw std::runtime_error("patient to delete not found");
    ds.Delete();
}

int write(TDM& dm, quint32 seed) {
    QRandomGenerator random(seed);
    dm.TBPacient->Open();
    for (int n = 1;; ++n) {
        const quint32 roll = random.bounded(100);
        try {
            if (roll < 45) {
                const QString name = QStringLiteral("Paciente %1-%2").arg(seed).arg(n);
                const QString code = saveUnit(dm, name, int(random.bounded(1, 100000)));
                say(QStringLiteral("saved\t%1\t%2").arg(code, name));
            } else if (roll < 70) {
                const auto patient = pickPatient(dm, false, random.generate());
                if (patient) {
                    bookUnit(dm, patient->first, patient->second, int(random.bounded(365)));
                    say(QStringLiteral("booked\t%1").arg(patient->first));
                }
            } else {
                // The newest patient half of the time: the code the next save must not reuse.
                const auto patient = pickPatient(dm, random.bounded(2) == 0, random.generate());
                if (patient) {
                    deletePatient(dm, patient->first);
                    say(QStringLiteral("deleted\t%1").arg(patient->first));
                }
            }
        } catch (const std::exception& e) {
            say(QStringLiteral("error\t%1\t%2")
                    .arg(conditionOf(dm, e), QString::fromUtf8(e.what())));
            dm.TBPacient->Cancel();
        }
    }
}

// The commands of `serve`, each answered with one line (a failed save or delete with
// "conflict\tCONDITION\tmessage"):
//   edit CODE        start editing the patient          editing | missing
//   set FIELD VALUE  type into the edited record        set
//   get FIELD        the dataset state and the value    value STATE VALUE
//   post             save the edited record             posted CODE
//   delete CODE      delete the patient (cascade)       deleted | missing
//   new NAME         save a new patient                 posted CODE
//   insert N PREFIX  save N whole patient units         [failure ...] inserted FAILURES
//   hold MS          lock the SQLite file for MS ms     locked, then released
//   quit                                                bye
int serve(TDM& dm) {
    TDataSet& ds = *dm.TBPacient;
    ds.Open();
    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QStringList cmd = QString::fromStdString(raw).split(QLatin1Char('\t'));
        const QString& verb = cmd.value(0);
        try {
            if (verb == QLatin1String("edit")) {
                ds.Refresh();
                if (!ds.Locate(QStringLiteral("PAC_CODPACIENTE"), cmd.value(1))) {
                    say(QStringLiteral("missing"));
                    continue;
                }
                ds.Edit();
                say(QStringLiteral("editing"));
            } else if (verb == QLatin1String("set")) {
                ds.setFieldValue(cmd.value(1), cmd.value(2));
                say(QStringLiteral("set"));
            } else if (verb == QLatin1String("get")) {
                say(QStringLiteral("value\t%1\t%2")
                        .arg(int(ds.State()))
                        .arg(ds.FieldByName(cmd.value(1)).toString()));
            } else if (verb == QLatin1String("post")) {
                ds.Post();
                say(QStringLiteral("posted\t%1")
                        .arg(ds.FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString()));
            } else if (verb == QLatin1String("delete")) {
                ds.Refresh();
                if (!ds.Locate(QStringLiteral("PAC_CODPACIENTE"), cmd.value(1))) {
                    say(QStringLiteral("missing"));
                    continue;
                }
                ds.Delete();
                say(QStringLiteral("deleted"));
            } else if (verb == QLatin1String("new")) {
                ds.Append();
                ds.setFieldValue(QStringLiteral("PAC_PACIENTE"), cmd.value(1));
                ds.setFieldValue(QStringLiteral("PAC_CODCONVENIO"), QStringLiteral("000001"));
                ds.Post();
                say(QStringLiteral("posted\t%1")
                        .arg(ds.FieldByName(QStringLiteral("PAC_CODPACIENTE")).toString()));
            } else if (verb == QLatin1String("insert")) {
                // N whole patients, as fast as the engine takes them; a save that fails is
                // counted, not retried here: the rules must get it through.
                const int count = cmd.value(1).toInt();
                int failed = 0;
                for (int i = 1; i <= count; ++i) {
                    const QString name = QStringLiteral("%1-%2").arg(cmd.value(2)).arg(i);
                    try {
                        saveUnit(dm, name, 1000 + i);
                    } catch (const std::exception& e) {
                        ++failed;
                        say(QStringLiteral("failure\t%1\t%2")
                                .arg(conditionOf(dm, e), QString::fromUtf8(e.what())));
                        ds.Cancel();
                    }
                }
                say(QStringLiteral("inserted\t%1").arg(failed));
            } else if (verb == QLatin1String("hold")) {
                // Another workstation's long write: the whole file locked for `ms`.
                QSqlQuery q = dm.newQuery();
                if (!q.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                    say(QStringLiteral("failed\t%1").arg(q.lastError().text()));
                    continue;
                }
                say(QStringLiteral("locked"));
                QThread::msleep(cmd.value(1).toULong());
                q.exec(QStringLiteral("COMMIT"));
                say(QStringLiteral("released"));
            } else if (verb == QLatin1String("quit")) {
                say(QStringLiteral("bye"));
                return 0;
            } else {
                say(QStringLiteral("unknown\t%1").arg(verb));
            }
        } catch (const std::exception& e) {
            say(QStringLiteral("conflict\t%1\t%2")
                    .arg(conditionOf(dm, e), QString::fromUtf8(e.what())));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        say(QStringLiteral("usage: station write DATABASE SEED | station serve DATABASE"));
        return 2;
    }
    // Nothing here may ask the user: a question would be answered by nobody.
    ScriptedInteraction script;
    ScopedInteraction scope(&script);
    TDM dm;
    if (!dm.ConfigDB(args.at(2))) {
        say(QStringLiteral("unopened\t%1").arg(dm.lastOpenError().text()));
        return 1;
    }
    RegisterRules rules(dm, nullptr);
    rules.install();
    say(QStringLiteral("ready"));
    if (args.at(1) == QLatin1String("write"))
        return write(dm, args.value(3).toUInt());
    return serve(dm);
}
