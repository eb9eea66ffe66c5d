/*
 * Feeds arbitrary bytes, as a read-only in-memory device, to boleto::readReturn and checks each
 * title its callback receives, counting them and keeping the last line seen. After reading, a
 * success must agree with that count and that line, and a refusal must either start with "Linha "
 * or be the empty-file message.
 */
#include "fuzzcheck.h"

#include "billing/boleto/cnab.h"

#include <QBuffer>

// The return-file reader on any bytes: it never crashes, refuses with a message that names the
// line (or the empty file), and what it hands over is consistent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    buffer.open(QIODevice::ReadOnly);
    int handed = 0;
    int lastLine = 0;
    const boleto::Result<boleto::ReturnSummary> r =
        boleto::readReturn(buffer, [&](const boleto::ReturnedTitle& t) {
            ++handed;
            FUZZ_CHECK(t.line > lastLine, "titles come in line order");
            lastLine = t.line;
            FUZZ_CHECK(t.line >= 2, "no title on the header line");
            FUZZ_CHECK(t.paidValue.cents() >= 0 && t.faceValue.cents() >= 0,
                       "values are never negative");
            FUZZ_CHECK(!t.paid || t.paidValue.cents() > 0, "paid only with a paid value");
            FUZZ_CHECK(t.nossoNumero == t.nossoNumero.trimmed(), "nosso número trimmed");
            FUZZ_CHECK(t.occurrence.size() == 2, "two-character occurrence");
            return true;
        });
    if (r) {
        FUZZ_CHECK(r->titles == handed, "the summary counts the titles handed over");
        // When no title is handed over, lastLine stays 0 and any line count passes.
        FUZZ_CHECK(lastLine <= r->lines, "titles lie within the file");
        FUZZ_CHECK(r->bank.size() == 3, "a three-character bank");
    } else {
        FUZZ_CHECK(r.error().startsWith(QStringLiteral("Linha ")) ||
                       r.error() == QStringLiteral("O arquivo de retorno está vazio."),
                   "a refusal names the line");
    }
    return 0;
}
