/*
 * Builds a clinic database with one company, one doctor, six patients and nine appointments,
 * opened by two connections that stand for two workstations. The tests then check template
 * filling, mobile number normalising, WhatsApp links, the template window, the claiming of
 * appointments and the e-mail command. init and cleanup run around each test, so every one starts
 * from a new database path and an empty outbox. Prompts go to a scripted interaction whose
 * recorded questions the tests read back. The SMTP tests point a stored mail account at a local
 * test server and inspect what it received.
 */
#include "data/datatestsupport.h"

#include "access/mailusercontrol.h"
#include "core/brformat.h"
#include "core/keyring.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "scheduling/reminders.h"
#include "utilities/mail/outbox.h"
#include "utilities/mail/remindermail.h"
#include "utilities/mail/reminderwindow.h"

#include "smtptestserver.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QUrlQuery>

// Appointment reminders: the template filled, the WhatsApp address, each appointment claimed
// once whatever the number of workstations, and the e-mail run with its summary.
class TestReminders : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TDM> m_dm;
    // Built over the same path as m_dm in init, so what one writes the other must see.
    std::unique_ptr<TDM> m_other; // a second workstation on the same database
    // A fixed day keeps every date in expected texts, such as 10/03/2027, stable.
    const QDate m_day = QDate(2027, 3, 10);

    static bool exec(TDM& dm, const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = dm.newQuery();
        return dm.ProcessaSQL(q, sql, true, values);
    }
    bool patient(const QString& code, const QString& name, const QVariant& email,
                 const QVariant& mobile = {}) {
        return exec(*m_dm,
                    "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                    "PAC_EMAIL, PAC_CELULAR) VALUES (?, '000001', ?, ?, ?)",
                    {code, name, email, mobile});
    }
    bool appointment(int key, const QString& patientCode, const QString& time,
                     const QString& status, const QDate& date = {}) {
        return exec(*m_dm,
                    "INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
                    "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS) VALUES "
                    "(?, ?, '000001', ?, ?, 'Não', ?)",
                    {patientCode, key, date.isValid() ? date : m_day, time, status});
    }
    // Only Message-kind questions are kept, in the order asked, so input prompts do not count.
    QStringList messages() const {
        QStringList out;
        for (const auto& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }
    // StrictMode parsing with FullyDecoded turns the link's "text" field back into the exact text,
    // which lets tests compare it to the original.
    static QString textOf(const QString& url) {
        return QUrlQuery(QUrl(url, QUrl::StrictMode)).queryItemValue("text", QUrl::FullyDecoded);
    }

private slots:
    void init() {
        m_script.clear();
        // Routes every question and message of the code under test to the script instead of a
        // dialog.
        setInteraction(&m_script);
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        TAVORINE_USE_ENGINE_OF_ROW();
        const QString path = freshDatabasePath(QStringLiteral("lembretes.ABS"));
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(path));
        m_other = std::make_unique<TDM>();
        // Second connection to the same file: the other workstation.
        QVERIFY(m_other->ConfigDB(path));
        QVERIFY(exec(*m_dm,
                     "INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, "
                     "EMP_CIDADE, EMP_ESTADO, EMP_TELEFONE) VALUES ('000001', ?, ?, ?, ?, ?, ?)",
                     {"CLÍNICA SÃO JOSÉ & FILHOS", "RUA DAS AÇUCENAS, 12", "CENTRO", "CAMPINAS",
                      "SP", "(19) 3232-1010"}));
        QVERIFY(exec(*m_dm,
                     "INSERT INTO MEDICO (MED_CODMEDICO, MED_MEDICO, MED_CODESPECIALIDADE) "
                     "VALUES ('000001', ?, '000001')",
                     {"DRA. CONCEIÇÃO"}));
        // Two booked times for one patient (given out of order), a cancelled and an attended
        // one that get no reminder, a patient without an address, one with an invalid one,
        // one whose address is refused by the server, and a booking of another day.
        QVERIFY(patient("000001", "JOÃO D'ÁVILA", "joao@teste.local", "(11) 98765-4321"));
        // Mobile "1234" is too short, so the WhatsApp reminder for key 4 must refuse it.
        QVERIFY(patient("000002", "SEM EMAIL", QVariant(), "1234"));
        QVERIFY(patient("000003", "ANA #1", "ana@teste.local"));
        // "ana@" has no domain and counts as an address that cannot be used.
        QVERIFY(patient("000004", "INVÁLIDO", "ana@"));
        QVERIFY(patient("000005", "RECUSADO", "recusa1@teste.local"));
        QVERIFY(patient("000006", "ATENDIDO", "atendido@teste.local"));
        // Keys 1 and 2 are inserted 14:30 first, so tests can show that the visits come back
        // sorted by time.
        QVERIFY(appointment(1, "000001", "14:30", "Marcada"));
        QVERIFY(appointment(2, "000001", "08:00", "Marcada"));
        QVERIFY(appointment(3, "000001", "10:00", "Cancelada"));
        QVERIFY(appointment(4, "000002", "09:00", "Marcada"));
        QVERIFY(appointment(5, "000003", "09:30", "Marcada"));
        QVERIFY(appointment(6, "000004", "11:00", "Marcada"));
        QVERIFY(appointment(7, "000005", "15:00", "Marcada"));
        QVERIFY(appointment(8, "000006", "16:00", "Atendida"));
        // Same patient and time as key 5, but on the next day, so no list for m_day may include
        // it.
        QVERIFY(appointment(9, "000003", "09:30", "Marcada", m_day.addDays(1)));
    }
    void cleanup() {
        // Entries are removed one by one, so a refused message from command cannot spill into
        // later tests.
        for (const mail::OutboxEntry& e : mail::Outbox().entries())
            mail::Outbox().remove(e.id);
        // Both connections are closed before dropTestDatabases removes the files they use.
        m_other.reset();
        m_dm.reset();
        m_controller.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Placeholders replaced once each, whatever the values hold; the rest of the text kept.
    void fill_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // {horarios} becomes one "time - professional" line per visit, joined by line breaks, in
        // visit order.
        QTest::newRow("accents and line break")
            << "Olá, {paciente}!\nDia {data}:\n{horarios}"
            << "JOSÉ CONCEIÇÃO"
            << "Olá, JOSÉ CONCEIÇÃO!\nDia 10/03/2027:\n08:00 - DRA. Ç\n14:30 - DR. B";
        // {profissional} lists the professionals joined by ", ", in visit order.
        QTest::newRow("clinic") << "{clinica} | {endereco} | {telefone} | {profissional}"
                                << "X"
                                << "C & A #1 | RUA 1 - CENTRO - CAMPINAS/SP | (19) 3232-1010 | "
                                   "DRA. Ç, DR. B";
        // The patient's name holds "{data}", yet it stays as typed: replacement is a single pass,
        // and values are never scanned again.
        QTest::newRow("value holding a placeholder") << "{paciente} em {data}"
                                                     << "{data} & #"
                                                     << "{data} & # em 10/03/2027";
        // Unknown names and a brace that never closes are left as written.
        QTest::newRow("unknown and unfinished braces") << "{nome} {paciente"
                                                       << "ANA"
                                                       << "{nome} {paciente";
        // Placeholder names match regardless of case.
        QTest::newRow("capitals") << "{PACIENTE}"
                                  << "ANA"
                                  << "ANA";
    }
    void fill() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        reminders::PatientDay day;
        day.name = name;
        day.date = m_day;
        day.visits = {{1, "08:00", "DRA. Ç"}, {2, "14:30", "DR. B"}};
        const reminders::Clinic clinic{"C & A #1", "RUA 1 - CENTRO - CAMPINAS/SP",
                                       "(19) 3232-1010"};
        QCOMPARE(reminders::fill(text, day, clinic), expected);
    }

    void mobile_data() {
        QTest::addColumn<QString>("raw");
        // Every kept result is an area code plus the number, 10 or 11 digits, with no country
        // code.
        QTest::addColumn<QString>("digits"); // empty: refused
        QTest::newRow("spaces and parentheses") << "(11) 98765-4321"
                                                << "11987654321";
        QTest::newRow("+55") << "+55 (11) 98765-4321"
                             << "11987654321";
        // 13 digits starting with 55: the country code is dropped, leaving 11.
        QTest::newRow("55 glued") << "5511987654321"
                                  << "11987654321";
        // The trunk 0 is dropped: 011987654321 becomes 11987654321.
        QTest::newRow("trunk 0") << "011 98765-4321"
                                 << "11987654321";
        QTest::newRow("landline with 0") << "0 19 3232 1010"
                                         << "1932321010";
        // With only 11 digits, 55 is the area code and is kept.
        QTest::newRow("area code 55") << "(55) 99123-4567"
                                      << "55991234567";
        QTest::newRow("area code 55 with +55") << "+55 55 99123-4567"
                                               << "55991234567";
        QTest::newRow("no area code") << "98765-4321"
                                      << "";
        // 14 digits once 55 is removed it is still too many, so the number is refused.
        QTest::newRow("too long") << "+55 (11) 98765-43210"
                                  << "";
        QTest::newRow("too short") << "1234"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("letters only") << "não tem"
                                      << "";
    }
    void mobile() {
        QFETCH(QString, raw);
        QFETCH(QString, digits);
        const std::optional<QString> got = reminders::mobileDigits(raw);
        // A refused number (nullopt) becomes an empty string, matching the empty expected value.
        QCOMPARE(got.value_or(QString()), digits);
    }

    // The text rides whole in one "text" field: "&", "#", "+", "ç" and line breaks encoded.
    void whatsAppUrl() {
        const QString text = QString::fromUtf8("Olá & até já #2 + ç?=x\nlinha 2 100%");
        const QUrl url = reminders::whatsAppUrl("11987654321", text);
        const QString s = url.toString(QUrl::FullyEncoded);
        // The link always starts with country code 55 before the stored digits.
        QVERIFY2(s.startsWith("https://wa.me/5511987654321?text="), qPrintable(s));
        // An unencoded "#" would start a fragment and "&" a new field, and either would cut the
        // text short.
        QVERIFY(!s.contains('#'));
        QCOMPARE(s.count('&'), 0);
        QCOMPARE(textOf(s), text);
    }

    // The tile's reminder: the patient's booked times of the day in the default template, the
    // clinic's data; no valid mobile number, the message.
    void whatsAppReminder_data() { addEngineRows(); }
    void whatsAppReminder() {
        // The argument is an appointment key; key 1 gives patient 000001's whole day.
        const reminders::WhatsApp w = reminders::whatsAppReminder(*m_dm, 1);
        QVERIFY(w.problem.isEmpty());
        const QString s = w.url.toString(QUrl::FullyEncoded);
        QVERIFY(s.startsWith("https://wa.me/5511987654321?text="));
        const QString text = textOf(s);
        QVERIFY2(text.startsWith(QString::fromUtf8("Olá, JOÃO D'ÁVILA!\n")), qPrintable(text));
        QVERIFY(text.contains("10/03/2027"));
        // Both booked times in time order, though they were inserted the other way round; the
        // cancelled 10:00 is left out.
        QVERIFY(text.contains(QString::fromUtf8("08:00 - DRA. CONCEIÇÃO\n14:30 - DRA. CONCEIÇÃO")));
        QVERIFY(!text.contains("10:00")); // cancelled
        QVERIFY(text.contains(QString::fromUtf8(
            "CLÍNICA SÃO JOSÉ & FILHOS\nRUA DAS AÇUCENAS, 12 - CENTRO - CAMPINAS/SP\n"
            "Telefone: (19) 3232-1010")));
        // Key 4's patient has the mobile "1234", which mobileDigits refuses.
        QCOMPARE(reminders::whatsAppReminder(*m_dm, 4).problem,
                 QString::fromUtf8("O paciente não possui um número de celular válido!"));
        // Key 5's patient has no mobile at all, which gives a separate message.
        QCOMPARE(reminders::whatsAppReminder(*m_dm, 5).problem, reminders::NoMobile);

        // The clinic's own template, kept in its table.
        QVERIFY(reminders::writeTemplate(*m_dm, {"Lembrete", "Oi {paciente}, {horarios}"}));
        // Written through m_dm and read through m_other with key 2, the same patient's day: the
        // template is stored in the database, not kept in memory.
        QCOMPARE(
            textOf(reminders::whatsAppReminder(*m_other, 2).url.toString(QUrl::FullyEncoded)),
            QString::fromUtf8("Oi JOÃO D'ÁVILA, 08:00 - DRA. CONCEIÇÃO\n14:30 - DRA. CONCEIÇÃO"));
    }

    // "Modelo do Lembrete de Consulta": the default shown until the clinic keeps its own, kept
    // whole (accents, line breaks) for every workstation; "Restaurar Padrão" brings it back.
    void templateWindow() {
        ReminderTemplateWindow window(*m_dm);
        // With nothing stored yet, the window shows the default body.
        QCOMPARE(window.value().body, reminders::defaultTemplate().body);
        const reminders::Template own{QString::fromUtf8("Atenção: {data}"),
                                      QString::fromUtf8("Olá {paciente},\nsessão às "
                                                        "{horarios}.\n\nAté já & obrigado!")};
        window.subjectEdit()->setText(own.subject);
        window.bodyEdit()->setPlainText(own.body);
        QVERIFY(window.save());
        // Read through the other connection, so save must have written to the database.
        const reminders::Template kept = reminders::readTemplate(*m_other);
        QCOMPARE(kept.subject, own.subject);
        QCOMPARE(kept.body, own.body);
        ReminderTemplateWindow again(*m_other);
        QCOMPARE(again.value().body, own.body);
        again.findChild<QPushButton*>("RestaurarPadrao")->click();
        // Restaurar Padrão resets the window's fields only; nothing is saved until the window is
        // confirmed.
        QCOMPARE(again.value().subject, reminders::defaultTemplate().subject);
        QCOMPARE(reminders::readTemplate(*m_dm).body, own.body); // not kept until OK
    }

    // Two workstations over the same day: the second read the list before the first claimed
    // it, yet claims none of them; each appointment is claimed exactly once.
    void twoWorkstations_data() { addEngineRows(); }
    void twoWorkstations() {
        // Listed before any claim: the five patients with a booked ("Marcada") time on m_day.
        // ATENDIDO only has an attended visit, and key 9 is on another day.
        const auto seenByOther = reminders::dayReminders(*m_other, m_day);
        QVERIFY(seenByOther);
        QStringList names;
        for (const auto& d : *seenByOther)
            names << d.name;
        QCOMPARE(names,
                 (QStringList{"JOÃO D'ÁVILA", "SEM EMAIL", "ANA #1", "INVÁLIDO", "RECUSADO"}));
        QCOMPARE(seenByOther->first().visits.size(), 2);
        QCOMPARE(seenByOther->first().visits.first().time, QString("08:00"));

        // Only patients with a usable address get a message: JOÃO, ANA and RECUSADO; RECUSADO's
        // address is well formed, and the server refuses it only when sending.
        const auto first = mail::prepareReminders(*m_dm, m_day, "clinica@teste.local");
        QVERIFY(first);
        QCOMPARE(first->patients, (QStringList{"JOÃO D'ÁVILA", "ANA #1", "RECUSADO"}));
        // SEM EMAIL (no address) and INVÁLIDO ("ana@") are counted, not claimed.
        QCOMPARE(first->summary.noAddress, 2);

        const auto second = mail::prepareReminders(*m_other, m_day, "clinica@teste.local");
        QVERIFY(second);
        // All three mailable patients are already claimed by the first workstation, so the second
        // gets no message, yet it still counts the two without an address.
        QVERIFY(second->messages.isEmpty());
        QCOMPARE(second->summary.noAddress, 2);
        // The other workstation's list was read before the first claimed: claiming from it
        // takes only what nobody claimed (here the appointments without an address).
        QList<qint64> keys;
        for (const auto& d : *seenByOther)
            for (const auto& v : d.visits)
                keys << v.key;
        // Keys 1, 2, 4, 5, 6 and 7 from the stale list; 1, 2, 5 and 7 were claimed by the first
        // run, so only 4 and 6 remain.
        const auto late = reminders::claim(*m_other, keys, "E-mail");
        QVERIFY(late);
        QCOMPARE(*late, (QSet<qint64>{4, 6})); // the two left: no usable address
        // Each reminded appointment appears once; 3, 8 and 9 never do.
        QCOMPARE(rows(*m_dm, "SELECT LE_CONTROLE FROM LEMBRETEENVIO ORDER BY LE_CONTROLE"),
                 (QList<QVariantList>{{1}, {2}, {4}, {5}, {6}, {7}}));
    }

    // The command: the day asked, one message per patient to the server, the summary; a
    // refused address stays in the outbox and is not claimed again by the next run.
    void command_data() { addEngineRows(); }
    void command() {
        // A test keyring service keeps the account secret apart from any real one.
        Keyring::setService(QStringLiteral("TavorineTeste"));
        SmtpTestServer server("refuse");
        QVERIFY(server.port() > 0);
        MailUserControl::Account a = server.programAccount(QStringLiteral("envio@teste.local"));
        QVERIFY(MailUserControl::writeAccount(a));
        // Entries may already exist, so the check below counts only the growth.
        const int kept = static_cast<int>(mail::Outbox().entries().size());

        // Answers the date question; the question's own default is checked just after.
        m_script.answerInput(BrFormat::date(m_day));
        mail::LembretesEmail(*m_dm, server.caFile());
        // The date offered by default is tomorrow.
        QCOMPARE(m_script.asked().first().input.value,
                 BrFormat::date(QDate::currentDate().addDays(1)));
        const QStringList told = messages();
        QCOMPARE(told.size(), 1);
        // Sent 2 (JOÃO, ANA), no valid address 2, failed 1, then a line per failure starting with
        // the patient's name.
        QVERIFY2(told.first().startsWith(
                     QString::fromUtf8("Lembretes de consulta do dia 10/03/2027:\nEnviados: 2\n"
                                       "Sem e-mail válido: 2\nFalharam: 1\n\nRECUSADO: ")),
                 qPrintable(told.first()));
        const QList<QJsonObject> got = server.arrivals();
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0]["to"].toArray().first().toString(), QString("joao@teste.local"));
        QCOMPARE(got[0]["subject"].toString(),
                 QString::fromUtf8("Lembrete de consulta - CLÍNICA SÃO JOSÉ & FILHOS"));
        // Mail lines end in CRLF; converting them lets the expected text use plain line breaks.
        const QString text = got[0]["text"].toString().replace("\r\n", "\n");
        QVERIFY2(text.contains(QString::fromUtf8("08:00 - DRA. CONCEIÇÃO\n14:30 - DRA. CONCEIÇÃO")),
                 qPrintable(text));
        QCOMPARE(got[1]["to"].toArray().first().toString(), QString("ana@teste.local"));
        QCOMPARE(mail::Outbox().entries().size(), kept + 1);
        // The refused message stays in the outbox, with the refused address still pending.
        QCOMPARE(mail::Outbox().entries().last().pending, QStringList{"recusa1@teste.local"});

        // Again: nothing left to send, nothing sent twice.
        m_script.clear();
        m_script.answerInput(BrFormat::date(m_day));
        mail::LembretesEmail(*m_dm, server.caFile());
        // Every appointment of the day is claimed by now, so nothing is sent and the refused one
        // is not retried; the two without an address are counted again.
        QVERIFY(messages().first().contains("Enviados: 0\nSem e-mail válido: 2\nFalharam: 0"));
        QCOMPARE(server.arrivals().size(), 2);

        // A date that is none.
        m_script.clear();
        m_script.answerInput("31/02/2027");
        mail::LembretesEmail(*m_dm, server.caFile());
        // 31/02/2027 is no real date, so the run stops with this single message.
        QCOMPARE(messages(), QStringList{QString::fromUtf8("Data inválida: 31/02/2027")});
    }

    // At start, with the setting on: tomorrow's reminders in the background, no question.
    void atStart() {
        Keyring::setService(QStringLiteral("TavorineTeste"));
        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        MailUserControl::Account a = server.programAccount(QStringLiteral("envio@teste.local"));
        QVERIFY(MailUserControl::writeAccount(a));
        const QDate tomorrow = QDate::currentDate().addDays(1);
        // Only JOÃO's two times and SEM EMAIL's one move to tomorrow.
        QVERIFY(exec(*m_dm,
                     "UPDATE AGENDACONSULTA SET AGE_DATACONSULTA = ? WHERE AGE_CONTROLE "
                     "IN (1, 2, 4)",
                     {tomorrow}));

        mail::setRemindAtStart(false);
        // With the setting off, nothing starts and false is returned.
        QVERIFY(!mail::startReminders(*m_dm, server.caFile()));
        mail::setRemindAtStart(true);
        QVERIFY(mail::startReminders(*m_dm, server.caFile()));
        // Blocks until the background run ends, so the checks below see its results.
        mail::waitForStartReminders();
        // Turned off again so the setting does not carry over to other tests.
        mail::setRemindAtStart(false);
        // The background run asks nothing, not even the date.
        QVERIFY(m_script.asked().isEmpty());
        QCOMPARE(server.arrivals().size(), 1);
        QCOMPARE(server.arrivals().first()["to"].toArray().first().toString(),
                 QString("joao@teste.local"));
        // JOÃO's keys 1 and 2; key 4 has no address and stays unclaimed, as in twoWorkstations.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM LEMBRETEENVIO").toInt(), 2);
        // Nothing failed, so nothing was queued.
        QVERIFY(mail::Outbox().entries().isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestReminders)
#include "tst_reminders.moc"
