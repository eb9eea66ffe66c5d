/*
 * Turns an engine error (its condition, message text and class name) into the reaction the program
 * shows: a rule number, a kind and a Portuguese text. classifyError checks the engine conditions
 * for unique and not-null values first, then the conflicts with other workstations, then searches
 * the message for known phrases in a fixed order, with no regard to case. The first rule that
 * matches wins, so a message that fits two rules gets the earlier one. Field labels come from the
 * context's fieldLabel hook, and the file name and program title come from the context. Anything
 * unmatched falls to rule 37, the question about sending an error report.
 */
#include "core/errorrules.h"

#include <QStringList>

namespace {

using Kind = ErrorReaction::Kind;

// True when any needle occurs anywhere in `text`, ignoring case; an empty list gives false. Each
// needle is read as UTF-8, so the accented phrases further down match as written.
bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        if (text.contains(QString::fromUtf8(n), Qt::CaseInsensitive))
            return true;
    return false;
}

QString quoted(const QString& s) {
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Keeps the rule number with the reaction so callers can tell which branch answered; the kind
// defaults to a plain message.
ErrorReaction message(int rule, const QString& text, Kind kind = Kind::Message) {
    return {kind, text, rule};
}

// Without a fieldLabel hook every label is empty, and the callers fall back to other wording.
QString labelOf(const ErrorContext& ctx, const QString& table, const QString& column) {
    return ctx.fieldLabel ? ctx.fieldLabel(table, column) : QString();
}

// Between the first and the last single quotation mark.
QString betweenQuotes(const QString& text) {
    // Example: "Field 'nome' must have a value" gives "nome". With a single quotation mark, first
    // equals last, and with none both are -1; either way the text is empty.
    const qsizetype first = text.indexOf(QLatin1Char('\''));
    const qsizetype last = text.lastIndexOf(QLatin1Char('\''));
    return first >= 0 && last > first ? text.mid(first + 1, last - first - 1) : QString();
}

} // namespace

// The failing message is upper-cased inside double quotes, so "disk full" appears as "DISK FULL".
QString errorReportQuestion(const QString& message) {
    return QStringLiteral("Foi encontrado o erro ") + quoted(message.toUpper()) +
           QStringLiteral(". Este programa possui um recurso que possibilita enviar um e-mail com "
                          "um relatório técnico detalhado do erro ocorrido ao programador "
                          "responsável pelo desenvolvimento do sistema. Você deseja utilizar este "
                          "recurso para informá-lo do problema?");
}

