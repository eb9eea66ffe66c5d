#include "fuzzcheck.h"

#include "data/dialect.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

// SqlDialect::likePrefixPattern with SQLite's startsWithIgnoreCase, run by the engine itself: the
// pattern of a typed prefix matches every text that starts with it and no other, whatever
// wildcards or escape characters the prefix holds. The input is "prefix\nother text".

namespace {

// The application and the connection live until the process ends: a fuzzer exits from
// anywhere, and Qt's objects must not be torn down from static destructors.
QSqlDatabase& memoryDatabase() {
    static int argc = 1;
    static char name[] = "fuzz_likepattern";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    static QSqlDatabase* db = [] {
        auto* d = new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                             QStringLiteral("fuzz_likepattern")));
        d->setDatabaseName(QStringLiteral(":memory:"));
        FUZZ_CHECK(d->open(), "in-memory database opens");
        return d;
    }();
    return *db;
}

// SQLite's LIKE folds the case of ASCII letters only.
QChar foldAscii(QChar c) {
    return c.unicode() < 128 ? c.toLower() : c;
}

bool startsWithFolded(const QString& text, const QString& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (foldAscii(text[i]) != foldAscii(prefix[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // SQLite reads text up to a NUL character, which a typed text never holds.
    QString input = fuzzText(data, size);
    input.remove(QChar(0));
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString prefix = newline < 0 ? input : input.left(newline);
    const QString other = newline < 0 ? QString() : input.mid(newline + 1);

    static const SqliteDialect dialect;
    static const QString sql =
        QStringLiteral("SELECT ") +
        dialect.startsWithIgnoreCase(QStringLiteral("?"), QStringLiteral("?"));
    const QString pattern = SqlDialect::likePrefixPattern(prefix);

    QStringList candidates = {prefix, prefix + other, other, prefix.toUpper()};
    // The prefix with one wildcard or escape character replaced: never a match.
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const QChar c = prefix[i];
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) {
            QString variant = prefix;
            variant[i] = QLatin1Char('X');
            candidates << variant << QString(prefix).remove(i, 1);
        }
    }

    QSqlQuery query(memoryDatabase());
    FUZZ_CHECK(query.prepare(sql), "the comparison prepares");
    for (const QString& text : candidates) {
        // A column value: an empty text, never NULL (a null QString binds as NULL).
        query.bindValue(0, text.isNull() ? QString("") : text);
        query.bindValue(1, pattern);
        FUZZ_CHECK(query.exec() && query.next(), "the comparison runs");
        const bool matched = query.value(0).toInt() == 1;
        query.finish();
        if (matched != startsWithFolded(text, prefix))
            std::fprintf(stderr, "text \"%s\", pattern \"%s\", matched %d\n", qPrintable(text),
                         qPrintable(pattern), int(matched));
        FUZZ_CHECK(matched == startsWithFolded(text, prefix),
                   "matches exactly the texts that start with the prefix");
    }
    return 0;
}
