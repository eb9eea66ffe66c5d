/*
 * Fills the controller's ListGroupBox with the named option lists that choice dialogs read. Each
 * entry pairs a name with one text: the caption on the first line, then one line per option, in
 * table order. The list is cleared first, so loading again replaces the entries instead of adding
 * duplicates.
 */
#include "core/listcomp.h"

namespace {

// name is the key an entry is stored under, and caption becomes the first line. options may be
// empty, which leaves a text holding the caption alone.
struct ListDef {
    const char* name;
    const char* caption;
    std::initializer_list<const char*> options;
};

const char* const kChoose = "Selecione a opção desejada:";
const char* const kLayout = "Selecione o layout do arquivo:";

} // namespace

void loadOptionLists(TComponentes& controller) {
    // Entries are appended in this order, and each option keeps its position within its own list.
    const std::initializer_list<ListDef> lists = {
        {"ProssegExportOPC",
         kChoose,
         {"Somente os registros selecionados", "Todos os registros da tabela"}},
        {"BDOPC",
         kChoose,
         {"Selecionar Banco de Dados Manualmente", "Procurar Banco de Dados Automaticamente",
          "Conectar a um Servidor PostgreSQL"}},
        {"DecryptErrorOPC",
         kChoose,
         {"&BackUp", "Verificar e Reparar o Banco de Dados", "Selecionar Banco de Dados"}},
        {"BackUpOPC", kChoose, {"Criar BackUp", "Restaurar BackUp"}},
        {"SelImgOPC", "Selecione a opção desejada!", {"Arquivo de imagem", "Imagem de uma câmera"}},
        {"ArqRetornoLayout", kLayout, {}},
        {"UseCBXDLLOPC",
         "Selecione a forma de preenchimento:",
         {"Preencher os dados bancários através do serviço de boletos",
          "Preencher manualmente todos os dados bancários"}},
        {"CobrOPC",
         kChoose,
         {"Exportar Tabela", "Filtrar Tabela", "Emitir Cobrança", "Gerar Arquivo de Remessa",
          "Carregar Arquivo de Retorno"}},
        {"EmitCobrCBXDLLOPC",
         kChoose,
         {"Boleto Padrão", "Boleto Padrão com Endereço no Verso da Folha", "Boleto Invertido",
          "Boleto Invertido com Endereço no Verso da Folha", "Carnê com Recibo Lateral Direito",
          "Carnê com Recibo Lateral Esquerdo", "Carnê com Recibo no Topo da Folha",
          "Enviar Boleto por E-mail"}},
        {"EmitCobrOPC",
         kChoose,
         {"Boleto", "Carnê", "Fatura", "Entrega", "Enviar Boleto por E-mail"}},
        {"EmitArqRemessaOPC", kLayout, {"C400", "C240"}},
        {"ArqRemessaLayout", kLayout, {}},
        {"PrintCliOPC",
         "Selecione a opção desejada!",
         {"Prontuário Impressão Comum", "Prontuário Formulário Editável",
          "Prontuário em Editor de Texto", "Atendimentos Marcados", "Exportar Tabela",
          "Filtrar Tabela", "Etiquetas para Mala Direta", "Aniversariantes do Dia",
          "Aniversariantes do Mês", "Enviar E-Mail"}},
        {"RedeOPC",
         kChoose,
         {"Mapear Unidade de Rede", "Desconectar Unidade de Rede", "Selecionar Banco de Dados",
          "Mover Banco de Dados"}},
        {"ProntuarioOPC",
         "Selecione o tipo de prontuário",
         {"Prontuário Compartilhado", "Prontuário Particular"}},
        {"PrintListAniverOPC", kChoose, {"Aniversariantes do Dia", "Aniversariantes do Mês"}},
        {"PrintAgendOPC",
         kChoose,
         {"Listagem dos Agendamentos", "Listagem de Horários Bloqueados", "Prontuário", "Receita",
          "Enviar E-Mail", "Emitir Boleto, Carnê ou Recibo"}},
        {"SelCobrPagOPC", kChoose, {"Controle de Pagamentos", "Cobranças Bancárias"}},
        {"PrintOPCPagtoCobr",
         kChoose,
         {"Cobrança Bancária", "Recibo", "Recibo (Layout Editável)", "Carnê",
          "Carnê (Layout Editável)"}},
        {"PrintOPCPagto",
         kChoose,
         {"Recibo", "Recibo (Layout Editável)", "Carnê", "Carnê (Layout Editável)"}},
        {"SelMCli", kChoose, {"Selecionar um cliente", "Selecionar vários clientes"}},
        {"SelRegCli",
         kChoose,
         {"Prosseguir com o registro atual em foco",
          "Prosseguir com todos os registros selecionados"}},
        {"ConfigImpOPC",
         "Opções de Impressão",
         {"Visualizar impressão antes de imprimir", "Ir direto para configuração da impressora",
          "Exportar para arquivo PDF"}},
        {"SendMailOPC",
         "Selecione a forma de envio do E-mail:",
         {"Enviar através do Tavorine", "Enviar através do meu gerenciador padrão"}},
    };

    // Without this, a second call would repeat every entry.
    controller.ListGroupBox.clear();
    for (const ListDef& def : lists) {
        // For BackUpOPC the text becomes the kChoose caption, a newline, "Criar BackUp", a
        // newline, then "Restaurar BackUp". fromUtf8 keeps the accents written in this source.
        QStringList lines{QString::fromUtf8(def.caption)};
        for (const char* option : def.options)
            lines.append(QString::fromUtf8(option));
        controller.ListGroupBox.append(
            {QString::fromUtf8(def.name), lines.join(QLatin1Char('\n'))});
    }
}
