/*
 * Declares the main window's commands as a static table of name, caption and menu category, and
 * registers them on the controller with optional status hints. It also adapts three captions to
 * the clinic's own words for its professionals and appointments. Finally it computes how much
 * design-time window sizes grow with the main window's width. AlterarMenu renames only actions
 * that already exist, so registerMainActions must run first for it to have any effect.
 */
#include "core/mainactions.h"

#include "core/listcomp.h"

#include <QAction>
#include <QHash>
#include <QList>

#include <cmath>

const QList<MainActionDef>& mainActionDefs() {
    // Each name becomes an action's object name and the key that setHandler looks up. A '&' marks
    // the menu accelerator letter. Every row gives its own action, even where two rows share a
    // caption.
    static const QList<MainActionDef> defs = {
        {"Empresa", "&Empresa", "Cadastros"},
        {"Especializacao", "Es&pecializações", "Cadastros"},
        {"Convenio", "&Convênios", "Cadastros"},
        {"Profissionais", "&Profissionais", "Cadastros"},
        {"Clientes", "Clientes/Pacientes", "Cadastros"},
        {"Horario", "&Horários de Atendimento", "Cadastros"},
        {"Bloqueios", "&Bloqueios", "Cadastros"},
        {"Relatorio", "Registros de &Relatórios", "Cadastros"},
        {"Sair", "&Sair", "Cadastros"},
        {"Agendamentos", "Agendament&os", "Movimentação"},
        {"MarcaConsulta", "&Marcar Consultas/Sessões", "Movimentação"},
        {"ConsultasMarcadas", "&Consultas/Sessões Marcadas", "Movimentação"},
        {"MenuRelatGeralAgendOPC", "Relatórios do Agendamento", "Movimentação"},
        {"EmitCobrAgend", "Emissão de Cobranças", "Movimentação"},
        {"AtualizaInfQuadros", "Atualizar informações", "Movimentação"},
        {"CtrlPag", "Controle de Pagamentos", "Movimentação"},
        {"EmissCobr", "Controle de Cobranças Bancárias", "Movimentação"},
        {"FormaPagto", "Formas de Pagamento", "Movimentação"},
        {"ReceitaSaude", "Recibos do Receita Saúde", "Movimentação"},
        {"ImprimiRelatorio", "Imprimir Relatório", "Relatórios"},
        {"RelEspec", "Listagem de Especializações", "Relatórios"},
        {"RelConv", "Listagem de Convênios", "Relatórios"},
        {"RelProfiss", "Listagem de Profissionais", "Relatórios"},
        {"RelProfissEspec", "Listagem de Profissionais por Especialização", "Relatórios"},
        {"RelHorMarq", "Listagem dos Agendamentos", "Relatórios"},
        {"RelHorBloq", "Listagem de Horários Bloqueados", "Relatórios"},
        {"RelCliResumida", "Listagem Resumida", "Relatórios"},
        {"RelCliCompleta", "Listagem Completa", "Relatórios"},
        {"RelCliConv", "Listagem de Clientes por Convênio", "Relatórios"},
        {"MenuRelatEtiq", "Etiquetas para Mala Direta", "Relatórios"},
        {"PrintListAniverOPC", "Aniversariantes", "Relatórios"},
        {"SelProntCli", "Imprimir Prontuário", "Relatórios"},
        {"ReceitaCli", "Receita", "Relatórios"},
        {"IconeNormal", "Normal", "Configurações"},
        {"IconeGrande", "Grande", "Configurações"},
        {"PrintConfig", "Configuração de Impressão", "Configurações"},
        {"MenuUtilCalc", "Calculadora", "Utilitários"},
        {"MenuUtilBackUp", "&BackUp", "Utilitários"},
        {"ProtegerBackUp", "Proteger cópias de segurança com senha", "Utilitários"},
        {"MenuUtilTeste", "Teste de Desempenho", "Utilitários"},
        {"MenuUtilRede", "Configurações de Rede", "Utilitários"},
        {"MenuUtilRepara", "Verificar e Reparar o Banco de Dados", "Utilitários"},
        {"ConfigSkin", "Configuração de Skins", "Utilitários"},
        {"CriarAtalhoDeskTop", "Criar Atalho no DeskTop", "Utilitários"},
        {"ConfigEmail", "Configurações de E-mail", "Utilitários"},
        {"MensagensNaoEnviadas", "Mensagens não enviadas", "Utilitários"},
        {"LembretesEmail", "Lembretes de Consulta por E-mail", "Utilitários"},
        {"LembretesAoAbrir", "Enviar lembretes ao abrir o programa", "Utilitários"},
        {"ModeloLembrete", "Modelo do Lembrete de Consulta", "Utilitários"},
        {"EnviaEmailPacientes", "Enviar E-Mail", "Relatórios"},
        {"ConfigLogoff", "Configuração de Logoff", "Segurança"},
        {"CadUsuarios", "Cadastro de Usuários", "Segurança"},
        {"TrocarSenha", "Trocar Senha", "Segurança"},
        {"CorreioUsuarios", "Correio de Usuários", "Segurança"},
        {"CorreioUser", "Correio de Usuários", "Segurança"},
        {"EfetuarLogoff", "Efetuar Logoff", "Segurança"},
        {"ConteudoAjuda", "&Conteúdo da Ajuda", "Ajuda"},
        {"MenuContato", "Dúvidas/Sugestões", "Ajuda"},
        {"MenuAjudaSobre", "Sobre o Programa", "Ajuda"},
    };
    return defs;
}

