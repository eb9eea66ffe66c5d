/*
 * Checks classifyError, which turns an ErrorInfo into an ErrorReaction holding a rule number, a
 * reaction kind and the text shown to the user. The ErrorInfo carries the message text, exception
 * class name, engine condition, table and column, and the call also takes an ErrorContext.
 * rules_data lists one row per expected outcome. rules builds an ErrorInfo from each row, always
 * with table PACIENTE, classifies it against the shared context() and compares all three result
 * fields. A separate test pins the wording of errorReportQuestion, which the unmatched row also
 * uses to build its expected text.
 */
#include "core/errorrules.h"

#include "support/testmain.h"

// Registering these types lets them be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(EngineCondition)
Q_DECLARE_METATYPE(ErrorReaction::Kind)

class TestErrorRules : public QObject {
    Q_OBJECT

    static ErrorContext context() {
        // Every row uses this context. The database file name appears in the read-only,
        // connection-limit and exclusive-upgrade texts.
        ErrorContext c;
        c.databaseFileName = QStringLiteral("/dados/Tavorine.ABS");
        // Only PACIENTE.PAC_NOME has a label. Every other pair gets an empty string, which lets
        // the rows cover both the labelled wording and the raw-column wording.
        c.fieldLabel = [](const QString& table, const QString& column) {
            if (table == QLatin1String("PACIENTE") && column == QLatin1String("PAC_NOME"))
                return QStringLiteral("Nome");
            return QString();
        };
        return c;
    }

private slots:
    // message, className, condition and column are inputs. rule, kind and text are the expected
    // outputs.
    void rules_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("className");
        QTest::addColumn<EngineCondition>("condition");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("rule");
        QTest::addColumn<ErrorReaction::Kind>("kind");
        QTest::addColumn<QString>("text");
        using C = EngineCondition;
        using K = ErrorReaction::Kind;
        // Column PAC_NOME with table PACIENTE makes the label lookup return Nome, and the expected
        // text quotes it. The next row has no column, so it expects the generic duplicate text
        // instead.
        QTest::newRow("unique with label")
            << "UNIQUE constraint failed: PACIENTE.PAC_NOME"
            << "" << C::UniqueViolation << "PAC_NOME" << 1 << K::Message
            << QString::fromUtf8("Existe outro registro com as mesmas informações cadastradas no "
                                 "campo \"Nome\", estas informações não podem se repetir, por "
                                 "favor efetue a alteração.");
        QTest::newRow("unique without field")
            << "duplicate key value violates unique constraint"
            << "" << C::UniqueViolation << "" << 1 << K::Message
            << QString::fromUtf8("Não é permitida a duplicação de registros.");
        QTest::newRow("not null uses the label")
            << "NOT NULL constraint failed: PACIENTE.PAC_NOME"
            << "" << C::NotNullViolation << "PAC_NOME" << 2 << K::Message
            << QString::fromUtf8("É obrigatório o preenchimento do campo \"Nome\".");
        // MED_NOME has no label in context(), so the expected text falls back to quoting the
        // column name itself.
        QTest::newRow("not null without label")
            << "null value in column"
            << "" << C::NotNullViolation << "MED_NOME" << 2 << K::Message
            << QString::fromUtf8("É obrigatório o preenchimento do campo \"MED_NOME\".");
        QTest::newRow("locked") << "database is locked"
                                << "" << C::TableLocked << "" << 3 << K::Message
                                << QString::fromUtf8("Todos os registros desta tabela estão "
                                                     "bloqueados pois estão sendo utilizados por "
                                                     "outro usuário na rede.");
        QTest::newRow("changed elsewhere")
            << "could not serialize access"
            << "" << C::EditChanged << "" << 7 << K::Message
            << QString::fromUtf8("O registro que você está tentando editar foi alterado por outro "
                                 "usuário na rede.");
        // The condition is None and the column is empty, yet the text names PAC_NOME. The name can
        // only come from the quoted pac_nome in the message, upper-cased.
        QTest::newRow("must have a value")
            << "Field 'pac_nome' must have a value"
            << "" << C::None << "" << 9 << K::Message
            << QString::fromUtf8("É obrigatório o preenchimento do campo \"PAC_NOME\".");
        QTest::newRow("read only")
            << "attempt to write a readonly database"
            << "" << C::ReadOnly << "" << 18 << K::Message
            << QString::fromUtf8("O banco de dados /dados/Tavorine.ABS não possui permissão de "
                                 "gravação pela rede!");
        // A damaged database is its own kind, DamagedDatabase, and has an empty text.
        QTest::newRow("damaged") << "database disk image is malformed"
                                 << "" << C::Damaged << "" << 22 << K::DamagedDatabase << "";
        // The expected text embeds everything after "Cannot open file ", including the inner
        // quotes and the trailing words, inside single quotes.
        QTest::newRow("cannot open file")
            << "Cannot open file \"C:\\x.txt\". Acesso negado"
            << "" << C::None << "" << 25 << K::Message
            << QString::fromUtf8("O arquivo '\"C:\\x.txt\". Acesso negado' não pode ser acessado, "
                                 "pode estar em uso ou indisponível para leitura ou gravação!");
        // Only the extension inside the parentheses, .xyz, is carried into the text.
        QTest::newRow("picture extension")
            << "Unknown picture file extension (.xyz)"
            << "" << C::None << "" << 26 << K::Message
            << QString::fromUtf8("A extenção '.xyz' não representa um formato de imagem válido!");
        QTest::newRow("connection limit")
            << "too many clients already"
            << "" << C::ConnectionLimit << "" << 28 << K::Message
            << QString::fromUtf8(
                   "O banco de dados /dados/Tavorine.ABS não admite mais computadores "
                   "conectados ao mesmo tempo neste momento. Feche o programa em "
                   "algum outro computador da rede ou tente novamente mais tarde.");
        // This is the one row whose kind is MessageThenEnd: the text is shown, then the program
        // ends.
        QTest::newRow("exclusive upgrade")
            << "Error altering table X in exclusive mode"
            << "" << C::None << "" << 32 << K::MessageThenEnd
            << QString::fromUtf8("Este programa está tentando atualizar a estrutura do banco de "
                                 "dados /dados/Tavorine.ABS que está em uso por outros usuários da "
                                 "rede neste momento. Reabra este programa após fechar as conexões "
                                 "de rede a fim de completar a atualização do banco de dados.");
        QTest::newRow("grid index ignored") << "Grid index out of range"
                                            << "" << C::None << "" << 33 << K::Nothing << "";
        // The message is arbitrary here, so rule 35 can only be chosen from the class name
        // EThread.
        QTest::newRow("thread error ignored")
            << "whatever"
            << "EThread" << C::None << "" << 35 << K::Nothing << "";
        // EndSilently carries no text.
        QTest::newRow("mailslot ends") << "Mailslot already exists"
                                       << "" << C::None << "" << 21 << K::EndSilently << "";
        // A message matched by no rule reaches Report, and its text is the report question built
        // from the raw message.
        QTest::newRow("unmatched")
            << "Algo inesperado aconteceu"
            << "" << C::None << "" << 37 << K::Report
            << errorReportQuestion(QStringLiteral("Algo inesperado aconteceu"));
    }
    void rules() {
        QFETCH(QString, message);
        QFETCH(QString, className);
        QFETCH(EngineCondition, condition);
        QFETCH(QString, column);
        QFETCH(int, rule);
        QFETCH(ErrorReaction::Kind, kind);
        QFETCH(QString, text);
        ErrorInfo e;
        e.message = message;
        e.className = className;
        e.condition = condition;
        // The table is fixed to PACIENTE so that context()'s label lookup can match the rows with
        // column PAC_NOME.
        e.table = QStringLiteral("PACIENTE");
        e.column = column;
        const ErrorReaction r = classifyError(e, context());
        // Comparing the rule number as well as kind and text pins which rule matched, since
        // several rules produce the same kind.
        QCOMPARE(r.rule, rule);
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.text, text);
    }

    // The message is upper-cased including accented letters, so "falha na gravação" becomes "FALHA
    // NA GRAVAÇÃO". It is then quoted and surrounded by fixed sentences.
    void reportQuestionShowsTheMessageInUpperCase() {
        const QString q = errorReportQuestion(QStringLiteral("falha na gravação"));
        QVERIFY(q.startsWith(QString::fromUtf8("Foi encontrado o erro \"FALHA NA GRAVAÇÃO\". Este "
                                               "programa possui um recurso")));
        QVERIFY(q.endsWith(QString::fromUtf8("Você deseja utilizar este recurso para informá-lo "
                                             "do problema?")));
    }
};

TAVORINE_TEST_MAIN(TestErrorRules)
#include "tst_errorrules.moc"
