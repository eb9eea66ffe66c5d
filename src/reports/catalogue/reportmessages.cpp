#include "reports/catalogue/reportmessages.h"

#include "core/traduz.h"

namespace catalogue {

QString notFoundMessage() {
    return QStringLiteral("Dados não encontrados para o relatório.");
}

void MsgNotRelat() {
    ExibeMensagem(notFoundMessage(), mtInformation, mbOK);
}

} // namespace catalogue
