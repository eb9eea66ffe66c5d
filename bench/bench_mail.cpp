// The mail sender: 500 messages kept in the outbox and sent to the local test server
// (tests/utilities/smtpserver.py, STARTTLS with login) over one connection, each recorded.
//
//   bench_mail
//
// Goal: 500 messages queued and sent under 10 s. The server parses and writes every message
// it takes, so its own work is part of the figure.

#include "benchsupport.h"

#include "utilities/mail/mimemessage.h"
#include "utilities/mail/outbox.h"

#include "utilities/smtptestserver.h"

#include <QTemporaryDir>

namespace {

QList<mail::Outgoing> reminders(int count) {
    QList<mail::Outgoing> out;
    for (int i = 0; i < count; ++i) {
        mail::Message m;
        m.from = {QString::fromUtf8("Clínica São José"), QStringLiteral("clinica@teste.local")};
        m.to = {{QStringLiteral("Paciente %1").arg(i), QStringLiteral("p%1@teste.local").arg(i)}};
        m.subject = QString::fromUtf8("Lembrete: sua consulta de amanhã às 14:30");
        m.text = QString::fromUtf8("Olá, Paciente %1!\n\nLembramos a sua consulta de amanhã, "
                                   "15/12/2026, às 14:30, com a Dra. Ana Souza.\nEndereço: Rua "
                                   "das Flores, 123 — Centro.\nTelefone: (11) 3333-4444.")
                     .arg(i);
        out.append({m.from.address, mail::envelopeRecipients(m), *mail::build(m)});
    }
    return out;
}

void BM_QueueAndSend(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QList<mail::Outgoing> batch = reminders(count);
    const QStringList subjects(count, QStringLiteral("Lembrete"));
    for (auto _ : state) {
        state.PauseTiming();
        SmtpTestServer server(QStringLiteral("starttls"));
        if (server.port() == 0) {
            state.SkipWithError("the test server did not start");
            return;
        }
        mail::ServerAccount account = server.serverAccount(mail::Security::StartTls);
        QTemporaryDir folder;
        mail::Outbox outbox(folder.path());
        state.ResumeTiming();

        const QList<mail::SendResult> results =
            mail::queueAndSend(outbox, account, batch, subjects, false);

        state.PauseTiming();
        // A fast wrong run cannot pass: every message taken, the outbox empty, one connection.
        int sent = 0;
        for (const mail::SendResult& r : results)
            sent += r.sent() ? 1 : 0;
        if (sent != count || !outbox.entries().isEmpty() || server.arrivals().size() != count ||
            server.connections() != 1) {
            state.SkipWithError("not every message was sent over one connection");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["mensagens"] = count;
}
BENCHMARK(BM_QueueAndSend)
    ->Arg(500)
    ->ArgName("mensagens")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
