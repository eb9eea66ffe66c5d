// The postal-code fill from the cache and the loading of a phone photo, on their own data
// (no generated clinic needed):
//
//   bench_cepphoto
//
// Goals: a cached CEP fills its form in under 5 ms; a 12-megapixel JPEG taken sideways
// (EXIF orientation 6) is read, turned, fitted and encoded in under 300 ms.

#include "benchsupport.h"

#include "data/base.h"
#include "registers/recorddialog.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"
#include "utilities/cep/cepcache.h"
#include "utilities/cep/pegacep.h"
#include "utilities/photo/picture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

QString cityShown(const TRecordDialog& dialog) {
    QWidget* box = dialog.editor(QStringLiteral("PAC_CIDADE"));
    auto* edit = qobject_cast<QLineEdit*>(box);
    return edit != nullptr ? edit->text() : QString();
}

void BM_CachedCepFill(benchmark::State& state) {
    qputenv("TAVORINE_DATA_DIR", workDir().path().toUtf8());
    // Google Benchmark calls this more than once: a new database each time.
    static int run = 0;
    TDM dm;
    if (!dm.ConfigDB(workDir().filePath(QStringLiteral("cep%1.ABS").arg(++run)))) {
        state.SkipWithError("no database");
        return;
    }
    QSqlQuery q = dm.newQuery();
    if (!dm.ProcessaSQL(q, QStringLiteral("INSERT INTO CONVENIO VALUES ('000001', 'Particular')"),
                        true) ||
        !dm.ProcessaSQL(q,
                        QStringLiteral("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                       "PAC_PACIENTE) VALUES ('000001', '000001', 'Ana')"),
                        true) ||
        !CepCache(dm).store({"70000000", "SQS 308 - Bloco C", "Asa Sul", "Brasília", "DF"})) {
        state.SkipWithError("no sample data");
        return;
    }
    dm.TBPacient->Open();
    RegisterRules rules(dm, nullptr);
    rules.install();
    TRegisters registers(dm, nullptr, &rules);
    WebCepConfig offline; // nothing to ask: every fill must come from the cache
    CepFiller filler(dm, offline);
    TRecordDialog dialog(registers.EditRegCli());
    dialog.show();
    // Checked once before timing: the cache fills the form.
    if (!filler.PegaCEP(dialog, QStringLiteral("70000-000")) ||
        cityShown(dialog) != QStringLiteral("Brasília")) {
        state.SkipWithError("the cached address did not fill the form");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(filler.PegaCEP(dialog, QStringLiteral("70000-000")));
    dialog.cancelRecord(false);
}
BENCHMARK(BM_CachedCepFill)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 photo, stored sideways with orientation 6, with detail enough to look like one.
QString phonePhoto() {
    const QString path = workDir().filePath(QStringLiteral("phone.jpg"));
    if (QFile::exists(path))
        return path;
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 3000; y += 50)
        for (int x = 0; x < 4000; x += 50)
            p.fillRect(x, y, 50, 50, QColor::fromHsv((x / 50 * 7 + y / 50 * 13) % 360, 200, 220));
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    // APP1 with a one-entry EXIF block: orientation 6.
    const QByteArray exif = QByteArray("\xFF\xE1\x00\x22"
                                       "Exif\x00\x00"
                                       "MM\x00\x2A\x00\x00\x00\x08"
                                       "\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                                       "\x00\x00\x00\x00",
                                       36);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(jpeg.left(2) + exif + jpeg.mid(2)) <= 0)
        return {};
    return path;
}

void BM_PhonePhotoLoad(benchmark::State& state) {
    const QString path = phonePhoto();
    const PictureLoad check = loadPictureFile(path);
    if (!check.ok() || check.picture.image.size() != QSize(450, 600)) {
        state.SkipWithError("the photo was not read upright at 450 x 600");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(loadPictureFile(path).picture.bytes.size());
}
BENCHMARK(BM_PhonePhotoLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
