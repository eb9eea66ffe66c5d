/*
 * Holds the texts and small helpers the catalogue reports share. These are the nothing-to-print
 * message, the user-rights check with its access logging, the option lists shown through
 * GroupBoxDialog, and the route that triggers an action of the TComponentes controller. After the
 * option dialog closes, the chosen option is read back from the controller's GBDItem1.
 */
#include "reports/catalogue/reportmessages.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"

#include <QAction>

namespace catalogue {

QString notFoundMessage() {
    return QStringLiteral("Dados não encontrados para o relatório.");
}

void MsgNotRelat() {
    ExibeMensagem(notFoundMessage(), mtInformation, mbOK);
}

QString routeUnavailableMessage() {
    return QStringLiteral("Esta opção ainda não está disponível nesta versão do programa.");
}

bool reportUserCheck(TDM& dm, const QString& entry, const QString& item, const QString& menu) {
    // An unset UserMayRun lets every entry through; the access is logged only once the rights
    // check has passed, and only when LogAccess is set.
    if (dm.UserMayRun && !dm.UserMayRun(entry))
        return false;
    if (dm.LogAccess)
        dm.LogAccess(item, menu);
    return true;
}

std::optional<int> chooseReportOption(const QString& name) {
    // A cancelled dialog gives nothing; otherwise the pick is read from the controller instance,
    // and without an instance nothing is returned either.
    if (!GroupBoxDialog(reportOptions(name)))
        return std::nullopt;
    const TComponentes* c = TComponentes::instance();
    return c != nullptr ? std::optional<int>(c->GBDItem1) : std::nullopt;
}

void runRoute(const QString& name, const QVariant& data) {
    TComponentes* c = TComponentes::instance();
    QAction* a = c != nullptr ? c->action(name) : nullptr;
    // A missing action or one with no handler is reported as unavailable; a disabled action is
    // left silently, its state deciding.
    if (a == nullptr || !c->hasHandler(name)) {
        ExibeMensagem(routeUnavailableMessage(), mtInformation, mbOK);
        return;
    }
    if (!a->isEnabled())
        return;
    // The data is set on the action before it is triggered, so it is already there when the action
    // fires.
    a->setData(data);
    a->trigger();
}

} // namespace catalogue

namespace catalogue {

ChoiceRequest reportOptions(const QString& name) {
    ChoiceRequest r;
    r.listName = name;
    const QString printOptions = QStringLiteral("Opções de Impressão");
    const QString order = QStringLiteral("Selecione a ordem desejada!");
    const QString show = QStringLiteral("&Visualizar");
    // An unknown name returns a request with only listName set and no options; the two print lists
    // that order records also set a prompt and "&Visualizar" as the OK caption.
    if (name == QLatin1String("PrintListHorMarcOPC")) {
        r.caption = printOptions;
        r.prompt = order;
        r.okCaption = show;
        r.options = {QStringLiteral("Ordenar Registros por Data e Hora"),
                     QStringLiteral("Ordenar Registros por Cliente/Paciente")};
    } else if (name == QLatin1String("StatusConsOPC")) {
        r.caption = QStringLiteral("Filtragem de Consultas");
        r.options = {QStringLiteral("Somente Marcadas"), QStringLiteral("Somente Atendidas"),
                     QStringLiteral("Somente Canceladas"), QStringLiteral("Não Filtrar")};
    } else if (name == QLatin1String("ConvConsOPC")) {
        r.caption = QStringLiteral("Filtragem por Convênios");
        r.options = {QStringLiteral("Filtrar por Convênio"), QStringLiteral("Não Filtrar")};
    } else if (name == QLatin1String("PrintListHorBloqOPC")) {
        r.caption = printOptions;
        r.options = {QStringLiteral("Relatório Comum"), QStringLiteral("Relatório Editável")};
    } else if (name == QLatin1String("PrintListEtiqCliOPC")) {
        r.caption = printOptions;
        r.prompt = order;
        r.okCaption = show;
        r.options = {QStringLiteral("66,7 X 25,4 mm com 10 Linhas e 3 Colunas"),
                     QStringLiteral("66,7 X 25,4 mm com 10 Linhas e 3 Colunas (Editável)")};
    }
    return r;
}

} // namespace catalogue