QString mainActionHint(const QString& name) {
    // Only these names carry a hint. Any other name gets an empty text, which addAction turns into
    // a tooltip equal to the caption.
    static const QHash<QString, QString> hints = {
        {QStringLiteral("Empresa"), QStringLiteral("Cadastro de Empresa")},
        {QStringLiteral("ProtegerBackUp"),
         QStringLiteral("Grava as cópias de segurança protegidas por uma senha")},
        {QStringLiteral("CorreioUser"),
         QStringLiteral("Permite a troca de mensagens entre usuários")},
        {QStringLiteral("Especializacao"), QStringLiteral("Cadastro de Especializações")},
        {QStringLiteral("Convenio"), QStringLiteral("Cadastro de Convênios")},
        {QStringLiteral("Profissionais"), QStringLiteral("Cadastro de Profissionais da Clínica")},
        {QStringLiteral("Clientes"), QStringLiteral("Cadastro de Clientes/Pacientes")},
        {QStringLiteral("Horario"), QStringLiteral("Cadastro de Horários de Atendimento")},
        {QStringLiteral("Bloqueios"),
         QStringLiteral("Cadastro de Bloqueios de Horários de Atendimento")},
    };
    return hints.value(name);
}

void registerMainActions(TComponentes& controller) {
    // Actions are registered in table order. An action that setHandler created earlier keeps its
    // earlier place in actions().
    for (const MainActionDef& d : mainActionDefs()) {
        // The table strings are decoded as UTF-8 because the captions carry accented letters.
        const QString name = QString::fromUtf8(d.name);
        // A name that already has an action, for example one made by an earlier setHandler, keeps
        // that action; addAction only fills in the caption while it still equals the name.
        controller.addAction(name, QString::fromUtf8(d.caption), mainActionHint(name),
                             QString::fromUtf8(d.category));
    }
}

ClinicCaptions clinicCaptions(const QString& tipoProfiss, const QString& procedAtend) {
    ClinicCaptions c;
    // Example: tipoProfiss "Terapeutas" renames the Profissionais command to exactly that text,
    // with no accelerator added.
    c.profissionais = tipoProfiss.isEmpty() ? QStringLiteral("Profissionais") : tipoProfiss;
    // An empty procedure text restores the default captions, so AlterarMenu can also undo an
    // earlier change.
    if (procedAtend.isEmpty()) {
        c.marcaConsulta = QStringLiteral("&Marcar Consultas/Sessões");
        c.consultasMarcadas = QStringLiteral("&Consultas/Sessões Marcadas");
    } else {
        c.marcaConsulta = QStringLiteral("&Marcar ") + procedAtend;
        // Example: "Sessões" gives "&Marcar Sessões" and "&Sessões Marcadas", while "Agendamentos"
        // gives "&Agendamentos Marcados" with the masculine ending.
        c.consultasMarcadas =
            QLatin1Char('&') + procedAtend +
            (procedAtend == QLatin1String("Agendamentos") ? QStringLiteral(" Marcados")
                                                          : QStringLiteral(" Marcadas"));
    }
    return c;
}

void AlterarMenu(TComponentes& controller, const QString& tipoProfiss, const QString& procedAtend) {
    const ClinicCaptions c = clinicCaptions(tipoProfiss, procedAtend);
    // Missing actions are skipped silently, so calling this before registration changes nothing.
    const auto setText = [&controller](const char* name, const QString& text) {
        if (QAction* a = controller.action(QString::fromLatin1(name)))
            a->setText(text);
    };
    // Only these three captions change; hints and categories keep their registered values.
    setText("Profissionais", c.profissionais);
    setText("MarcaConsulta", c.marcaConsulta);
    setText("ConsultasMarcadas", c.consultasMarcadas);
}

double windowGrowthPercent(int mainWindowWidth) {
    if (mainWindowWidth < 800)
        return 0.0;
    // Example: a width of 1024 gives (1024 - 798) * 100 / 1024, about 22.07 percent. At exactly
    // 800 the result is 0.25 percent, not zero.
    return (mainWindowWidth - 798) * 100.0 / mainWindowWidth;
}

QSize scaledWindowSize(const QSize& designSize, int mainWindowWidth) {
    // Example: a 400×300 design at width 1024 scales by about 1.2207, giving 488×366.
    const double factor = 1.0 + windowGrowthPercent(mainWindowWidth) / 100.0;
    // std::lround rounds to the nearest integer, halves away from zero, rather than truncating.
    return {static_cast<int>(std::lround(designSize.width() * factor)),
            static_cast<int>(std::lround(designSize.height() * factor))};
}
