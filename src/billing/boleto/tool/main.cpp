// tavorine-boleto: reads one JSON object (the keys of a boleto) on standard input and prints
// the barcode and the printed linha digitável; with --retorno FILE prints each title of a
// bank return file as one JSON line. Bad input: a message on standard error, exit status 2.

#include "billing/boleto/boleto.h"
#include "billing/boleto/cnab.h"
#include "billing/boleto/request.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr int badInput = 2;

int refuse(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    return badInput;
}

int printBoleto() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return refuse(QStringLiteral("Não foi possível ler a entrada."));
    // One object; a boleto's keys are a few hundred bytes.
    const QByteArray bytes = in.read(1 << 20);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("A entrada deve ser um objeto JSON."));
    const boleto::Result<boleto::Request> request = boleto::parseRequest(doc.object());
    if (!request)
        return refuse(request.error());
    const boleto::Result<QString> bc = boleto::barcode(request->account, request->title);
    if (!bc)
        return refuse(bc.error());
    const QString linha = boleto::printedLinha(boleto::linhaDigitavel(*bc));
    std::printf("%s\n%s\n", bc->toLatin1().constData(), linha.toLatin1().constData());
    return 0;
}

QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Read twice: a malformed file prints nothing but its message, and memory stays flat on long
// files.
int printReturn(const QString& path) {
    const auto ignore = [](const boleto::ReturnedTitle&) {
        return true;
    };
    const boleto::Result<boleto::ReturnSummary> checked = boleto::readReturnFile(path, ignore);
    if (!checked)
        return refuse(checked.error());
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return refuse(QStringLiteral("Não foi possível escrever a saída."));
    const auto print = [&](const boleto::ReturnedTitle& t) {
        QJsonObject o;
        o.insert(QStringLiteral("linha"), t.line);
        o.insert(QStringLiteral("nosso_numero"), t.nossoNumero);
        o.insert(QStringLiteral("ocorrencia"), t.occurrence);
        o.insert(QStringLiteral("valor_titulo"), t.faceValue.cents());
        o.insert(QStringLiteral("valor_pago"), t.paidValue.cents());
        o.insert(QStringLiteral("pago"), t.paid);
        o.insert(QStringLiteral("vencimento"), dateText(t.due));
        o.insert(QStringLiteral("data_ocorrencia"), dateText(t.occurrenceDate));
        o.insert(QStringLiteral("data_credito"), dateText(t.creditDate));
        out.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        out.write("\n");
        return true;
    };
    const boleto::Result<boleto::ReturnSummary> printed = boleto::readReturnFile(path, print);
    if (!printed)
        return refuse(printed.error()); // the file changed between the two readings
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return printBoleto();
    if (args.size() == 2 && args[0] == QLatin1String("--retorno"))
        return printReturn(args[1]);
    return refuse(QStringLiteral("Uso: tavorine-boleto < boleto.json | tavorine-boleto --retorno "
                                 "ARQUIVO"));
}
