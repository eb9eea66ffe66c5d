/*
 * Reads and writes the CEPCACHE table through TDM queries, with one row per eight-digit code
 * holding the four address texts.
 */
#include "utilities/cep/cepcache.h"

#include "data/base.h"

#include <QSqlQuery>

std::optional<CepAddress> CepCache::find(const QString& code) const {
    QSqlQuery q = m_dm.newQuery();
    // A failed query and a missing row both give nothing, so callers cannot tell them apart.
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT CEP_LOGRADOURO, CEP_BAIRRO, CEP_CIDADE, CEP_UF "
                                         "FROM CEPCACHE WHERE CEP_CODIGO = ?"),
                          false, {code}) ||
        !q.next())
        return std::nullopt;
    CepAddress a;
    // The code comes from the argument, not from the row.
    a.code = code;
    a.street = q.value(0).toString();
    a.district = q.value(1).toString();
    a.city = q.value(2).toString();
    a.state = q.value(3).toString();
    return a;
}

bool CepCache::store(const CepAddress& address) {
    // The same statement on both engines: each has ON CONFLICT ... DO UPDATE with "excluded".
    QSqlQuery q = m_dm.newQuery();
    // A second store of the same code overwrites the four texts. They are cut to 100, 60, 60 and 2
    // characters; the code is passed as it is.
    return m_dm.ProcessaSQL(
        q,
        QStringLiteral("INSERT INTO CEPCACHE (CEP_CODIGO, CEP_LOGRADOURO, CEP_BAIRRO, CEP_CIDADE, "
                       "CEP_UF) VALUES (?, ?, ?, ?, ?) ON CONFLICT (CEP_CODIGO) DO UPDATE SET "
                       "CEP_LOGRADOURO = excluded.CEP_LOGRADOURO, CEP_BAIRRO = "
                       "excluded.CEP_BAIRRO, CEP_CIDADE = excluded.CEP_CIDADE, CEP_UF = "
                       "excluded.CEP_UF"),
        true,
        {address.code, address.street.left(100), address.district.left(60), address.city.left(60),
         address.state.left(2)});
}
