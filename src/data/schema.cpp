/*
 * Builds the program's table catalogue: every table with its columns (type, size, whether null is
 * refused, and whether it belongs to the first layout or came later), its key, its indexes and,
 * for two tables, the rows it starts with. The small builders col, req, later, searchKey and idx
 * fill Column and Index values, and buildTables lists each table in turn. tables() builds that
 * list once, on its first call, and keeps it in a function-local static. The lookups table(),
 * Table::column() and searchKeyColumn() therefore hand out pointers that stay valid for the whole
 * run. upgradeTableOrder() and columnChecks() add, by name, which later tables and later columns
 * the catalogue has and the order in which they are listed.
 */
#include "data/schema.h"

namespace schema {

namespace {

using T = ColumnType;
using K = Index::Kind;

// Defaults give a nullable column of the first layout with no size. For example, col("MED_CRM",
// T::Varchar, 20) yields a nullable varchar of 20 that has been there since FirstLayout. Date,
// Time, Integer, Text and Binary columns pass no size and keep 0.
Column col(const char* name, ColumnType type, int size = 0, bool notNull = false,
           int since = FirstLayout) {
    // Names are read as Latin-1 literals. Every name in this catalogue is plain ASCII, so a name
    // with other characters would need to be written as a Latin-1 byte.
    return Column{QString::fromLatin1(name), type, size, notNull, since};
}
// A not-null column always belongs to the first layout. There is no not-null form for a later
// column: every column made with later() or searchKey() accepts null.
Column req(const char* name, ColumnType type, int size = 0) {
    return col(name, type, size, true);
}
// A column added to an existing table after the first layout.
Column later(const char* name, ColumnType type, int size = 0) {
    // A later column must also be listed in one of the columnChecks() entries. Every later column
    // in buildTables is listed there.
    return col(name, type, size, false, LaterLayout);
}
// The search key of `source`, added after the first layout (sized with room: folding may
// lengthen a text, ß becoming SS).
Column searchKey(const char* name, const char* source, int size) {
    // keyOf is what marks a search key. searchKeyColumns() picks out exactly the columns whose
    // keyOf is not empty. PAC_NOMEBUSCA is sized 80, twice the 40 of its source PAC_PACIENTE, so
    // that a folded name fits.
    Column c = later(name, ColumnType::Varchar, size);
    c.keyOf = QString::fromLatin1(source);
    return c;
}
// The kind defaults to Plain. The column list is moved into the Index, so a braced list passed at
// the call costs no extra copy.
Index idx(const char* name, QStringList columns, Index::Kind kind = K::Plain) {
    return Index{QString::fromLatin1(name), std::move(columns), kind};
}

// Tables appear in tables() in the order they are appended here. That order is not the order of
// upgradeTableOrder().
QList<Table> buildTables() {
    QList<Table> t;

    // The same pattern recurs for CONVENIO, MEDICO, PACIENTE and RELATORIO: a six-character code
    // with a CodeOrder index and a name with a CaseInsensitive index.
    t.append({"ESPECIALIDADE",
              {req("ESP_CODESPECIALIDADE", T::Char, 6), req("ESP_ESPECIALIDADE", T::Varchar, 40)},
              "ESPECIALIDADE_PK",
              {"ESP_CODESPECIALIDADE"},
              {idx("IX_ESPECIALIDADE_CODIGO", {"ESP_CODESPECIALIDADE"}, K::CodeOrder),
               idx("IX_ESPECIALIDADE_NOME", {"ESP_ESPECIALIDADE"}, K::CaseInsensitive)},
              {},
              FirstLayout});

    t.append({"CONVENIO",
              {req("CON_CODCONVENIO", T::Char, 6), req("CON_CONVENIO", T::Varchar, 30)},
              "CONVENIO_PK",
              {"CON_CODCONVENIO"},
              {idx("IX_CONVENIO_CODIGO", {"CON_CODCONVENIO"}, K::CodeOrder),
               idx("IX_CONVENIO_NOME", {"CON_CONVENIO"}, K::CaseInsensitive)},
              {},
              FirstLayout});

    // The first five columns are of the first layout, and every column after them came later. The
    // later ones are grouped in columnChecks(): MED_SEXO alone, MED_IDUSER alone, and the
    // remaining twelve under MED_CELULAR.
    t.append({"MEDICO",
              {req("MED_CODMEDICO", T::Char, 6), req("MED_CODESPECIALIDADE", T::Char, 6),
               req("MED_MEDICO", T::Varchar, 40), col("MED_CRM", T::Varchar, 20),
               col("MED_CPF", T::Varchar, 20), later("MED_SEXO", T::Varchar, 1),
               later("MED_DATANASCIMENTO", T::Date), later("MED_ENDERECO", T::Varchar, 40),
               later("MED_BAIRRO", T::Varchar, 20), later("MED_CIDADE", T::Varchar, 35),
               later("MED_UF", T::Varchar, 2), later("MED_CEP", T::Varchar, 9),
               later("MED_EMAIL", T::Varchar, 30), later("MED_TELEFONE", T::Varchar, 18),
               later("MED_CELULAR", T::Varchar, 18), later("MED_TELCONTATO", T::Varchar, 18),
               later("MED_TELCOMERCIAL", T::Varchar, 18), later("MED_FAX", T::Varchar, 18),
               later("MED_IDUSER", T::Integer)},
              "MEDICO_PK",
              {"MED_CODMEDICO"},
              {idx("IX_MEDICO_CODIGO", {"MED_CODMEDICO"}, K::CodeOrder),
               idx("IX_MEDICO_NOME", {"MED_MEDICO"}, K::CaseInsensitive),
               idx("IX_MEDICO_ESPECIALIDADE", {"MED_CODESPECIALIDADE"}),
               idx("IX_MEDICO_IDUSER", {"MED_IDUSER"})},
              {},
              FirstLayout});

    // Later columns sit among first-layout ones (PAC_CELULAR to PAC_FAX follow PAC_TELEFONE). A
    // column's place in this list says nothing about the layout it belongs to; only its own marker
    // does. PAC_NOMEBUSCA is the one search key in the catalogue, and it has a SearchKey index of
    // its own.
    t.append(
        {"PACIENTE",
         {req("PAC_CODPACIENTE", T::Char, 6),
          req("PAC_CODCONVENIO", T::Char, 6),
          req("PAC_PACIENTE", T::Varchar, 40),
          col("PAC_DATACADASTRO", T::Date),
          col("PAC_ENDERECO", T::Varchar, 40),
          col("PAC_BAIRRO", T::Varchar, 30),
          col("PAC_CIDADE", T::Varchar, 30),
          col("PAC_ESTADO", T::Varchar, 10),
          col("PAC_CEP", T::Varchar, 10),
          col("PAC_TELEFONE", T::Varchar, 20),
          later("PAC_CELULAR", T::Varchar, 18),
          later("PAC_TELCONTATO", T::Varchar, 18),
          later("PAC_TELCOMERCIAL", T::Varchar, 18),
          later("PAC_FAX", T::Varchar, 18),
          col("PAC_HOBBY", T::Varchar, 30),
          col("PAC_EMAIL", T::Varchar, 30),
          col("PAC_IDENTIDADE", T::Varchar, 20),
          col("PAC_CPF", T::Varchar, 20),
          col("PAC_SEXO", T::Char, 3),
          col("PAC_DATANASCIMENTO", T::Date),
          col("PAC_OBSERVACAO", T::Varchar, 4002),
          col("PAC_PRONTUARIO", T::Text),
          col("PAC_PAI", T::Varchar, 40),
          col("PAC_MAE", T::Varchar, 40),
          later("PAC_FOTO", T::Binary),
          later("PAC_PROFISSAO", T::Varchar, 30),
          later("PAC_ESTADOCIVIL", T::Varchar, 25),
          searchKey("PAC_NOMEBUSCA", "PAC_PACIENTE", 80)},
         "PACIENTE_PK",
         {"PAC_CODPACIENTE"},
         {idx("IX_PACIENTE_CODIGO", {"PAC_CODPACIENTE"}, K::CodeOrder),
          idx("IX_PACIENTE_NOME", {"PAC_PACIENTE"}, K::CaseInsensitive),
          idx("IX_PACIENTE_NOMEBUSCA", {"PAC_NOMEBUSCA"}, K::SearchKey),
          idx("IX_PACIENTE_CONVENIO", {"PAC_CODCONVENIO"}), idx("IX_PACIENTE_CPF", {"PAC_CPF"})},
         {},
         FirstLayout});

    // EMPRESA has no key name, no key columns and no AutoInc column, so keyColumns() returns an
    // empty list for it. Its columnChecks() entry names EMP_CONTROLE, a nullable column of the
    // table.
    t.append({"EMPRESA",
              {col("EMP_CONTROLE", T::Varchar, 6), later("EMP_LOGOTIPO", T::Binary),
               col("EMP_EMPRESA", T::Varchar, 40), col("EMP_ENDERECO", T::Varchar, 40),
               col("EMP_BAIRRO", T::Varchar, 30), col("EMP_CIDADE", T::Varchar, 30),
               col("EMP_ESTADO", T::Varchar, 10), col("EMP_CEP", T::Varchar, 15),
               col("EMP_TELEFONE", T::Varchar, 20), col("EMP_FAX", T::Varchar, 20),
               col("EMP_CGC", T::Varchar, 20), col("EMP_INSCRICAO", T::Varchar, 20),
               col("EMP_EMAIL", T::Varchar, 50), col("EMP_TIPOPROFISS", T::Varchar, 30),
               col("EMP_PROCEDATEND", T::Varchar, 20)},
              {},
              {},
              {},
              {},
              FirstLayout});

    // The single index covers, in this order, the professional, the weekday and the start time. A
    // lookup that does not begin with the professional cannot use it.
    t.append({"HORARIO",
              {req("HOR_CONTROLE", T::Integer), req("HOR_CODMEDICO", T::Char, 6),
               req("HOR_HORARIO", T::Varchar, 20), col("HOR_QTDPACIENTES", T::Integer),
               req("HOR_DIASEMANA", T::Varchar, 10), col("HOR_HORAINICIAL", T::Time),
               col("HOR_HORAFINAL", T::Time)},
              "HORARIO_PK",
              {"HOR_CONTROLE"},
              {idx("IX_HORARIO_MEDICO", {"HOR_CODMEDICO", "HOR_DIASEMANA", "HOR_HORAINICIAL"})},
              {},
              FirstLayout});

    // The whole table is LaterLayout, so it appears in upgradeTableOrder(). Its columns are built
    // with req and so carry FirstLayout.
    t.append({"HORBLOQ",
              {req("HORBLOQ_CONTROLE", T::Integer), req("HORBLOQ_CODMEDICO", T::Char, 6),
               req("HORBLOQ_DATAINICIAL", T::Date), req("HORBLOQ_HORAINICIAL", T::Time),
               req("HORBLOQ_DATAFINAL", T::Date), req("HORBLOQ_HORAFINAL", T::Time)},
              "HORBLOQ_PK",
              {"HORBLOQ_CONTROLE"},
              {idx("IX_HORBLOQ_MEDICO", {"HORBLOQ_CODMEDICO", "HORBLOQ_DATAFINAL"}),
               idx("IX_HORBLOQ_DATAS", {"HORBLOQ_DATAINICIAL", "HORBLOQ_DATAFINAL"})},
              {},
              LaterLayout});

    // TIPOCONSULTA starts with one row, code "000001" described as "Indefinido". It is the only
    // table here besides VERSAO that holds starting rows.
    t.append({"TIPOCONSULTA",
              {req("TIP_CODTIPCONS", T::Char, 6), req("TIP_TIPO", T::Varchar, 30)},
              "CONVENIO_PK",
              {"TIP_CODTIPCONS"},
              {idx("TIPO", {"TIP_TIPO"}),
               idx("IX_TIPOCONSULTA_CODIGO", {"TIP_CODTIPCONS"}, K::CodeOrder)},
              {{QStringLiteral("000001"), QStringLiteral("Indefinido")}},
              LaterLayout});

    // Several indexes begin with AGE_CODMEDICO and differ in the columns that follow. Removing one
    // changes which lookups can be answered from an index alone.
    t.append({"AGENDACONSULTA",
              {req("AGE_CODPACIENTE", T::Char, 6), req("AGE_CONTROLE", T::Integer),
               req("AGE_CODMEDICO", T::Char, 6), req("AGE_DATACONSULTA", T::Date),
               req("AGE_HORARIO", T::Varchar, 20), req("AGE_CONSULTADO", T::Char, 3),
               col("AGE_STATUS", T::Varchar, 10), later("AGE_CODTIPO", T::Char, 6)},
              "AGENDACONSULTA_PK",
              {"AGE_CONTROLE"},
              {idx("IX_AGENDA_DATA", {"AGE_DATACONSULTA", "AGE_CODMEDICO"}),
               idx("IX_AGENDA_MEDICO", {"AGE_CODMEDICO", "AGE_DATACONSULTA", "AGE_HORARIO"}),
               idx("IX_AGENDA_PACIENTE", {"AGE_CODPACIENTE", "AGE_DATACONSULTA"}),
               // Covers the patients of a professional (the browse window's tabs).
               idx("IX_AGENDA_MEDICO_PACIENTE", {"AGE_CODMEDICO", "AGE_CODPACIENTE"}),
               idx("IX_AGENDA_TIPO", {"AGE_CODTIPO"})},
              {},
              FirstLayout});

    t.append({"RELATORIO",
              {req("REL_CODRELATORIO", T::Char, 6), req("REL_RELATORIO", T::Varchar, 40),
               req("REL_TITULO", T::Varchar, 40), col("REL_DESCRICAO", T::Text)},
              "RELATORIO_PK",
              {"REL_CODRELATORIO"},
              {idx("IX_RELATORIO_CODIGO", {"REL_CODRELATORIO"}, K::CodeOrder),
               idx("IX_RELATORIO_NOME", {"REL_RELATORIO"}, K::CaseInsensitive)},
              {},
              FirstLayout});

    // PRONTUARIO has no key name, no key columns and no AutoInc column, so keyColumns() gives an
    // empty list. The one index covers patient then professional.
    t.append({"PRONTUARIO",
              {req("CODPAC", T::Varchar, 6), req("CODMED", T::Varchar, 6),
               col("OBS", T::Varchar, 4002), col("PRONT", T::Text)},
              {},
              {},
              {idx("IX_PRONTUARIO_PACIENTE", {"CODPAC", "CODMED"})},
              {},
              LaterLayout});

    t.append(
        {"ACADFPGT",
         {req("CODIGO", T::Varchar, 6), col("NOME", T::Varchar, 30),
          col("ARREDOND", T::Varchar, 16), col("ARRED_SN", T::Varchar, 1),
          col("INDICE_R", T::Float), col("INDICE_M", T::Float), col("LOCALECF", T::Varchar, 2)},
         "RDB$PRIMARY36",
         {"CODIGO"},
         {idx("NOME4", {"NOME"}), idx("IX_ACADFPGT_CODIGO", {"CODIGO"}, K::CodeOrder)},
         {},
         LaterLayout});

    // No key columns are listed, so keyColumns() falls back to the AutoInc column and returns
    // {"Chave"}. That same column is the key given for PAGAMENTOS in columnChecks().
    t.append({"PAGAMENTOS",
              {col("Chave", T::AutoInc), req("CodCli", T::Varchar, 6),
               col("NomeCli", T::Varchar, 50), col("ValorCobr", T::Money),
               col("ValorPago", T::Money), col("DataCobr", T::Date), col("DataVenc", T::Date),
               col("DataPagto", T::Date), col("CodRecor", T::Integer), col("ChaveCobr", T::Integer),
               col("CodFPagto", T::Varchar, 6), later("CodConsulta", T::Integer)},
              {},
              {},
              {idx("IX_PAGAMENTOS_CLIENTE", {"CodCli", "DataVenc"}),
               idx("IX_PAGAMENTOS_COBRANCA", {"ChaveCobr"}),
               idx("IX_PAGAMENTOS_RECORRENCIA", {"CodRecor"}),
               idx("IX_PAGAMENTOS_VENCIMENTO", {"DataVenc"}),
               idx("IX_PAGAMENTOS_REGISTRO", {"DataCobr"}),
               idx("IX_PAGAMENTOS_CONSULTA", {"CodConsulta"})},
              {},
              LaterLayout});

    // ChavePix, sized 77, and BCIndex are the later columns here. Each has its own columnChecks()
    // entry, keyed by ChaveContaCorrente.
    t.append(
        {"CONTACOBR",
         {col("ChaveContaCorrente", T::AutoInc), later("BCIndex", T::Integer),
          req("Banco", T::Varchar, 3), req("AgenciaCedente", T::Varchar, 20),
          req("ContaCorrenteCedente", T::Varchar, 20), req("CodigoCedente", T::Varchar, 20),
          req("NomeCedente", T::Varchar, 100), req("CNPJCPFCedente", T::Varchar, 19),
          req("InicioNossoNumero", T::Varchar, 20), req("FimNossoNumero", T::Varchar, 20),
          req("ProximoNossoNumero", T::Varchar, 20), col("EnderecoEmailCedente", T::Varchar, 64),
          col("URLImagensBoletoEmail", T::Varchar, 250),
          col("URLLogotipoBoletoEmail", T::Varchar, 250),
          col("CaminhoLogotipoBoletoImpr", T::Varchar, 250),
          req("IdentificacaoCedenteBolet", T::Varchar, 250), col("BairroCedente", T::Varchar, 30),
          col("CEPCedente", T::Varchar, 10), col("CidadeCedente", T::Varchar, 30),
          col("EnderecoCedente", T::Varchar, 60), col("NumResCedente", T::Varchar, 5),
          col("UFCedente", T::Varchar, 2), col("Emissor", T::Integer),
          col("TipoCarteiraS", T::Logical), col("TipoInscricaoF", T::Logical),
          col("TipoCobranca", T::Varchar, 20), col("Carteira", T::Varchar, 15),
          col("Convenio", T::Varchar, 30),
          // The account's Pix key: boletos and carnês of the account carry a Pix QR code.
          later("ChavePix", T::Varchar, 77)},
         "idxPrimaryKey",
         {"ChaveContaCorrente"},
         {},
         {},
         LaterLayout});

    // The key is the AutoInc ChaveBoleto, listed explicitly. BOL_CODCONSULTA is the table's only
    // later column.
    t.append({"COBRANCAS",
              {col("ChaveBoleto", T::AutoInc),
               col("ChaveContaCorrente", T::Integer),
               req("NomeSacado", T::Varchar, 50),
               req("CNPJCPFSacado", T::Varchar, 19),
               col("EnderecoEmailSacado", T::Varchar, 64),
               req("EnderecoSacado", T::Varchar, 60),
               req("BairroSacado", T::Varchar, 30),
               req("CidadeSacado", T::Varchar, 30),
               req("EstadoSacado", T::Varchar, 2),
               req("CEPSacado", T::Varchar, 10),
               col("Banco", T::Varchar, 50),
               col("AgenciaSacado", T::Varchar, 20),
               col("ContaCorrenteSacado", T::Varchar, 20),
               req("DataVencimento", T::Date),
               req("ValorBoleto", T::Money),
               col("PercentualJuros", T::Float),
               col("PercentualMulta", T::Float),
               col("PercentualDesconto", T::Float),
               col("ValorOutrosAcrescimos", T::Money),
               col("Demonstrativo", T::Varchar, 250),
               col("InstrucoesCaixa", T::Varchar, 250),
               req("NossoNumero", T::Varchar, 20),
               col("DataPagamento", T::Date),
               req("ValorPago", T::Money),
               req("NumRegCobr", T::Integer),
               req("Periodo", T::Varchar, 10),
               col("MargemSuperior", T::Integer),
               col("MargemEsquerda", T::Integer),
               col("BOL_CODCLIENTE", T::Varchar, 6),
               later("BOL_CODCONSULTA", T::Integer),
               col("DataDoc", T::Date),
               col("EspecieDoc", T::Varchar, 6),
               col("DataProc", T::Date),
               col("EndNum", T::Varchar, 6),
               col("ValorAbat", T::Money),
               col("ValorMJ", T::Money),
               col("ValorDes", T::Money),
               col("DataMJ", T::Date),
               col("DataDesc", T::Date),
               col("DataAbat", T::Date),
               col("DataProt", T::Date),
               col("Observacoes", T::Text),
               col("Instrucao1", T::Varchar, 100),
               col("Instrucao2", T::Varchar, 100)},
              "idxPrimaryKey",
              {"ChaveBoleto"},
              {idx("ChaveContaCorrente", {"ChaveContaCorrente"}),
               idx("NossoNumero", {"NossoNumero"}, K::CaseInsensitive),
               idx("IX_COBRANCAS_CLIENTE", {"BOL_CODCLIENTE"}),
               idx("IX_COBRANCAS_VENCIMENTO", {"DataVencimento"})},
              {},
              LaterLayout});

    // VERSAO has no key and starts with one row: NumVers "0" and Programa from programTitle().
    // ReparaBancoDados requires this table to be readable in a repaired file. Its columnChecks()
    // entry has an empty key column.
    t.append({"VERSAO",
              {col("NumVers", T::Varchar, 7), later("Programa", T::Varchar, 30)},
              {},
              {},
              {},
              {{QStringLiteral("0"), programTitle()}},
              LaterLayout});

    // REDEUSERS has no key. The ComputerID index is the only indexed lookup, and LastConnect is a
    // later column.
    t.append({"REDEUSERS",
              {col("ComputerID", T::Varchar, 50), col("LastUpdate", T::DateTime),
               later("LastConnect", T::DateTime)},
              {},
              {},
              {idx("IX_REDEUSERS_COMPUTADOR", {"ComputerID"})},
              {},
              LaterLayout});

    // REDEMSG has neither a key nor an AutoInc column, so keyColumns() is empty. Rows are reached
    // through the Slot index.
    t.append({"REDEMSG",
              {col("Slot", T::Varchar, 50), col("Msg", T::Varchar, 50)},
              {},
              {},
              {idx("IX_REDEMSG_SLOT", {"Slot"})},
              {},
              LaterLayout});

    // No key, no AutoInc column and no index: keyColumns() is empty and every lookup reads the
    // whole table.
    t.append({"UCTabUsersLogged",
              {col("UCIdLogon", T::Char, 38), col("UCIdUser", T::Integer),
               col("UCApplicationId", T::Varchar, 50), col("UCMachineName", T::Varchar, 50),
               col("UCData", T::Varchar, 14)},
              {},
              {},
              {},
              {},
              LaterLayout});

    // The older user-control layout, kept so that older user data can be carried over.
    t.append(
        {"UCUSERS",
         {col("IDUSER", T::Integer), col("NOME", T::Varchar, 30), col("LOGIN", T::Varchar, 15),
          col("SENHA", T::Varchar, 30), col("EMAIL", T::Varchar, 100),
          col("PRIVILEGIADO", T::Integer), col("TIPO", T::Varchar, 1), col("PERFIL", T::Integer)},
         {},
         {},
         {},
         {},
         FirstLayout});
    // Like UCUSERS, this table belongs to the first layout with no key or index, so it is not in
    // upgradeTableOrder().
    t.append({"UCPERMSEX",
              {col("IDUSER", T::Integer), col("MODULO", T::Varchar, 50),
               col("OBJNAME", T::Varchar, 50), col("FORMNAME", T::Varchar, 50)},
              {},
              {},
              {},
              {},
              FirstLayout});
    // This has the same columns as UCPERMSEX apart from FORMNAME. It is first layout with no key.
    t.append(
        {"UCPERMS",
         {col("IDUSER", T::Integer), col("MODULO", T::Varchar, 50), col("OBJNAME", T::Varchar, 50)},
         {},
         {},
         {},
         {},
         FirstLayout});
    // The send and receive moments are varchar 12, not DateTime columns.
    t.append({"UCMSG",
              {col("IDMSG", T::Integer), col("USRFROM", T::Integer), col("USRTO", T::Integer),
               col("SUBJECT", T::Varchar, 50), col("MSG", T::Varchar, 255),
               col("DTSEND", T::Varchar, 12), col("DTRECEIVE", T::Varchar, 12)},
              {},
              {},
              {},
              {},
              FirstLayout});
    // DATA is varchar 14, like UCData in UCTabUsersLogged, not a DateTime column.
    t.append({"UCLOG",
              {col("IDUSER", T::Integer), col("MSG", T::Varchar, 250), col("DATA", T::Varchar, 14),
               col("NIVEL", T::Integer)},
              {},
              {},
              {},
              {},
              FirstLayout});

    // Our own: the highest code ever given per code column, so a deleted record's code is
    // never given again (see TDM::Maximo).
    t.append(
        {"ULTIMOCODIGO",
         {req("Tabela", T::Varchar, 31), req("Campo", T::Varchar, 31), req("Ultimo", T::Integer)},
         "ULTIMOCODIGO_PK",
         {"Tabela", "Campo"},
         {},
         {},
         LaterLayout});
    // Addresses the postal-code lookup has received, so a known code fills without a request.
    t.append({"CEPCACHE",
              {req("CEP_CODIGO", T::Char, 8), col("CEP_LOGRADOURO", T::Varchar, 100),
               col("CEP_BAIRRO", T::Varchar, 60), col("CEP_CIDADE", T::Varchar, 60),
               col("CEP_UF", T::Varchar, 2)},
              "CEPCACHE_PK",
              {"CEP_CODIGO"},
              {},
              {},
              LaterLayout});

    // The payments informed to the Receita Saúde (PAGAMENTOS keeps its own columns).
    t.append({"RECEITASAUDE",
              {req("RS_CHAVEPAGTO", T::Integer), req("RS_DATAINFORMADA", T::Date)},
              "RECEITASAUDE_PK",
              {"RS_CHAVEPAGTO"},
              {},
              {},
              LaterLayout});

    // The CNAB file and batch numbers last given per charge account: a bank refuses a
    // remittance whose number it has seen.
    t.append({"CNABSEQUENCIA",
              {req("CS_CHAVECONTA", T::Integer), req("CS_ARQUIVO", T::Integer),
               req("CS_LOTE", T::Integer)},
              "CNABSEQUENCIA_PK",
              {"CS_CHAVECONTA"},
              {},
              {},
              LaterLayout});

    // When each medical record was last written (the shared one under the professional "-"):
    // the records must be kept 20 years from their last entry.
    t.append({"PRONTUARIODATA",
              {req("PD_CODPAC", T::Varchar, 6), req("PD_CODMED", T::Varchar, 6),
               req("PD_DATA", T::Date)},
              "PRONTUARIODATA_PK",
              {"PD_CODPAC", "PD_CODMED"},
              {},
              {},
              LaterLayout});

    // What the mail server answered for each recipient of each message the program sent.
    t.append({"EMAILENVIO",
              {col("EE_CHAVE", T::AutoInc), req("EE_DATAHORA", T::DateTime),
               col("EE_ASSUNTO", T::Varchar, 200), req("EE_DESTINATARIO", T::Varchar, 254),
               req("EE_SITUACAO", T::Varchar, 10), col("EE_CODIGO", T::Integer),
               col("EE_RESPOSTA", T::Varchar, 250)},
              {},
              {},
              {idx("IX_EMAILENVIO_DATAHORA", {"EE_DATAHORA"})},
              {},
              LaterLayout});
    // The appointments whose reminder was sent (by e-mail or WhatsApp): the key is the
    // appointment's, so two workstations never claim one twice.
    t.append({"LEMBRETEENVIO",
              {req("LE_CONTROLE", T::Integer), req("LE_DATAHORA", T::DateTime),
               req("LE_MEIO", T::Varchar, 10), col("LE_ESTACAO", T::Varchar, 50)},
              "LEMBRETEENVIO_PK",
              {"LE_CONTROLE"},
              {},
              {},
              LaterLayout});
    // The clinic's reminder message (one row; none: the program's own text).
    t.append({"LEMBRETEMODELO",
              {req("LM_CHAVE", T::Integer), col("LM_ASSUNTO", T::Varchar, 200),
               col("LM_TEXTO", T::Text)},
              "LEMBRETEMODELO_PK",
              {"LM_CHAVE"},
              {},
              {},
              LaterLayout});
    // The list is returned by value here, but tables() copies it once into its static and never
    // calls this again.
    return t;
}

} // namespace

// This text becomes the Programa value of VERSAO's starting row.
QString programTitle() {
    return QStringLiteral("Tavorine");
}

// Runs a linear search that ignores case and returns the first match, or nullptr. The pointer
// refers into this Table's columns, so for a table taken from tables() it lasts the whole run. For
// example, column("pac_cpf") on PACIENTE finds PAC_CPF.
const Column* Table::column(const QString& columnName) const {
    for (const Column& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The listed key wins. Otherwise the first AutoInc column is used, then nothing. For example,
// PACIENTE gives {"PAC_CODPACIENTE"}, PAGAMENTOS gives {"Chave"}, and EMPRESA gives {}.
QStringList Table::keyColumns() const {
    if (!primaryKey.isEmpty())
        return primaryKey;
    for (const Column& c : columns)
        if (c.type == ColumnType::AutoInc)
            return {c.name};
    return {};
}

// The catalogue is built on the first call only. Initialization of a function-local static is done
// once even when threads race, and every later call returns the same list.
const QList<Table>& tables() {
    static const QList<Table> all = buildTables();
    return all;
}

// Runs a linear search that ignores case and returns nullptr for an unknown name. For example,
// table("paciente") returns PACIENTE. The pointer lasts the whole run because it points into the
// static list.
const Table* table(const QString& name) {
    for (const Table& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Names exactly the 19 LaterLayout tables of buildTables, spelled as they are there, but in an
// order of its own. A new LaterLayout table does not appear here unless added to this list.
QStringList upgradeTableOrder() {
    return {"UCTabUsersLogged", "VERSAO",       "HORBLOQ",       "TIPOCONSULTA",  "REDEMSG",
            "REDEUSERS",        "PRONTUARIO",   "COBRANCAS",     "CONTACOBR",     "PAGAMENTOS",
            "ACADFPGT",         "ULTIMOCODIGO", "CEPCACHE",      "RECEITASAUDE",  "CNABSEQUENCIA",
            "PRONTUARIODATA",   "EMAILENVIO",   "LEMBRETEENVIO", "LEMBRETEMODELO"};
}

// Each entry names a table, one of its columns (EMPRESA uses EMP_CONTROLE, VERSAO uses none), a
// probe column and a group of columns. In every entry the probe is one of its own group. Every
// column made with later() or searchKey() appears in exactly one group.
const QList<ColumnCheck>& columnChecks() {
    static const QList<ColumnCheck> checks = {
        {"MEDICO", "MED_CODMEDICO", "MED_SEXO", {"MED_SEXO"}},
        {"MEDICO", "MED_CODMEDICO", "MED_IDUSER", {"MED_IDUSER"}},
        {"MEDICO",
         "MED_CODMEDICO",
         "MED_CELULAR",
         {"MED_DATANASCIMENTO", "MED_ENDERECO", "MED_BAIRRO", "MED_CIDADE", "MED_UF", "MED_CEP",
          "MED_EMAIL", "MED_TELEFONE", "MED_CELULAR", "MED_TELCOMERCIAL", "MED_FAX",
          "MED_TELCONTATO"}},
        {"PAGAMENTOS", "Chave", "CodConsulta", {"CodConsulta"}},
        {"CONTACOBR", "ChaveContaCorrente", "BCIndex", {"BCIndex"}},
        {"AGENDACONSULTA", "AGE_CONTROLE", "AGE_CODTIPO", {"AGE_CODTIPO"}},
        {"EMPRESA", "EMP_CONTROLE", "EMP_LOGOTIPO", {"EMP_LOGOTIPO"}},
        {"PACIENTE",
         "PAC_CODPACIENTE",
         "PAC_FOTO",
         {"PAC_FOTO", "PAC_PROFISSAO", "PAC_ESTADOCIVIL"}},
        {"PACIENTE",
         "PAC_CODPACIENTE",
         "PAC_CELULAR",
         {"PAC_CELULAR", "PAC_TELCOMERCIAL", "PAC_FAX", "PAC_TELCONTATO"}},
        {"REDEUSERS", "ComputerID", "LastConnect", {"LastConnect"}},
        {"VERSAO", "", "Programa", {"Programa"}},
        {"COBRANCAS", "ChaveBoleto", "BOL_CODCONSULTA", {"BOL_CODCONSULTA"}},
        {"PACIENTE", "PAC_CODPACIENTE", "PAC_NOMEBUSCA", {"PAC_NOMEBUSCA"}},
        {"CONTACOBR", "ChaveContaCorrente", "ChavePix", {"ChavePix"}},
    };
    return checks;
}

// Returns pointers into the given table's columns. They last only as long as that Table, which for
// an entry of tables() means the whole run. A table with no search key yields an empty list.
QList<const Column*> searchKeyColumns(const Table& table) {
    QList<const Column*> keys;
    for (const Column& c : table.columns)
        if (!c.keyOf.isEmpty())
            keys << &c;
    return keys;
}

// Matches the source column, not the key's own name, ignoring case. For example, ("paciente",
// "pac_paciente") returns the PAC_NOMEBUSCA column. It returns nullptr for an unknown table or for
// a column that has no search key.
const Column* searchKeyColumn(const QString& table, const QString& column) {
    const Table* t = schema::table(table);
    if (t == nullptr)
        return nullptr;
    for (const Column* c : searchKeyColumns(*t))
        if (c->keyOf.compare(column, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

} // namespace schema
