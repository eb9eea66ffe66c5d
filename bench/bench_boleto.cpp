// The boleto engine without a database:
//
//   bench_boleto
//
// Goals: barcode and linha digitável of 100,000 boletos under 200 ms; a CNAB 240 remittance of
// 10,000 titles under 200 ms; a return file of 100,000 lines read under 300 ms with memory flat
// (the counter rss_growth_kb: growth of the peak resident size while reading).

#include "benchsupport.h"

#include "billing/boleto/boleto.h"
#include "billing/boleto/cnab.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// A fixed account for bank code "237", so that every run builds the same barcodes and remittance
// records.
boleto::Account bradesco() {
    boleto::Account a;
    a.bank = QStringLiteral("237");
    a.agency = QStringLiteral("1172");
    a.agencyDv = QStringLiteral("3");
    a.account = QStringLiteral("0403005");
    a.accountDv = QStringLiteral("0");
    a.carteira = QStringLiteral("09");
    a.beneficiaryCode = QStringLiteral("1234567");
    a.holderName = QStringLiteral("Clínica São Lucas Ltda");
    a.holderDocument = QStringLiteral("11.222.333/0001-81");
    return a;
}

// Title i gets nosso número i + 1, a due date that cycles over 365 days, and a value of 1000 + i %
// 50000 cents, i.e. from 10.00 up to 509.99.
boleto::Title title(int i) {
    boleto::Title t;
    t.nossoNumero = QString::number(i + 1);
    t.due = QDate(2027, 1, 10).addDays(i % 365);
    t.issued = QDate(2026, 12, 14);
    t.value = Money::fromCents(1000 + i % 50000);
    t.documentNumber = QStringLiteral("DOC%1").arg(i);
    t.payerName = QStringLiteral("José da Conceição %1").arg(i);
    t.payerDocument = QStringLiteral("529.982.247-25");
    t.payerAddress = QStringLiteral("Rua das Acácias, %1").arg(i % 1000);
    t.payerDistrict = QStringLiteral("Centro");
    t.payerCep = QStringLiteral("70000-000");
    t.payerCity = QStringLiteral("Brasília");
    t.payerState = QStringLiteral("DF");
    return t;
}

// ru_maxrss is the peak resident size, in kilobytes on Linux; since a peak never falls, a
// difference of two readings is the growth over everything run in between.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_BarcodeAndLinha(benchmark::State& state) {
    const boleto::Account a = bradesco();
    QList<boleto::Title> titles;
    // The 100,000 titles are built before the timed loop, so only barcode and linha work is
    // measured.
    for (int i = 0; i < 100'000; ++i)
        titles << title(i);
    for (auto _ : state) {
        qsizetype total = 0;
        for (const boleto::Title& t : titles) {
            const boleto::Result<QString> bc = boleto::barcode(a, t);
            total += boleto::printedLinha(boleto::linhaDigitavel(*bc)).size();
        }
        // The summed lengths are kept alive so that the compiler cannot drop the loop's work.
        benchmark::DoNotOptimize(total);
    }
    state.counters["boletos"] = static_cast<double>(titles.size());
}
BENCHMARK(BM_BarcodeAndLinha)->Unit(benchmark::kMillisecond);

void BM_Remittance240(benchmark::State& state) {
    const boleto::Account a = bradesco();
    QList<boleto::Title> titles;
    for (int i = 0; i < 10'000; ++i)
        titles << title(i);
    boleto::RemittanceInfo info;
    info.generatedAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("remessa.rem"));
    // Every iteration rewrites the same file, so the bytes counter is the size of the last
    // remittance written.
    for (auto _ : state) {
        const boleto::Result<boleto::Done> done =
            boleto::writeRemittance(path, boleto::CnabLayout::Cnab240, a, titles, info);
        if (!done)
            state.SkipWithError(qPrintable(done.error()));
    }
    state.counters["bytes"] = static_cast<double>(QFile(path).size());
}
BENCHMARK(BM_Remittance240)->Unit(benchmark::kMillisecond);

// A CNAB 240 return of 100,000 lines (49,998 titles), written line by line.
QString writeReturnFile(const QDir& dir) {
    const QString path = dir.filePath(QStringLiteral("retorno.ret"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // Each record is 240 spaces with the bank code in bytes 0-2, the record type in byte 7 and,
    // when nonzero, the segment letter in byte 13.
    const auto line = [](char type, char segment) {
        QByteArray l(240, ' ');
        l.replace(0, 3, "237");
        l[7] = type;
        if (segment)
            l[13] = segment;
        return l;
    };
    QByteArray header = line('0', 0);
    header[142] = '2';
    f.write(header + "\r\n");
    f.write(line('1', 0) + "\r\n");
    // 49,998 pairs of T and U segments make 99,996 lines; with the file header, batch header,
    // batch trailer and file trailer that is exactly 100,000.
    for (int i = 0; i < 49'998; ++i) {
        QByteArray t = line('3', 'T');
        t.replace(15, 2, "06");
        // The index padded to 11 digits plus 'P' fills the 12-byte field, e.g. i = 7 gives
        // "00000000007P".
        t.replace(37, 12, QByteArray::number(i).rightJustified(11, '0') + 'P');
        t.replace(73, 8, "10012027");
        // The same value, 15000 + i padded to 15 digits, goes into the T segment at byte 81 and
        // the U segment at byte 77.
        t.replace(81, 15, QByteArray::number(15000 + i).rightJustified(15, '0'));
        f.write(t + "\r\n");
        QByteArray u = line('3', 'U');
        u.replace(15, 2, "06");
        u.replace(77, 15, QByteArray::number(15000 + i).rightJustified(15, '0'));
        u.replace(137, 16, "1101202712012027");
        f.write(u + "\r\n");
    }
    f.write(line('5', 0) + "\r\n");
    f.write(line('9', 0) + "\r\n");
    return path;
}

void BM_ReadReturn100k(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeReturnFile(QDir(dir.path()));
    // Taken after the file is written, so the growth counter measures the reading alone.
    const long before = peakRssKb();
    qint64 paid = 0;
    int lines = 0;
    for (auto _ : state) {
        paid = 0;
        const boleto::Result<boleto::ReturnSummary> r =
            boleto::readReturnFile(path, [&](const boleto::ReturnedTitle& t) {
                paid += t.paidValue.cents();
                return true;
            });
        if (!r) {
            state.SkipWithError(qPrintable(r.error()));
            break;
        }
        // The line count from the summary, expected to be 100,000 for the file above.
        lines = r->lines;
    }
    state.counters["lines"] = lines;
    state.counters["rss_growth_kb"] = static_cast<double>(peakRssKb() - before);
    benchmark::DoNotOptimize(paid);
}
BENCHMARK(BM_ReadReturn100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks(argc, argv);
}