ErrorReaction classifyError(const ErrorInfo& e, const ErrorContext& ctx) {
    const QString& m = e.message;
    // Copied once, because rules 18, 24, 28 and 32 all name the database file.
    const QString file = ctx.databaseFileName;
    // The title is wrapped in single quotation marks for rule 13, so "Agenda" reads as 'Agenda'.
    const QString title = QLatin1Char('\'') + ctx.title + QLatin1Char('\'');

    // 1: a unique key refused a value.
    if (e.condition == EngineCondition::UniqueViolation ||
        m.contains(QLatin1String("Constraint unique"), Qt::CaseInsensitive)) {
        const QString label = e.column.isEmpty() ? QString() : labelOf(ctx, e.table, e.column);
        if (!label.isEmpty())
            return message(1, QStringLiteral("Existe outro registro com as mesmas informações "
                                             "cadastradas no campo ") +
                                  quoted(label) +
                                  QStringLiteral(", estas informações não podem se repetir, por "
                                                 "favor efetue a alteração."));
        return message(1, QStringLiteral("Não é permitida a duplicação de registros."));
    }
    // 2: a required value is missing.
    if (e.condition == EngineCondition::NotNullViolation) {
        // Falls back to the raw column name. If that is empty too, the message quotes an empty
        // name.
        QString label = labelOf(ctx, e.table, e.column);
        if (label.isEmpty())
            label = e.column;
        return message(2, QStringLiteral("É obrigatório o preenchimento do campo ") +
                              quoted(label) + QLatin1Char('.'));
    }
    // 3 to 8: conflicts with other workstations.
    switch (e.condition) {
    case EngineCondition::TableLocked:
        return message(3, QStringLiteral("Todos os registros desta tabela estão bloqueados pois "
                                         "estão sendo utilizados por outro usuário na rede."));
    case EngineCondition::RecordInEdit:
        return message(
            4, QStringLiteral("O procedimento foi bloqueado pois este registro está em modo de "
                              "edição."));
    case EngineCondition::DeleteChanged:
        return message(5, QStringLiteral("O registro que você está tentando excluir foi alterado "
                                         "por outro usuário na rede."));
    case EngineCondition::DeleteDeleted:
        return message(6, QStringLiteral("O registro que você está tentando excluir já foi "
                                         "excluído por outro usuário na rede!"));
    case EngineCondition::EditChanged:
        return message(7, QStringLiteral("O registro que você está tentando editar foi alterado "
                                         "por outro usuário na rede."));
    case EngineCondition::EditDeleted:
        return message(8, QStringLiteral("O registro que você está tentando editar já foi "
                                         "excluído por outro usuário na rede!"));
    default:
        break;
    }
    // The field name is taken from the upper-cased message, between its first and last single
    // quotation marks. Example: "Field 'Nome' must have a value" gives "NOME".
    if (containsAny(m, {"must have a value", "deve ter um valor"}))
        return message(9, QStringLiteral("É obrigatório o preenchimento do campo ") +
                              quoted(betweenQuotes(m.toUpper())) + QLatin1Char('.'));
    if (containsAny(m, {"Bitmap image is not valid"}))
        return message(10, QStringLiteral("A imagem está corrompida ou em formato inválido."));
    if (containsAny(m, {"is not a valid value for field", "Não é um valor válido para o campo"}))
        return message(
            11, QStringLiteral("Este não é um valor válido para ser preenchido neste campo!"));
    // Messages with "is not a valid integer value for field" are caught here. The same phrase
    // without "for field" reaches rule 33 instead, which shows nothing.
    if (containsAny(m, {"is not a valid integer value for field"}))
        return message(12, QStringLiteral("Este não é um número inteiro válido para ser "
                                          "preenchido neste campo!"));
    if (containsAny(m, {"A call to an OS function failed"}))
        return message(13, QStringLiteral("A memória RAM livre deste computador está lotada, "
                                          "feche alguns programas que estão em execução e "
                                          "residentes na memória para liberar o espaço "
                                          "necessário que o ") +
                               title + QStringLiteral(" necessita para funcionar!"));
    if (containsAny(m, {"Invalid input value.  Use escape key to abandon changes"}))
        return message(14, QStringLiteral("O valor inserido é inválido, aperte a tecla ESC sobre "
                                          "o campo de edição para abandonar esta alteração!"));
    if (containsAny(m, {"System Error.  Code: 1157", "ACCESS VIOLATION AT ADDRESS 00985002"}))
        return message(15, QStringLiteral("Instale um gerenciador de e-mails em seu sistema para "
                                          "poder usar este recurso!"));
    if (containsAny(m, {"Socket Error # 11004", "Socket Error # 11001", "Socket Error # 11002",
                        "404 Not Found", "Socket Error # 10060"}))
        return message(16, QStringLiteral("Arquivo não encontrado ou indisponível no momento, "
                                          "verifique sua conexão com a internet ou tente "
                                          "novamente mais tarde!"));
    if (containsAny(m, {"Socket Error # 10054"}))
        return message(17, QStringLiteral("Houve uma interrupção no acesso, verifique sua conexão "
                                          "com a internet ou tente novamente mais tarde!"));
    // Either the engine condition or the phrase is enough. The text names the database file from
    // the context.
    if (e.condition == EngineCondition::ReadOnly ||
        containsAny(m, {"CANNOT MODIFY A READ-ONLY DATASET"}))
        return message(18, QStringLiteral("O banco de dados ") + file +
                               QStringLiteral(" não possui permissão de gravação pela rede!"));
    if (containsAny(m, {"Connection Closed Gracefully"}))
        return message(19, QStringLiteral("O processo de download foi cancelado!"));
    // These rules carry no text: the kind alone tells the caller what to do, here report a damaged
    // database and then end.
    if (containsAny(
            m, {"Cannot Get File Size for file:", "NATIVE ERROR: 10026", "NATIVE ERROR: 10303"}))
        return message(20, QString(), Kind::DamagedDatabaseThenEnd);
    if (containsAny(m, {"Mailslot already exists"}))
        return message(21, QString(), Kind::EndSilently);
    if (e.condition == EngineCondition::Damaged || containsAny(m, {"DECRYPT PAGE ERROR"}))
        return message(22, QString(), Kind::DamagedDatabase);
    // mid(19) skips the 19 characters of "Cannot create file ", so the rest is taken as the file
    // name. This matches only when the message begins with that phrase, while the search itself
    // finds it anywhere.
    if (containsAny(m, {"Cannot create file"}))
        return message(23, QStringLiteral("O arquivo '") + m.mid(19) +
                               QStringLiteral("' não pode ser gerado, pode estar em uso ou "
                                              "indisponível para leitura ou gravação!"));
    if (containsAny(m, {"Cannot free not commited pages"}))
        return message(24, QStringLiteral("Ocorreu o erro '") + m +
                               QStringLiteral("', isso indica que algum programa externo está "
                                              "impedindo a leitura do banco de dados ") +
                               file +
                               QStringLiteral(", consulte o tópico \"Erros conhecidos\" do "
                                              "conteúdo do arquivo de ajuda para maiores "
                                              "informações."));
    // mid(17) skips the 17 characters of "Cannot open file " in the same way.
    if (containsAny(m, {"Cannot open file"}))
        return message(25, QStringLiteral("O arquivo '") + m.mid(17) +
                               QStringLiteral("' não pode ser acessado, pode estar em uso ou "
                                              "indisponível para leitura ou gravação!"));
    if (containsAny(m, {"Unknown picture file extension"})) {
        // The extension is read between the first "(" and the last ")". Example: "Unknown picture
        // file extension (.xyz)" gives ".xyz". Without both brackets in that order, it is empty.
        const qsizetype open = m.indexOf(QLatin1Char('('));
        const qsizetype close = m.lastIndexOf(QLatin1Char(')'));
        const QString ext =
            open >= 0 && close > open ? m.mid(open + 1, close - open - 1) : QString();
        return message(26, QStringLiteral("A extenção '") + ext +
                               QStringLiteral("' não representa um formato de imagem válido!"));
    }
    // The original message is kept, and the advice about a larger paper size is added after it.
    if (containsAny(m, {"Posição de impressão excede o espaço disponível na página"}))
        return message(27, m + QStringLiteral(" Altere o tamanho do papel nas configurações de "
                                              "sua impressora para uma folha com maiores "
                                              "dimensões."));
    if (e.condition == EngineCondition::ConnectionLimit || containsAny(m, {"Native error: 20094"}))
        return message(28, QStringLiteral("O banco de dados ") + file +
                               QStringLiteral(" não admite mais computadores conectados ao mesmo "
                                              "tempo neste momento. Feche o programa em algum "
                                              "outro computador da rede ou tente novamente mais "
                                              "tarde."));
    if (containsAny(m, {"File is open in read-only mode"}))
        return message(29, QStringLiteral("O arquivo está aberto no modo \"Somente Leitura\" e "
                                          "não permite gravação!"));
    if (containsAny(m, {"Screen printer does not support printing"}))
        return message(30, QStringLiteral("A impressora padrão não foi identificada, remova "
                                          "completamente a impressora e reinstale-a!"));
    if (containsAny(m, {"VALOR DE ENTRADA INVáLIDO"}))
        return message(31, QString(), Kind::AbandonEdit);
    // The text match needs both phrases, so a failed table change that was not in exclusive mode
    // goes on to later rules. After the message the program ends.
    if (e.condition == EngineCondition::StructureInUse ||
        (containsAny(m, {"ERROR ALTERING TABLE"}) && containsAny(m, {"IN EXCLUSIVE MODE"})))
        return message(32,
                       QStringLiteral("Este programa está tentando atualizar a estrutura do banco "
                                      "de dados ") +
                           file +
                           QStringLiteral(" que está em uso por outros usuários da rede neste "
                                          "momento. Reabra este programa após fechar as conexões "
                                          "de rede a fim de completar a atualização do banco de "
                                          "dados."),
                       Kind::MessageThenEnd);
    // Kind Nothing: these errors produce no reaction at all.
    if (containsAny(m, {"Grid index out of range", "Indice de grade fora de faixa",
                        "IS NOT A VALID INTEGER VALUE"}))
        return message(33, QString(), Kind::Nothing);
    if (containsAny(m, {"Esta impressora selecionada não é a padrão",
                        "There is no default printer currently selected"}))
        return message(34, QStringLiteral("É impossível identificar a impressora padrão do seu "
                                          "sistema!"));
    // This rule tests the error's class name, not its message.
    if (containsAny(e.className, {"Decompress", "Thread"}))
        return message(35, QString(), Kind::Nothing);
    // Rules 36 share a number: a read timeout and a lost server connection both report 36, and
    // only the texts differ.
    if (containsAny(m, {"Read timed out."}))
        return message(36, QStringLiteral("A conexão com o servidor está instável, não é possível "
                                          "concluir este procedimento no momento, tente "
                                          "novamente mais tarde!"));
    // A lost server connection: the next action reconnects.
    if (e.condition == EngineCondition::ConnectionLost)
        return message(36, QStringLiteral("A conexão com o servidor do banco de dados foi "
                                          "perdida. O programa tentará reconectar na próxima "
                                          "operação."));
    // The fallback for every error no earlier rule matched: asks whether to send the report, with
    // the message upper-cased in the question.
    return message(37, errorReportQuestion(m), Kind::Report);
}
