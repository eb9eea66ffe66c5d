/*
 * Maps a found address onto the record forms that have a CEP box. A fixed table names each form's
 * table and fields. cepLookupWanted decides whether asking is worth it, and cepFieldValues builds
 * the field/text pairs to write. Both read current values through a caller-supplied function, so
 * they never touch a dataset themselves.
 */
#include "utilities/cep/cepfill.h"

#include "data/schema.h"

const QList<CepForm>& cepForms() {
    // The last form passes false, so its state field receives "DF" unchanged.
    static const QList<CepForm> forms = {
        {"EMPRESA", "EMP_CEP", "EMP_ENDERECO", "EMP_BAIRRO", "EMP_CIDADE", "EMP_ESTADO", true},
        {"PACIENTE", "PAC_CEP", "PAC_ENDERECO", "PAC_BAIRRO", "PAC_CIDADE", "PAC_ESTADO", true},
        {"MEDICO", "MED_CEP", "MED_ENDERECO", "MED_BAIRRO", "MED_CIDADE", "MED_UF", true},
        {"COBRANCAS", "CEPSacado", "EnderecoSacado", "BairroSacado", "CidadeSacado", "EstadoSacado",
         true},
        {"CONTACOBR", "CEPCedente", "EnderecoCedente", "BairroCedente", "CidadeCedente",
         "UFCedente", false},
    };
    return forms;
}

// Returns a pointer into the static list, which stays valid for the program's life; the first
// matching table wins.
const CepForm* cepFormFor(const QString& table) {
    for (const CepForm& f : cepForms())
        if (f.table.compare(table, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

bool cepLookupWanted(const CepForm& form, const std::function<QString(const QString&)>& current,
                     bool allEdits) {
    if (allEdits)
        return true;
    // One blank field is enough (whitespace counts as blank), so a record missing only its
    // district still triggers a lookup.
    for (const QString& field : {form.street, form.district, form.city, form.state})
        if (current(field).trimmed().isEmpty())
            return true;
    return false;
}

namespace {

// "Rua A - lado par" gives "Rua A ": the cut keeps the blank before the dash.
QString streetWithoutComplement(const QString& street) {
    const qsizetype dash = street.indexOf(QLatin1String(" -"));
    return dash < 0 ? street : street.left(dash + 1);
}

// 0 when the table or column is unknown to the schema, and the caller then writes the text uncut.
int columnSize(const QString& table, const QString& field) {
    const schema::Table* t = schema::table(table);
    const schema::Column* c = t != nullptr ? t->column(field) : nullptr;
    return c != nullptr ? c->size : 0;
}

} // namespace

CepFieldValues cepFieldValues(const CepForm& form, const CepAddress& address,
                              const std::function<QString(const QString&)>& current,
                              bool allEdits) {
    QString state = address.state;
    // Only an exact "DF" is mapped; other states pass as given.
    if (form.stateListStoresBR && state == QLatin1String("DF"))
        state = QStringLiteral("BR");
    const QList<QPair<QString, QString>> all = {
        {form.street, streetWithoutComplement(address.street)},
        {form.district, address.district},
        {form.city, address.city},
        {form.state, state}};
    CepFieldValues out;
    for (const auto& [field, value] : all) {
        // An empty text from the service never overwrites anything, even with allEdits.
        if (value.trimmed().isEmpty())
            continue;
        if (!allEdits && !current(field).trimmed().isEmpty())
            continue;
        const int size = columnSize(form.table, field);
        // With a column size of 60, a longer city keeps its first 60 characters.
        out.append({field, size > 0 ? value.left(size) : value});
    }
    return out;
}
