// tavorine-boleto: reads one JSON object (the keys of a boleto) on standard input and prints
// the barcode and the printed linha digitável; with --retorno FILE prints each title of a
// bank return file as one JSON line. Bad input: a message on standard error, exit status 2.

#include "billing/boleto/boleto.h"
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return printBoleto();
    return refuse(QStringLiteral("Uso: tavorine-boleto < boleto.json | tavorine-boleto --retorno "
                                 "ARQUIVO"));
}
