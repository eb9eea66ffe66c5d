/*
 * Provides the help pages. They are stored in the resources under ":/help/", CriarAjuda copies
 * them out to a folder on disk, and pageFor maps a window to the page, with an optional anchor,
 * that describes it. pages() gives the list that CriarAjuda walks, and folder() gives the default
 * target. The setting read through Config::NewHelp decides whether copies already on disk are
 * overwritten or kept.
 */
#include "utilities/help/help.h"

#include "core/apppaths.h"
#include "core/reginictrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace help {

namespace {

// The prefix keeps its trailing slash, so a page name is appended directly: ":/help/" +
// "agenda.html".
const QString Resources = QStringLiteral(":/help/");

// The settings count: the pages are written again while it is below this.
constexpr int CurrentHelp = 8;

} // namespace

// Lists the .html files in the resource folder and moves index.html to the front, so
// {"agenda.html", "index.html"} becomes {"index.html", "agenda.html"}; index.html is prepended
// even when the resources lack it.
QStringList pages() {
    QStringList names = QDir(Resources).entryList({QStringLiteral("*.html")}, QDir::Files);
    names.removeAll(QStringLiteral("index.html"));
    names.prepend(QStringLiteral("index.html"));
    return names;
}

QString folder() {
    const QString path = AplicationDataPath() + QStringLiteral("Ajuda");
    // The folder is created on every call, so callers can write into the returned path at once; a
    // failed mkpath is not reported here and shows up later as failed writes.
    QDir().mkpath(path);
    return path;
}

bool CriarAjuda(const QString& target) {
    // Read once before the loop, so every page in this call follows the same rule: with a setting
    // below CurrentHelp (e.g. 7) all pages are rewritten, and at CurrentHelp or above only missing
    // pages are written.
    const bool renew = Config::NewHelp() < CurrentHelp;
    if (!QDir().mkpath(target))
        return false;
    bool all = true;
    for (const QString& name : pages()) {
        const QString path = target + QLatin1Char('/') + name;
        if (!renew && QFileInfo::exists(path))
            continue;
        QFile source(Resources + name);
        QSaveFile out(path);
        // QSaveFile writes into a temporary file and renames it only on commit, so a failed page
        // leaves any old copy whole; a short write, where the bytes written differ from the
        // resource size, counts as a failure and skips the commit.
        const bool written = source.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly) &&
                             out.write(source.readAll()) == source.size() && out.commit();
        // A failure does not stop the loop: later pages are still written, but the result becomes
        // false.
        all = all && written;
    }
    // The setting is raised only after a renewal in which every page was written, so a partial
    // renewal is tried again by the next call.
    if (all && renew)
        Config::setNewHelp(CurrentHelp);
    return all;
}

QString pageFor(const QString& objectName, const QString& className) {
    static const QHash<QString, QString> byName = {
        {QStringLiteral("EditRegEmp"), QStringLiteral("cadastros.html#empresa")},
        {QStringLiteral("EditRegEspec"), QStringLiteral("cadastros.html#especializacoes")},
        {QStringLiteral("EditRegConv"), QStringLiteral("cadastros.html#convenios")},
        {QStringLiteral("EditRegProfiss"), QStringLiteral("cadastros.html#profissionais")},
        {QStringLiteral("EditRegTipCons"), QStringLiteral("cadastros.html#tiposconsulta")},
        {QStringLiteral("EditRegRelat"), QStringLiteral("cadastros.html#relatorios")},
        {QStringLiteral("EditFormPagtoReg"), QStringLiteral("cadastros.html#formaspagamento")},
        {QStringLiteral("EditRegCli"), QStringLiteral("pacientes.html#ficha")},
        {QStringLiteral("EditRegHor"), QStringLiteral("agenda.html")},
        {QStringLiteral("FormHorario"), QStringLiteral("agenda.html")},
        {QStringLiteral("EditRegHorBloq"), QStringLiteral("agenda.html#bloqueios")},
        {QStringLiteral("FormHorBloq"), QStringLiteral("agenda.html#bloqueios")},
        {QStringLiteral("Agendamentos"), QStringLiteral("principal.html#quadro")},
        {QStringLiteral("TF_Prontuario"), QStringLiteral("prontuario.html")},
        {QStringLiteral("EditorProntuario"), QStringLiteral("prontuario.html")},
        {QStringLiteral("TF_Receituario"), QStringLiteral("receituario.html#receita")},
        {QStringLiteral("TF_Relatorio1"), QStringLiteral("receituario.html#documentos")},
        {QStringLiteral("TF_ListPaciente"), QStringLiteral("relatorios.html")},
        {QStringLiteral("Calculadora"), QStringLiteral("utilitarios.html#calculadora")},
        {QStringLiteral("CadUsuarios"), QStringLiteral("usuarios.html")},
        {QStringLiteral("TrocaSenhaWindow"), QStringLiteral("usuarios.html")},
        {QStringLiteral("LoginWindow"), QStringLiteral("usuarios.html")},
        {QStringLiteral("WinPagtos"), QStringLiteral("cobrancas.html")},
    };
    static const QHash<QString, QString> byClass = {
        {QStringLiteral("TClinicaJanelaMenuPrincipal"), QStringLiteral("principal.html")},
        {QStringLiteral("TBuscWin"), QStringLiteral("pacientes.html#pesquisa")},
        {QStringLiteral("TPickDialog"), QStringLiteral("cadastros.html")},
        {QStringLiteral("Tf_Consultas"), QStringLiteral("consultas.html")},
        {QStringLiteral("TF_AgendaConsulta"), QStringLiteral("marcar.html")},
        {QStringLiteral("ReportPreview"), QStringLiteral("relatorios.html#visualizar")},
        {QStringLiteral("ReportDesigner"), QStringLiteral("relatorios.html#editor")},
        {QStringLiteral("BirthdayDialog"), QStringLiteral("relatorios.html")},
        {QStringLiteral("TUserLogWindow"), QStringLiteral("usuarios.html")},
        {QStringLiteral("TCorreioUsuarios"), QStringLiteral("usuarios.html")},
        {QStringLiteral("TRightsEditor"), QStringLiteral("usuarios.html")},
        {QStringLiteral("TUserEditDialog"), QStringLiteral("usuarios.html")},
        {QStringLiteral("TCapturaCamera"), QStringLiteral("utilitarios.html#cep")},
    };
    // The object name is checked first. A window named "FormHorBloq" gets "agenda.html#bloqueios"
    // without its class being consulted, and a TBuscWin with an unlisted name falls through to
    // byClass and gets "pacientes.html#pesquisa".
    if (const auto it = byName.constFind(objectName); it != byName.constEnd())
        return *it;
    if (const auto it = byClass.constFind(className); it != byClass.constEnd())
        return *it;
    // A window with neither an object name nor a class in the tables gets the contents page.
    return QStringLiteral("index.html");
}

} // namespace help
