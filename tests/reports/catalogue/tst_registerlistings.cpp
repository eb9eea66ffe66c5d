/*
 * Tests the four register listings (specialities, plans, professionals, professionals by
 * speciality) and the catalogue and menu commands that run them. init seeds a fresh database with
 * a clinic row, specialities and plans in no name order, and five professionals, two of them from
 * a speciality that is then deleted. run() builds a listing with a fixed clock and returns its
 * document, or nothing on failure. The tests read the document's items by page and name. Further
 * tests check headers over several pages, captions taken from the clinic's professional title, the
 * permission check, access log and preview of each command, readRows' column typing, and the
 * no-data message.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "reports/catalogue/cataloguecommands.h"
#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/registerlistings.h"
#include "reports/catalogue/reportmessages.h"
#include "reports/catalogue/reportrows.h"

#include "support/goldenpages.h"
#include "support/testmain.h"

#include <QAction>
#include <QSqlQuery>

using namespace catalogue;

// Lets RegisterListing be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(catalogue::RegisterListing)

namespace {

// A fixed clock, so the printed date is always 09/03/2026.
const QDateTime kNow(QDate(2026, 3, 9), QTime(14, 5, 30));

QStringList texts(const report::Document& document, int page, const QString& name) {
    QStringList result;
    // pages.value gives an empty page for an index out of range, so a missing page yields an empty
    // list.
    for (const report::PageItem& item : document.pages.value(page).items)
        if (item.name == name)
            result.append(item.text);
    return result;
}

QString text(const report::Document& document, int page, const QString& name) {
    const QStringList all = texts(document, page, name);
    // Exactly one match gives its text; any other count gives a marker such as "<0 vezes>" or "<2
    // vezes>", so a failed comparison shows how many were found.
    return all.size() == 1 ? all.first() : QStringLiteral("<%1 vezes>").arg(all.size());
}

// The page's group headers, lines and group rules in the order they print: "[code name]" for
// a group, the professional's name for a line, "--" for the rule after a group.
QStringList trace(const report::Document& document, int page) {
    // A group's code item opens a "[" line that its name item closes; the deleted speciality's
    // empty code and name give "[ ]".
    QStringList result;
    for (const report::PageItem& item : document.pages.value(page).items) {
        if (item.name == QLatin1String("DBGrupoESP_CODESPECIALIDADE"))
            result.append(QLatin1Char('[') + item.text);
        else if (item.name == QLatin1String("DBGrupoESP_ESPECIALIDADE"))
            result.last() += QLatin1Char(' ') + item.text + QLatin1Char(']');
        else if (item.name == QLatin1String("DBMED_MEDICO"))
            result.append(item.text);
        else if (item.name == QLatin1String("RuleGrupo"))
            result.append(QStringLiteral("--"));
    }
    return result;
}

} // namespace

class TestRegisterListings : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TDM> m_dm;

    // Values are bound as given here, with no dialect conversion; readRowsTypes converts its date
    // itself.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, sql, true, values);
    }
    bool addSpeciality(const QString& code, const QString& name) {
        return exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
                    "VALUES (?, ?)",
                    {code, name});
    }
    bool addPlan(const QString& code, const QString& name) {
        return exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES (?, ?)",
                    {code, name});
    }
    bool addProfessional(const QString& code, const QString& name, const QString& speciality,
                         const QString& crm) {
        return exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO, "
                    "MED_CRM) VALUES (?, ?, ?, ?)",
                    {code, speciality, name, crm});
    }
    bool setProfessionalTitle(const QString& title) {
        // No WHERE clause: every clinic row gets the title.
        return exec("UPDATE EMPRESA SET EMP_TIPOPROFISS = ?", {title});
    }

    // The clinic, three specialities and plans in no order, five professionals: two of them
    // of a speciality that was deleted afterwards.
    void fillClinic() {
        // Clearing EMPRESA first leaves one clinic row, whose title starts empty.
        QVERIFY(exec("DELETE FROM EMPRESA"));
        QVERIFY(exec("INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, "
                     "EMP_TELEFONE, EMP_CGC, EMP_CIDADE, EMP_CEP, EMP_INSCRICAO, EMP_TIPOPROFISS) "
                     "VALUES ('000001', 'CLÍNICA BOA SAÚDE', 'RUA DAS FLORES, 10', 'CENTRO', "
                     "'(11) 3333-4444', '12.345.678/0001-90', 'SÃO PAULO', '01000-000', "
                     "'123.456.789', '')"));
        // Codes and names run in opposite orders, so sorting by code and by name give different
        // lists.
        QVERIFY(addSpeciality("000001", "PSICOLOGIA"));
        QVERIFY(addSpeciality("000002", "FONOAUDIOLOGIA"));
        QVERIFY(addSpeciality("000003", "ACUPUNTURA"));
        QVERIFY(addSpeciality("000009", "NUTRIÇÃO"));
        QVERIFY(addPlan("000001", "UNIMED"));
        QVERIFY(addPlan("000002", "PARTICULAR"));
        QVERIFY(addPlan("000003", "AMIL"));
        QVERIFY(addProfessional("000001", "CARLOS", "000001", "CRP 101"));
        QVERIFY(addProfessional("000002", "ANA", "000002", "CRFa 202"));
        QVERIFY(addProfessional("000003", "BRUNO", "000001", "CRP 303"));
        // DANIEL and EVA belong to 000009, deleted below; EVA also has an empty CRM.
        QVERIFY(addProfessional("000004", "DANIEL", "000009", "CRN 404"));
        QVERIFY(addProfessional("000005", "EVA", "000009", ""));
        QVERIFY(exec("DELETE FROM ESPECIALIDADE WHERE ESP_CODESPECIALIDADE = '000009'"));
    }

    // Returns nothing when no engine is built or the run fails, so the tests only need
    // QVERIFY(document).
    std::optional<report::Document> run(RegisterListing listing) {
        std::optional<report::ReportEngine> engine = registerListing(*m_dm, listing);
        if (!engine)
            return std::nullopt;
        engine->setNow(kNow);
        report::RunResult result = engine->run();
        if (!result.ok())
            return std::nullopt;
        return result.document;
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("catalogue.ABS"))));
        fillClinic();
    }
    void cleanup() {
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    void rowsAndOrder_data() {
        QTest::addColumn<RegisterListing>("listing");
        QTest::addColumn<QString>("codeField");
        QTest::addColumn<QString>("nameField");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("title");
        for (const QString& engine : testEngines()) {
            // Sorted by name: ACUPUNTURA 000003 first; the deleted NUTRIÇÃO is absent.
            engineRow(engine, "especializações")
                << RegisterListing::Especialidades << "DBESP_CODESPECIALIDADE"
                << "DBESP_ESPECIALIDADE"
                << QStringList{"000003 ACUPUNTURA", "000002 FONOAUDIOLOGIA", "000001 PSICOLOGIA"}
                << "LISTAGEM DE ESPECIALIZAÇÃO";
            engineRow(engine, "convênios")
                << RegisterListing::Convenios << "DBCON_CODCONVENIO"
                << "DBCON_CONVENIO"
                << QStringList{"000003 AMIL", "000002 PARTICULAR", "000001 UNIMED"}
                << "LISTAGEM DE CONVENIOS";
            // Those of a deleted speciality are listed too, with no speciality.
            engineRow(engine, "profissionais")
                << RegisterListing::Profissionais << "DBMED_CODMEDICO"
                << "DBMED_MEDICO"
                << QStringList{"000002 ANA", "000003 BRUNO", "000001 CARLOS", "000004 DANIEL",
                               "000005 EVA"}
                << "LISTAGEM DE PROFISSIONAIS";
            // Groups follow the speciality code: the deleted one's empty code first, then 000001
            // PSICOLOGIA before 000002 FONOAUDIOLOGIA, with names sorted within each group.
            engineRow(engine, "profissionais por especialização")
                << RegisterListing::ProfissionaisPorEspecialidade << "DBMED_CODMEDICO"
                << "DBMED_MEDICO"
                << QStringList{"000004 DANIEL", "000005 EVA", "000003 BRUNO", "000001 CARLOS",
                               "000002 ANA"}
                << "LISTAGEM DE PROFISSIONAIS POR ESPECIALIZAÇÃO";
        }
    }
    void rowsAndOrder() {
        QFETCH(RegisterListing, listing);
        QFETCH(QString, codeField);
        QFETCH(QString, nameField);
        QFETCH(QStringList, lines);
        QFETCH(QString, title);
        const std::optional<report::Document> document = run(listing);
        QVERIFY(document);
        // Five rows or fewer fit on one page.
        QCOMPARE(document->pages.size(), 1);
        // Codes and names are paired by position, so their counts must match first.
        const QStringList codes = texts(*document, 0, codeField);
        const QStringList names = texts(*document, 0, nameField);
        QCOMPARE(codes.size(), names.size());
        QStringList actual;
        for (int i = 0; i < codes.size(); ++i)
            actual.append(codes[i] + QLatin1Char(' ') + names[i]);
        QCOMPARE(actual, lines);
        QCOMPARE(text(*document, 0, "Titulo"), title);
        // The count equals the number of expected lines.
        QCOMPARE(text(*document, 0, "QtdRegistros"), QString::number(lines.size()));
        QCOMPARE(text(*document, 0, "LBQtdRegistros"), QStringLiteral("Qtd. Registros..:"));
        // Empty reports say nothing: nothing was asked.
        QVERIFY(m_script.asked().isEmpty());
    }

    void professionalsSpecialityColumn_data() { addEngineRows(); }
    void professionalsSpecialityColumn() {
        const std::optional<report::Document> document = run(RegisterListing::Profissionais);
        QVERIFY(document);
        QCOMPARE(texts(*document, 0, "DBESP_ESPECIALIDADE"),
                 (QStringList{"FONOAUDIOLOGIA", "PSICOLOGIA", "PSICOLOGIA", "", ""}));
        QCOMPARE(texts(*document, 0, "DBMED_CRM"),
                 (QStringList{"CRFa 202", "CRP 303", "CRP 101", "CRN 404", ""}));
    }

    // A group per speciality with its lines, a rule after each; the deleted speciality's
    // professionals form one group with no code or name.
    void groupsBySpeciality_data() { addEngineRows(); }
    void groupsBySpeciality() {
        const std::optional<report::Document> document =
            run(RegisterListing::ProfissionaisPorEspecialidade);
        QVERIFY(document);
        // Each group's professionals are followed by one rule.
        QCOMPARE(trace(*document, 0),
                 (QStringList{"[ ]", "DANIEL", "EVA", "--", "[000001 PSICOLOGIA]", "BRUNO",
                              "CARLOS", "--", "[000002 FONOAUDIOLOGIA]", "ANA", "--"}));
        // One speciality caption per group, three groups.
        QCOMPARE(texts(*document, 0, "LBGrupo"), QStringList(3, "Especialidade.:"));
        // The captions print under every group, not in the page's header.
        QCOMPARE(texts(*document, 0, "LBMED_MEDICO"), QStringList(3, "Médico/Terapêuta"));
        QCOMPARE(texts(*document, 0, "LBMED_CRM"), QStringList(3, "CRM"));
        // One "-" item per professional, five in all.
        QCOMPARE(texts(*document, 0, "Col0"), QStringList(5, "-"));
        QCOMPARE(text(*document, 0, "QtdRegistros"), QStringLiteral("5"));
    }

    void emptyResultIsAnEmptyReport_data() { addEngineRows(); }
    void emptyResultIsAnEmptyReport() {
        // With no plans left, the query returns no rows.
        QVERIFY(exec("DELETE FROM CONVENIO"));
        const std::optional<report::Document> document = run(RegisterListing::Convenios);
        QVERIFY(document);
        // An empty result still gives one page, with captions and a count of 0.
        QCOMPARE(document->pages.size(), 1);
        QVERIFY(texts(*document, 0, "DBCON_CONVENIO").isEmpty());
        QCOMPARE(text(*document, 0, "QtdRegistros"), QStringLiteral("0"));
        QCOMPARE(text(*document, 0, "LBCON_CONVENIO"), QStringLiteral("Convênio"));
        QVERIFY(m_script.asked().isEmpty());
    }

    void professionalCaption_data() {
        QTest::addColumn<RegisterListing>("listing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        for (const QString& engine : testEngines()) {
            // An empty or blank title falls back to the default caption.
            engineRow(engine, "sem título")
                << RegisterListing::Profissionais << QString() << "Médico/Terapêuta";
            engineRow(engine, "só espaços") << RegisterListing::Profissionais << "   "
                                            << "Médico/Terapêuta";
            // A non-blank title gets ".:" appended: "Psicólogo" prints as "Psicólogo.:".
            engineRow(engine, "psicólogo") << RegisterListing::Profissionais << "Psicólogo"
                                           << "Psicólogo.:";
            engineRow(engine, "por especialização")
                << RegisterListing::ProfissionaisPorEspecialidade << "Terapeuta"
                << "Terapeuta.:";
        }
    }
    void professionalCaption() {
        QFETCH(RegisterListing, listing);
        QFETCH(QString, title);
        QFETCH(QString, caption);
        QVERIFY(setProfessionalTitle(title));
        const std::optional<report::Document> document = run(listing);
        QVERIFY(document);
        const QStringList captions = texts(*document, 0, "LBMED_MEDICO");
        // Guards against an empty list, which would make the comparison below pass with nothing to
        // compare.
        QVERIFY(!captions.isEmpty());
        QCOMPARE(captions, QStringList(captions.size(), caption));
    }

    // The clinic's record, date, time and page head every page; the count closes the last.
    void headerOnEveryPage_data() { addEngineRows(); }
    void headerOnEveryPage() {
        // 120 more specialities, codes 000010 to 000129; with the three left from fillClinic, that
        // makes 123 lines over at least two pages.
        for (int i = 10; i < 130; ++i)
            QVERIFY(addSpeciality(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                                  QStringLiteral("ESPECIALIDADE %1").arg(i)));
        const std::optional<report::Document> document = run(RegisterListing::Especialidades);
        QVERIFY(document);
        QVERIFY(document->pages.size() >= 2);
        int lines = 0;
        for (int page = 0; page < document->pages.size(); ++page) {
            // The page number counts from 1 for the first page.
            QCOMPARE(text(*document, page, "Pagina"), QStringLiteral("Pág..: %1").arg(page + 1));
            QCOMPARE(text(*document, page, "EmpNome"), QStringLiteral("CLÍNICA BOA SAÚDE"));
            QCOMPARE(text(*document, page, "EmpCidade"), QStringLiteral("SÃO PAULO"));
            QCOMPARE(text(*document, page, "Data"), QStringLiteral("09/03/2026"));
            QCOMPARE(text(*document, page, "LBESP_ESPECIALIDADE"), QStringLiteral("Especialidade"));
            QCOMPARE(text(*document, page, "Suporte"), supportLine());
            lines += static_cast<int>(texts(*document, page, "DBESP_ESPECIALIDADE").size());
            const bool last = page + 1 == document->pages.size();
            // The record count prints only on the last page.
            QCOMPARE(texts(*document, page, "QtdRegistros").size(), last ? 1 : 0);
        }
        // Every line printed exactly once across the pages.
        QCOMPARE(lines, 123);
        QCOMPARE(text(*document, document->pages.size() - 1, "QtdRegistros"),
                 QStringLiteral("123"));
    }

    // An empty clinic register leaves the header's values empty; the report still prints.
    void withoutClinicRecord_data() { addEngineRows(); }
    void withoutClinicRecord() {
        // With no clinic row, the header values are empty, the default caption is used and all
        // five professionals still print.
        QVERIFY(exec("DELETE FROM EMPRESA"));
        const std::optional<report::Document> document = run(RegisterListing::Profissionais);
        QVERIFY(document);
        QCOMPARE(text(*document, 0, "EmpNome"), QString());
        QCOMPARE(text(*document, 0, "LBMED_MEDICO"), QStringLiteral("Médico/Terapêuta"));
        QCOMPARE(texts(*document, 0, "DBMED_MEDICO").size(), 5);
    }

    void goldenFirstPage_data() { addEngineRows(); }
    void goldenFirstPage() {
        // The golden pages expect the "Terapeuta.:" caption.
        QVERIFY(setProfessionalTitle("Terapeuta"));
        const std::optional<report::Document> document =
            run(RegisterListing::ProfissionaisPorEspecialidade);
        QVERIFY(document);
        GOLDEN_COMPARE_PAGES(*document, "catalogue/profissionais_por_area");
        GOLDEN_COMPARE_PAGE_IMAGE(*document, 0, "catalogue/profissionais_por_area_p1");
    }

    // Each command checks the user's entry, logs its caption and menu, and previews.
    void commands_data() {
        // command picks the catalogue method in commands(): 0 RelEspec, 1 RelConv, 2 RelProfiss, 3
        // RelProfissEspec; entry is the name passed to the permission check.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        const QString rel = QStringLiteral("Relatórios");
        const QString prof = QStringLiteral("Relatórios/Profissionais da Clínica");
        for (const QString& engine : testEngines()) {
            engineRow(engine, "RelEspec")
                << 0 << "MnRelEspec"
                << "Listagem de Especializações" << rel << "LISTAGEM DE ESPECIALIZAÇÃO";
            engineRow(engine, "RelConv")
                << 1 << "MnRelConv"
                << "Listagem de Convênios" << rel << "LISTAGEM DE CONVENIOS";
            engineRow(engine, "RelProfiss")
                << 2 << "MnRelProfiss"
                << "Listagem de Profissionais" << prof << "LISTAGEM DE PROFISSIONAIS";
            engineRow(engine, "RelProfissEspec")
                << 3 << "MnRelProfissEspec"
                << "Listagem de Profissionais por Especialização" << prof
                << "LISTAGEM DE PROFISSIONAIS POR ESPECIALIZAÇÃO";
        }
    }
    void commands() {
        QFETCH(int, command);
        QFETCH(QString, entry);
        QFETCH(QString, item);
        QFETCH(QString, menu);
        QFETCH(QString, title);
        // Denied first, then allowed, each with fresh recorders and a fresh catalogue.
        for (const bool allowed : {false, true}) {
            QStringList checked;
            QStringList logged;
            m_dm->UserMayRun = [&](const QString& e) {
                checked.append(e);
                return allowed;
            };
            m_dm->LogAccess = [&](const QString& i, const QString& m) {
                logged.append(i + QLatin1Char('|') + m);
            };
            ReportCatalogue catalogue(*m_dm);
            QStringList previewed;
            // Runs the engine and records the first page's title, or an empty string if the run
            // failed.
            catalogue.preview = [&](const report::ReportEngine& engine) {
                report::RunResult result = engine.run();
                previewed.append(result.ok() ? text(result.document, 0, "Titulo") : QString());
                return true;
            };
            // Index 0 runs RelEspec, 1 RelConv, 2 RelProfiss and any other RelProfissEspec.
            const bool ran = command == 0   ? catalogue.RelEspec()
                             : command == 1 ? catalogue.RelConv()
                             : command == 2 ? catalogue.RelProfiss()
                                            : catalogue.RelProfissEspec();
            QCOMPARE(ran, allowed);
            // The permission is checked exactly once whether or not it is granted.
            QCOMPARE(checked, QStringList{entry});
            // A denied command logs nothing, previews nothing and returns false.
            QCOMPARE(logged, allowed ? QStringList{item + QLatin1Char('|') + menu} : QStringList());
            QCOMPARE(previewed, allowed ? QStringList{title} : QStringList());
        }
        // Cleared so the data manager keeps no lambdas referring to this test's locals.
        m_dm->UserMayRun = nullptr;
        m_dm->LogAccess = nullptr;
    }

    // The main window's actions run the listings once the catalogue is registered.
    void menuActions_data() { addEngineRows(); }
    void menuActions() {
        TComponentes controller;
        registerMainActions(controller);
        // The action exists but stays disabled until a catalogue is registered.
        QVERIFY(!controller.action("RelEspec")->isEnabled());
        ReportCatalogue catalogue(*m_dm);
        QStringList previewed;
        catalogue.preview = [&](const report::ReportEngine& engine) {
            // Records the layout name, which for each listing equals its action's name.
            previewed.append(engine.layout().name);
            return true;
        };
        registerCatalogue(controller, catalogue);
        const QStringList names{"RelEspec", "RelConv", "RelProfiss", "RelProfissEspec"};
        for (const QString& name : names) {
            QAction* action = controller.action(name);
            QVERIFY(action->isEnabled());
            action->trigger();
        }
        QCOMPARE(previewed, names);
    }

    // Declared columns read as their type on every engine, bound values included; other
    // columns as the engine gives them; field names in upper case.
    void readRowsTypes_data() { addEngineRows(); }
    void readRowsTypes() {
        // ANA's date is converted through the dialect here, since exec binds values as given; 29
        // February 1980 also checks a leap-day value.
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                     "PAC_SEXO, PAC_DATANASCIMENTO, PAC_NOMEBUSCA) VALUES (?, ?, ?, ?, ?, ?)",
                     {"000001", "000001", "ANA", "F",
                      m_dm->dialect().toDatabase(QDate(1980, 2, 29)), "ANA"}));
        // BIA has no birth date and no registration date.
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                     "PAC_NOMEBUSCA) VALUES ('000002', '000001', 'BIA', 'BIA')"));
        // The query binds a plain QDate, matches ANA by date and BIA by a NULL date, and mixes a
        // lower-case column with an alias.
        const auto rows = readRows(*m_dm, "Pacientes",
                                   "SELECT PAC_SEXO, PAC_DATANASCIMENTO, pac_paciente, 7 AS Sete "
                                   "FROM PACIENTE WHERE PAC_DATACADASTRO IS NULL AND "
                                   "(PAC_DATANASCIMENTO = ? OR PAC_DATANASCIMENTO IS NULL) "
                                   "ORDER BY PAC_CODPACIENTE",
                                   {QDate(1980, 2, 29)});
        QVERIFY(rows);
        const report::MemorySource& s = **rows;
        QCOMPARE(s.name(), QStringLiteral("Pacientes"));
        // Field names come back in upper case: "pac_paciente" becomes PAC_PACIENTE and "Sete"
        // becomes SETE.
        QCOMPARE(s.fieldNames(),
                 (QStringList{"PAC_SEXO", "PAC_DATANASCIMENTO", "PAC_PACIENTE", "SETE"}));
        QCOMPARE(s.rowCount(), 2);
        QCOMPARE(s.value(0, "PAC_SEXO"), QVariant(QStringLiteral("F")));
        // The birth date reads back as a QDate on every engine.
        QCOMPARE(s.value(0, "PAC_DATANASCIMENTO"), QVariant(QDate(1980, 2, 29)));
        QCOMPARE(s.value(0, "PAC_PACIENTE"), QVariant(QStringLiteral("ANA")));
        // An undeclared column keeps the engine's own type, so only its integer value is compared.
        QCOMPARE(s.value(0, "SETE").toInt(), 7);
        QVERIFY(s.value(1, "PAC_DATANASCIMENTO").isNull());
        // A query that fails gives an empty result rather than rows.
        QVERIFY(!readRows(*m_dm, "Nada", "SELECT NADA FROM TABELA_QUE_NAO_EXISTE"));
    }

    void msgNotRelat_data() { addEngineRows(); }
    void msgNotRelat() {
        // Shows one information message with only an OK button.
        MsgNotRelat();
        QCOMPARE(m_script.asked().size(), 1);
        const MessageRequest& m = m_script.asked().first().message;
        QCOMPARE(m.text, QStringLiteral("Dados não encontrados para o relatório."));
        QCOMPARE(m.kind, mtInformation);
        QCOMPARE(m.buttons, mbOK);
    }
};

TAVORINE_TEST_MAIN(TestRegisterListings)
#include "tst_registerlistings.moc"
