/*
 * Builds and sends the user's message to support. MenuContato asks for confirmation, the name, the
 * e-mail address and the message, then hands a draft to EscolheEnvioEmail. The draft's body comes
 * from PreencherMSG, which lists system and program details and, with a database connected, the
 * database path, connection details and the clinic register's first row. The typed name and
 * address live in two function-local statics that outlast each call. clinicRow reads the register
 * and turns any query failure into an empty row.
 */
#include "utilities/mail/supportmessage.h"

#include "billing/billingsql.h"
#include "core/brformat.h"
#include "core/machineid.h"
#include "core/traduz.h"
#include "data/base.h"
#include "utilities/mail/ownsender.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

namespace mail {

// The returned reference stays valid for the whole program, so a name typed once is still there
// the next time MenuContato runs.
QString& ImputDlgNome() {
    static QString name;
    return name;
}

QString& ImputDlgEmail() {
    static QString email;
    return email;
}

namespace {

// The clinic register's first row, by column; empty when there is none.
QVariantList clinicRow(TDM& dm, const QStringList& columns) {
    // Any std::exception from the query gives an empty row; callers read it with value(i), so
    // every field then comes out as an empty string.
    try {
        const QList<QVariantList> rows =
            billingsql::readAll(dm,
                                QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM EMPRESA ORDER BY EMP_CONTROLE"),
                                {}, static_cast<int>(columns.size()));
        return rows.isEmpty() ? QVariantList() : rows.first();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QStringList PreencherMSG(TDM& dm, const QString& name, const QString& email) {
    QStringList lines;
    lines << QStringLiteral("Sistema Operacional: ") + QSysInfo::prettyProductName() +
                 QStringLiteral(" (Versão ") + QSysInfo::productVersion() + QLatin1Char(')');
    const QString program = QCoreApplication::applicationFilePath();
    lines << QStringLiteral("Nome do Programa: ") + QCoreApplication::applicationName()
          << QStringLiteral("Módulo: ") + program
          << QStringLiteral("Número da Versão: ") + QCoreApplication::applicationVersion()
          << QStringLiteral("Data e Hora do Arquivo: ") +
                 BrFormat::dateTime(QFileInfo(program).lastModified());
    lines << QStringLiteral("Nome do Usuário: ") + name
          << QStringLiteral("E-mail do Usuário: ") + email;
    // Without a database the body stops after the user's name and address.
    if (!dm.Connected())
        return lines;
    lines << QStringLiteral("Path do Banco de Dados: ") + dm.ArqABS
          << QStringLiteral("Conexões Simultãneas: ") +
                 QString::number(dm.GetDBConnectionsCount ? dm.GetDBConnectionsCount() : 1)
          << QStringLiteral("Conexão Atual: ") + MaquinaID();
    const QList<QPair<const char*, const char*>> fields = {
        {"Nome da Empresa: ", "EMP_EMPRESA"},
        {"Endereço: ", "EMP_ENDERECO"},
        {"Bairro: ", "EMP_BAIRRO"},
        {"Cidade: ", "EMP_CIDADE"},
        {"Estado: ", "EMP_ESTADO"},
        {"CEP: ", "EMP_CEP"},
        {"Telefone: ", "EMP_TELEFONE"},
        {"FAX: ", "EMP_FAX"},
        {"CGC: ", "EMP_CGC"},
        {"Inscrição Estadual: ", "EMP_INSCRICAO"}};
    QStringList columns;
    for (const auto& f : fields)
        columns << QString::fromLatin1(f.second);
    const QVariantList row = clinicRow(dm, columns);
    // One line per field in the order of fields, all ten written even when the register is empty.
    for (qsizetype i = 0; i < fields.size(); ++i)
        lines << QString::fromUtf8(fields[i].first) + row.value(i).toString();
    return lines;
}

bool MenuContato(TDM& dm, const QString& caFile) {
    const QString title = QCoreApplication::applicationName();
    if (ExibeMensagem(QStringLiteral("Você pode enviar uma mensagem ao desenvolvedor responsável "
                                     "pelo programa '") +
                          title +
                          QStringLiteral("' descrevendo suas dúvidas e/ou sugestões relativas ao "
                                         "funcionamento do sistema! Deseja continuar?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return false;
    // With a database the address is refilled from the register's EMP_EMAIL on each run, replacing
    // whatever was typed last time.
    if (dm.Connected()) {
        const QVariantList row = clinicRow(dm, {QStringLiteral("EMP_EMAIL")});
        ImputDlgEmail() = row.value(0).toString().trimmed();
    }
    // Cancelling any of the three dialogs ends the command with false and sends nothing.
    if (!InputBoxDialog(QStringLiteral("Envio de E-Mail"), QStringLiteral("Digite o seu Nome"),
                        QChar(), QString(), ImputDlgNome()))
        return false;
    if (!InputBoxDialog(QStringLiteral("Envio de E-Mail"),
                        QStringLiteral("Digite o seu endereço de E-Mail"), QChar(), QString(),
                        ImputDlgEmail()))
        return false;
    // MailMessageDialog: the message, up to 5000 characters.
    QString message;
    if (!InputBoxDialog(QStringLiteral("Digite a sua mensagem"),
                        QStringLiteral("Mensagem de E-mail"), QChar(), QString(), message))
        return false;
    // Checked only after all three dialogs; blank or space-only entries stop the command here.
    if (ImputDlgNome().trimmed().isEmpty() || ImputDlgEmail().trimmed().isEmpty()) {
        ExibeMensagem(QStringLiteral("Preenchimento insuficiente dos campos detectado!"),
                      mtInformation, mbOK);
        return false;
    }
    const QString support = supportAddress();
    if (support.isEmpty()) {
        ExibeMensagem(QStringLiteral("O endereço de e-mail do suporte não foi configurado "
                                     "(\"EmailSuporte\")."),
                      mtInformation, mbOK);
        return false;
    }
    QStringList lines = PreencherMSG(dm, ImputDlgNome(), ImputDlgEmail());
    // A message of 6200 characters is cut to its first 5000.
    lines << QStringLiteral("Mensagem do Usuário: ") + message.left(5000);
    Draft draft;
    draft.to = {{QString(), support}};
    draft.subject = QStringLiteral("Dúvidas/Sugestões");
    draft.body = lines.join(QLatin1Char('\n'));
    const QString typed = ImputDlgEmail().trimmed();
    // The typed address is passed on only when validAddress accepts it; otherwise an empty string
    // goes in its place.
    return EscolheEnvioEmail(draft, true, validAddress(typed) ? typed : QString(), caFile);
}

} // namespace mail
