#pragma once

#include <QList>
#include <QString>

// The placeholders of the stored document texts (RELATORIO), in the order they are replaced
// when a document is shown, with the entries of the text's menu that insert them.
struct DocumentPlaceholder {
    QString text;
    QString menuCaption;
};

inline const QList<DocumentPlaceholder>& documentPlaceholders() {
    static const QList<DocumentPlaceholder> list = {
        {QStringLiteral("<%COD PACIENTE%>"), QStringLiteral("Inserir Código do Paciente")},
        {QStringLiteral("<%PACIENTE%>"), QStringLiteral("Inserir Nome do Paciente")},
        {QStringLiteral("<%MEDICO%>"), QStringLiteral("Inserir Nome do Profissional")}};
    return list;
}
