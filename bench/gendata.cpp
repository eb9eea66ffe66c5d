// Fills a new database with a realistic clinic for benchmarks and demonstrations.
//
//   tavorine_gendata OUTPUT.ABS [PATIENTS=200000] [SEED=1] [PHOTOS=0]
//
// With PHOTOS=1 every fifth patient has a photo of about 60 KB (a database several times as
// large: for the benchmarks of the lists and registers that must not read pictures).
//
// Five appointments per patient over the last three years and the next two months; whole-day
// blocks over the last two years and the next two months, part-day ones in the coming weeks.

#include "core/serveraddress.h"
#include "data/base.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Sixty-four first names in rows of eight: indexes 0 to 31 are men's and 32 to 63 women's, the
// split that kFirstWoman and firstName rely on; a name added to one half without moving
// kFirstWoman shifts names between the sexes.
const char* const kFirstNames[] = {
    "Vicente",  "Otávio",   "José",    "João",     "Antônio",  "Francisco", "Carlos",  "Paulo",
    "Pedro",    "Lucas",    "Luiz",    "Marcos",   "Luís",     "Gabriel",   "Rafael",  "Daniel",
    "Marcelo",  "Bruno",    "Eduardo", "Felipe",   "Raimundo", "Rodrigo",   "Manoel",  "Mateus",
    "André",    "Fernando", "Fábio",   "Leonardo", "Gustavo",  "Guilherme", "Leandro", "Tiago",
    "Juliana",  "Adriana",  "Márcia",  "Fernanda", "Patrícia", "Aline",     "Sandra",  "Camila",
    "Amanda",   "Bruna",    "Jéssica", "Letícia",  "Júlia",    "Luciana",   "Vanessa", "Mariana",
    "Gabriela", "Vera",     "Vitória", "Larissa",  "Cláudia",  "Beatriz",   "Rita",    "Luana",
    "Sônia",    "Renata",   "Eliane",  "Josefa",   "Cecília",  "Helena",    "Ana",     "Maria"};
// Each patient name draws two surnames; each professional name and each street draw one.
const char* const kSurnames[] = {
    "Silva",   "Santos",     "Oliveira", "Souza",     "Rodrigues", "Ferreira",   "Alves",
    "Pereira", "Lima",       "Gomes",    "Costa",     "Ribeiro",   "Martins",    "Carvalho",
    "Almeida", "Lopes",      "Soares",   "Fernandes", "Vieira",    "Barbosa",    "Rocha",
    "Dias",    "Nascimento", "Andrade",  "Moreira",   "Nunes",     "Marques",    "Machado",
    "Mendes",  "Freitas",    "Cardoso",  "Ramos",     "Gonçalves", "Santana",    "Teixeira",
    "Araújo",  "Pinto",      "Moura",    "Castro",    "Prado",     "Cavalcanti", "Monteiro"};
const char* const kSpecialities[] = {"Clínica Geral",  "Pediatria",    "Cardiologia",
                                     "Dermatologia",   "Ginecologia",  "Ortopedia",
                                     "Psicologia",     "Fisioterapia", "Nutrição",
                                     "Fonoaudiologia", "Oftalmologia", "Odontologia"};
const char* const kPlans[] = {"Particular",   "Unimed",      "Bradesco Saúde", "SulAmérica",
                              "Amil",         "Hapvida",     "NotreDame",      "Cassi",
                              "Golden Cross", "Porto Seguro"};
// Each city carries its state as the second element; the patient row writes city[0] and city[1]
// into the city and state columns.
const char* const kCities[][2] = {
    {"São Paulo", "SP"}, {"Campinas", "SP"},     {"Rio de Janeiro", "RJ"}, {"Belo Horizonte", "MG"},
    {"Curitiba", "PR"},  {"Porto Alegre", "RS"}, {"Salvador", "BA"},       {"Recife", "PE"},
    {"Fortaleza", "CE"}, {"Goiânia", "GO"}};
// Indexed by QDate::dayOfWeek() % 7, which turns Sunday's 7 into 0 and leaves Monday to Saturday
// as 1 to 6; the working days stored in main use the same numbers, 1 to 5.
const char* const kWeekdays[] = {"DOMINGO", "SEGUNDA", "TERÇA", "QUARTA",
                                 "QUINTA",  "SEXTA",   "SÁBADO"};

// Returns a reference to one element drawn uniformly from the whole array; N comes from the array
// type, so the tables need no separate count.
template <typename T, size_t N>
const T& pick(std::mt19937& rng, const T (&items)[N]) {
    return items[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// The first names run men first, women from this index on.
constexpr size_t kFirstWoman = 32;

// Both bounds of uniform_int_distribution are inclusive: men draw from 0 to 31 and women from 32
// to 63, one draw from rng either way.
const char* firstName(std::mt19937& rng, bool female) {
    constexpr size_t n = std::size(kFirstNames);
    const size_t from = female ? kFirstWoman : 0;
    const size_t to = female ? n - 1 : kFirstWoman - 1;
    return kFirstNames[std::uniform_int_distribution<size_t>(from, to)(rng)];
}

// Every key in the generated tables goes through this width-6 RetZero call, and index p of
// patients and professionals always maps to code(p + 1).
QString code(int n) {
    return RetZero(QString::number(n), 6);
}

// Binds the values by position from 0 in list order, so each list must follow the placeholders of
// its prepared statement. On failure the driver's message goes to stderr and false comes back;
// main does not check it, so generation goes on past a failed row.
bool run(QSqlQuery& q, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The slot label stored by HORARIO and by the appointments: 08:00 and 08:30 give "08:00 a 08:30".
QString slotText(QTime start, QTime end) {
    return start.toString(QStringLiteral("hh:mm")) + QStringLiteral(" a ") +
           end.toString(QStringLiteral("hh:mm"));
}

} // namespace

namespace {

// A small picture as the record editor keeps it: a PNG inside the text.
QString recordPicture() {
    // Each pixel is qRgb(x, y + 60, x * y % 256); with x below 240 and y below 160 every channel
    // stays within 0 to 255, so the picture is the same on every run and needs no generator.
    QImage image(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y + 60, (x * y) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The PNG bytes are base64-encoded into a data URI inside an img tag, so the picture travels
    // inside the record's HTML text.
    return QStringLiteral("<img src=\"data:image/png;base64,") +
           QString::fromLatin1(png.toBase64()) + QStringLiteral("\" width=\"240\" />");
}

// The clinic's logo: a small drawn mark, as PNG bytes.
QByteArray clinicLogo() {
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    // An ellipse centred at (100, 60): with integer division, dx*dx/49 + dy*dy/16 < 100 reaches
    // about 70 pixels sideways and 40 up and down, which the loop bounds 30..169 and 20..99 just
    // cover; the green channel rises with y from 120 to 159.
    for (int y = 20; y < 100; ++y)
        for (int x = 30; x < 170; ++x)
            if ((x - 100) * (x - 100) / 49 + (y - 60) * (y - 60) / 16 < 100)
                image.setPixel(x, y, qRgb(20, 110 + y / 2, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A formatted record of `entries` dated entries, the newest last, with a picture in the middle.
QString recordText(std::mt19937& rng, int entries, const QDate& today, const QString& picture) {
    // Six fixed findings drawn at random for each paragraph and list item, so a record's length
    // follows entries while its words repeat.
    static const char* const findings[] = {
        "Paciente relata melhora da dor lombar após as sessões.",
        "Pressão arterial 12x8; sem queixas novas.",
        "Orientado quanto à alimentação e à hidratação.",
        "Exercícios de alongamento mantidos; retorno em 15 dias.",
        "Queixa de cefaleia ocasional, sem sinais de alarme.",
        "Exames laboratoriais dentro da normalidade."};
    QString html = QStringLiteral("<html><body>");
    for (int e = 0; e < entries; ++e) {
        // Entries lie three days apart and end three days before today: with entries 500, e = 0 is
        // dated 1500 days ago and e = 499 three days ago.
        const QDate date = today.addDays(-(entries - e) * 3);
        html += QStringLiteral("<p><b>%1</b> - %2</p>")
                    .arg(date.toString(QStringLiteral("dd/MM/yyyy")),
                         QString::fromUtf8(pick(rng, findings)));
        // Entries 0, 25, 50 and so on also get a two-item list, so every record starts with one
        // and a 500-entry record holds 20.
        if (e % 25 == 0)
            html += QStringLiteral("<ul><li>%1</li><li>%2</li></ul>")
                        .arg(QString::fromUtf8(pick(rng, findings)),
                             QString::fromUtf8(pick(rng, findings)));
        // The picture follows the middle entry: entry 250 of 500, entry 2 of 5.
        if (e == entries / 2 && !picture.isEmpty())
            html += QStringLiteral("<p>") + picture + QStringLiteral("</p>");
    }
    return html + QStringLiteral("</body></html>");
}

// Medical records and document texts. Patient 000001 has a record of 500 entries with a
// picture, shared and private (with professional 000001); every hundredth patient a shorter
// one, a fifth of them a private one as well. Its own generator keeps the rest of the clinic
// the same for a seed. Returns the number of records written.
int writeRecords(TDM& dm, int patients, int professionals, unsigned seed) {
    // Main's generator is never drawn from here, so writing records leaves the patients,
    // appointments and payments drawn in main the same for a seed.
    std::mt19937 rng(seed + 3);
    const QDate today = QDate::currentDate();
    const QString picture = recordPicture();
    // Both statements are prepared once and bound again for each row; the UPDATE only finds
    // patients that main has already inserted, so this must run after the patient loop.
    QSqlQuery shared = dm.newQuery();
    shared.prepare(
        QStringLiteral("UPDATE PACIENTE SET PAC_PRONTUARIO = ? WHERE PAC_CODPACIENTE = ?"));
    QSqlQuery own = dm.newQuery();
    own.prepare(QStringLiteral("INSERT INTO PRONTUARIO (CODPAC, CODMED, PRONT) VALUES (?, ?, ?)"));
    int written = 0;
    if (patients > 0) {
        // Patient index 0 gets both of its records with 500 entries and the picture, the private
        // one under professional code(1).
        run(shared, {recordText(rng, 500, today, picture), code(1)});
        run(own, {code(1), code(1), recordText(rng, 500, today, picture)});
        written += 2;
    }
    // Patient indexes 100, 200, ... get code p + 1. With 200000 patients that is 1999 shared
    // records, of which the 399 at multiples of 500 carry the picture and a private record; with
    // the first patient's two, 2400 are returned.
    for (int p = 100; p < patients; p += 100) {
        const int entries = std::uniform_int_distribution<int>(5, 40)(rng);
        run(shared,
            {recordText(rng, entries, today, p % 500 == 0 ? picture : QString()), code(p + 1)});
        ++written;
        // The private record goes to a random professional code from 1 to professionals and has
        // half the entries plus one: 40 gives 21.
        if (p % 500 == 0) {
            run(own, {code(p + 1), code(std::uniform_int_distribution<int>(1, professionals)(rng)),
                      recordText(rng, entries / 2 + 1, today, QString())});
            ++written;
        }
    }
    QSqlQuery texts = dm.newQuery();
    texts.prepare(QStringLiteral("INSERT INTO RELATORIO (REL_CODRELATORIO, REL_RELATORIO, "
                                 "REL_TITULO, REL_DESCRICAO) VALUES (?, ?, ?, ?)"));
    const char* const documents[][3] = {
        {"Atestado", "ATESTADO MÉDICO",
         "Atesto para os devidos fins que <%PACIENTE%> esteve sob meus cuidados nesta data, "
         "devendo afastar-se de suas atividades por ___ dias.\n\n<%MEDICO%>"},
        {"Declaração de comparecimento", "DECLARAÇÃO",
         "Declaro que <%PACIENTE%> (prontuário <%COD PACIENTE%>) compareceu a esta clínica "
         "para atendimento.\n\n<%MEDICO%>"},
        {"Encaminhamento", "ENCAMINHAMENTO",
         "Encaminho <%PACIENTE%> para avaliação especializada.\nMotivo: ____________\n\n"
         "<%MEDICO%>"}};
    // The three document templates get codes 1 to 3 and are not counted in the returned number.
    int n = 0;
    for (const auto& d : documents)
        run(texts,
            {code(++n), QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2])});
    return written;
}

// Photos of about 60 KB (JPEG, as a phone's picture stored by the photo box): eight of them,
// each fifth patient one. Returns the number of patients given one.
int writePhotos(TDM& dm, int patients, unsigned seed) {
    // A generator of its own, so every other row is the same for a seed whether PHOTOS is 0 or 1.
    std::mt19937 rng(seed + 4);
    QList<QByteArray> pictures;
    for (int n = 0; n < 8; ++n) {
        QImage image(480, 640, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Per-pixel noise makes each JPEG larger at any quality; 480 × 640 pixels for
                // eight pictures is 2457600 draws.
                const int grain = std::uniform_int_distribution<int>(0, 40)(rng);
                image.setPixel(
                    x, y,
                    qRgb((x / 3 + grain + n * 30) % 256, (y / 3 + grain) % 256, (x + y) / 5 % 256));
            }
        // The quality that comes closest to 60 KB.
        QByteArray best;
        // Tries qualities 95, 90, ... 10, eighteen encodings, and keeps the one whose size is
        // nearest 61440 bytes; best is empty only before the first try, so some encoding is always
        // kept even when none comes near.
        for (int quality = 95; quality >= 10; quality -= 5) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", quality);
            if (best.isEmpty() ||
                std::abs(jpeg.size() - 60 * 1024) < std::abs(best.size() - 60 * 1024))
                best = jpeg;
        }
        pictures << best;
    }
    QSqlQuery q = dm.newQuery();
    q.prepare(QStringLiteral("UPDATE PACIENTE SET PAC_FOTO = ? WHERE PAC_CODPACIENTE = ?"));
    int written = 0;
    // Patient indexes 0, 5, 10, ... get a photo, cycling through the eight pictures: index 45
    // takes pictures[9 % 8], pictures[1]. 200000 patients give 40000 photos.
    for (int p = 0; p < patients; p += 5) {
        run(q, {pictures[p / 5 % pictures.size()], code(p + 1)});
        ++written;
    }
    return written;
}

} // namespace

// Writes the whole clinic in one transaction, runs ANALYZE after the commit and prints the counts.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit code 2 for wrong usage or an existing output file, 1 when the database cannot be
    // created or the commit fails, 0 on success.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.ABS [PATIENTS] [SEED] [PHOTOS]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // std::atoi gives 0 for text that is not a number, so a mistyped count or seed becomes 0
    // rather than an error; PHOTOS is on for any non-zero number.
    const int patients = argc > 2 ? std::atoi(argv[2]) : 200000;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1U;
    const bool photos = argc > 4 && std::atoi(argv[4]) != 0;
    // A server address names no file, so only a file path is checked, and an existing file is
    // never written over.
    if (!ServerAddress::isServer(path) && QFile::exists(path)) {
        std::fprintf(stderr, "%s already exists\n", argv[1]);
        return 2;
    }
    // Every draw in main comes from this generator in a fixed order, so the same PATIENTS and SEED
    // repeat the clinic, with dates counted from today. A draw inserted anywhere changes
    // everything after it, which is why later additions take generators of their own.
    std::mt19937 rng(seed);
    // chance(30) is true for 30 of 100 equally likely values, a 30 percent chance.
    auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(1, 100)(rng) <= percent;
    };

    TDM dm;
    if (!dm.ConfigDB(path)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const SqlDialect& d = dm.dialect();
    // Every date and time goes through the dialect's toDatabase, so the same values serve a file
    // database and a server.
    auto db = [&](const QVariant& v) {
        return d.toDatabase(v);
    };
    if (!d.isServer()) {
        QSqlQuery pragma = dm.newQuery();
        pragma.exec(QStringLiteral("PRAGMA synchronous = OFF"));
    }
    // Everything up to the commit runs in this one transaction.
    dm.IBD().transaction();

    QSqlQuery q = dm.newQuery();
    q.prepare(QStringLiteral("INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_ENDERECO, "
                             "EMP_BAIRRO, EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_TELEFONE, "
                             "EMP_TIPOPROFISS, EMP_PROCEDATEND, EMP_CGC, EMP_LOGOTIPO) VALUES "
                             "(?,?,?,?,?,?,?,?,?,?,?,?)"));
    // The clinic's single company row, code 000001, with the drawn logo stored as PNG bytes.
    run(q, {"000001", "Clínica Bem Viver", "Rua das Acácias, 120", "Centro", "Campinas", "SP",
            "13010-000", "(19) 3232-0000", "Profissional", "Consulta", "12.345.678/0001-95",
            clinicLogo()});

    const int specialities = static_cast<int>(std::size(kSpecialities));
    q.prepare(QStringLiteral("INSERT INTO ESPECIALIDADE VALUES (?, ?)"));
    for (int i = 0; i < specialities; ++i)
        run(q, {code(i + 1), kSpecialities[i]});
    const int plans = static_cast<int>(std::size(kPlans));
    q.prepare(QStringLiteral("INSERT INTO CONVENIO VALUES (?, ?)"));
    for (int i = 0; i < plans; ++i)
        run(q, {code(i + 1), kPlans[i]});
    q.prepare(QStringLiteral("INSERT INTO TIPOCONSULTA VALUES (?, ?)"));
    const char* const types[] = {"Primeira consulta", "Retorno", "Sessão", "Exame"};
    // Consultation types get codes 2 to 5, not 1 to 4.
    for (int i = 0; i < 4; ++i)
        run(q, {code(i + 2), types[i]});

    // Professionals with their weekly hours: 30-minute slots, mornings and afternoons.
    const int professionals = qMax(5, patients / 5000);
    // The professional count is patients / 5000 but at least 5: 200000 patients give 40.
    QSqlQuery med = dm.newQuery();
    med.prepare(QStringLiteral("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, "
                               "MED_MEDICO, MED_CRM, MED_SEXO) VALUES (?,?,?,?,?)"));
    QSqlQuery hor = dm.newQuery();
    hor.prepare(QStringLiteral("INSERT INTO HORARIO VALUES (?,?,?,?,?,?,?)"));
    QSqlQuery blk = dm.newQuery();
    blk.prepare(QStringLiteral("INSERT INTO HORBLOQ VALUES (?,?,?,?,?,?)"));
    // Per professional: daySlotTexts holds the slot labels of the first working day, the only day
    // appointments use, and workdays holds its weekday numbers 1 to 5 in ascending order.
    std::vector<std::vector<QString>> daySlotTexts(static_cast<size_t>(professionals));
    std::vector<std::vector<int>> workdays(static_cast<size_t>(professionals));
    // horario and blocks number the HORARIO and HORBLOQ rows across all professionals, from 1.
    int horario = 0;
    int blocks = 0;
    const QDate today = QDate::currentDate();
    // Part-day blocks draw from a generator of their own, so the rest of the clinic stays the
    // same for a seed whether or not they are written.
    std::mt19937 partRng(seed + 1);
    auto partDraw = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(partRng);
    };
    for (int m = 0; m < professionals; ++m) {
        // Specialities cycle by index, so professional m gets speciality code m % 12 + 1; the CRM
        // number is 10000 + m.
        const bool female = chance(55);
        run(med, {code(m + 1), code(m % specialities + 1),
                  QStringLiteral("%1 %2 %3")
                      .arg(female ? "Dra." : "Dr.", firstName(rng, female), pick(rng, kSurnames)),
                  QStringLiteral("CRM-SP %1").arg(10000 + m), female ? "F" : "M"});
        // Each weekday Monday to Friday is kept with a 70 percent chance; a professional left with
        // none works on Monday, so workdays is never empty, which the block and appointment loops
        // need.
        for (int day = 1; day <= 5; ++day) {
            if (!chance(70))
                continue;
            workdays[static_cast<size_t>(m)].push_back(day);
        }
        if (workdays[static_cast<size_t>(m)].empty())
            workdays[static_cast<size_t>(m)].push_back(1);
        for (int day : workdays[static_cast<size_t>(m)]) {
            // Starts every 30 minutes from 08:00 to 17:30, skipping the four from 12:00 to 13:30:
            // 16 slots per working day.
            for (QTime t(8, 0); t < QTime(18, 0); t = t.addSecs(1800)) {
                if (t >= QTime(12, 0) && t < QTime(14, 0))
                    continue;
                const QString text = slotText(t, t.addSecs(1800));
                // The labels are the same each working day, so they are kept once, from the first.
                if (day == workdays[static_cast<size_t>(m)].front())
                    daySlotTexts[static_cast<size_t>(m)].push_back(text);
                run(hor, {++horario, code(m + 1), text, chance(20) ? 2 : 1, kWeekdays[day], db(t),
                          db(t.addSecs(1800))});
            }
        }
        // Three whole-day blocks: the first day falls between 700 days ago and 60 days ahead, the
        // last 0 to 10 days later, from 08:00 to 18:00.
        for (int b = 0; b < 3; ++b) {
            const QDate first = today.addDays(std::uniform_int_distribution<int>(-700, 60)(rng));
            run(blk, {++blocks, code(m + 1), db(first), db(QTime(8, 0)),
                      db(first.addDays(std::uniform_int_distribution<int>(0, 10)(rng))),
                      db(QTime(18, 0))});
        }
        // A few part-day blocks on working days of the coming eight weeks, at various hours
        // (on the quarter hour, so that some cut a slot in the middle).
        const auto& days = workdays[static_cast<size_t>(m)];
        // Each of four dates starts 1 to 56 days ahead and moves forward to this professional's
        // next working day; since workdays is never empty, the loop ends within six steps.
        for (int b = 0; b < 4; ++b) {
            QDate date = today.addDays(partDraw(1, 56));
            while (std::find(days.begin(), days.end(), date.dayOfWeek() % 7) == days.end())
                date = date.addDays(1);
            // Start hour 8 to 16 on a quarter hour, length 30 minutes to 3 hours, cut at 18:00: a
            // start of 16:45 with 12 quarters would end at 19:45 and ends at 18:00.
            const QTime start(partDraw(8, 16), 15 * partDraw(0, 3));
            const QTime end = qMin(start.addSecs(60 * 15 * partDraw(2, 12)), QTime(18, 0));
            run(blk, {++blocks, code(m + 1), db(date), db(start), db(date), db(end)});
        }
    }

    // Patients.
    QSqlQuery pac = dm.newQuery();
    pac.prepare(QStringLiteral(
        "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
        "PAC_DATACADASTRO, PAC_ENDERECO, PAC_BAIRRO, PAC_CIDADE, PAC_ESTADO, PAC_CEP, "
        "PAC_TELEFONE, PAC_CELULAR, PAC_EMAIL, PAC_CPF, PAC_SEXO, PAC_DATANASCIMENTO, "
        "PAC_NOMEBUSCA) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // Names and formatted CPFs are kept by patient index for the payment and bank-charge rows,
    // which repeat them.
    std::vector<QString> names(static_cast<size_t>(patients));
    std::vector<QString> cpfs(static_cast<size_t>(patients));
    for (int p = 0; p < patients; ++p) {
        const auto& city = pick(rng, kCities);
        const bool female = chance(52);
        const QString name =
            QStringLiteral("%1 %2 %3")
                .arg(firstName(rng, female), pick(rng, kSurnames), pick(rng, kSurnames));
        names[static_cast<size_t>(p)] = name;
        // A nine-digit base from 100000000 to 999999999, so the text never starts with a zero.
        const int cpf = std::uniform_int_distribution<int>(100000000, 999999999)(rng);
        // A CPF with its two check digits right (the bank files refuse any other).
        QString cpfText = QString::number(cpf);
        // Weights run from 10 down to 2 over the nine digits, then from 11 down to 2 over ten
        // digits including the first check digit; a remainder below 2 gives 0, otherwise 11 minus
        // it: a remainder of 3 gives 8.
        for (int round = 0; round < 2; ++round) {
            int sum = 0;
            for (int i = 0; i < cpfText.size(); ++i)
                sum += cpfText.at(i).digitValue() * (cpfText.size() + 1 - i);
            const int rest = sum % 11;
            cpfText += QString::number(rest < 2 ? 0 : 11 - rest);
        }
        // Plan code 1 to 10, registration within the last 3650 days, street number p % 2000 + 1,
        // postcode 10000 + p % 89999, phones padded to 7 and 8 digits, birth from 1940-01-01 plus
        // up to 29000 days; the CPF is formatted as 3.3.3-2 and stored in cpfs within the same
        // expression.
        run(pac, {code(p + 1), code(std::uniform_int_distribution<int>(1, plans)(rng)), name,
                  db(today.addDays(-std::uniform_int_distribution<int>(0, 3650)(rng))),
                  QStringLiteral("Rua %1, %2").arg(pick(rng, kSurnames)).arg(p % 2000 + 1),
                  "Centro", city[0], city[1], QStringLiteral("%1-000").arg(10000 + p % 89999),
                  QStringLiteral("(11) 3%1").arg(p % 10000000, 7, 10, QLatin1Char('0')),
                  QStringLiteral("(11) 9%1").arg((p * 7) % 100000000, 8, 10, QLatin1Char('0')),
                  QStringLiteral("paciente%1@exemplo.com.br").arg(p + 1),
                  cpfs[static_cast<size_t>(p)] = QStringLiteral("%1.%2.%3-%4")
                                                     .arg(cpfText.mid(0, 3), cpfText.mid(3, 3),
                                                          cpfText.mid(6, 3), cpfText.mid(9, 2)),
                  female ? "F" : "M",
                  db(QDate(1940, 1, 1).addDays(std::uniform_int_distribution<int>(0, 29000)(rng))),
                  SqlDialect::searchKey(name)});
    }

    // Appointments, payment entries and a few bank charges.
    QSqlQuery age = dm.newQuery();
    age.prepare(QStringLiteral("INSERT INTO AGENDACONSULTA VALUES (?,?,?,?,?,?,?,?)"));
    QSqlQuery pag = dm.newQuery();
    pag.prepare(QStringLiteral("INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, "
                               "DataCobr, DataVenc, DataPagto, CodFPagto, CodConsulta) "
                               "VALUES (?,?,?,?,?,?,?,?,?)"));
    q.prepare(QStringLiteral(
        "INSERT INTO CONTACOBR (BCIndex, Banco, AgenciaCedente, "
        "ContaCorrenteCedente, CodigoCedente, NomeCedente, CNPJCPFCedente, "
        "InicioNossoNumero, FimNossoNumero, ProximoNossoNumero, "
        "IdentificacaoCedenteBolet, Carteira, Emissor) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,1)"));
    // One bank account row with BCIndex 5; its last column, Emissor, is the literal 1 in the SQL.
    run(q, {5, "237", "1234", "56789-0", "1234567", "Clínica Bem Viver", "12.345.678/0001-95", "1",
            "9999999", "1", "Clínica Bem Viver", "09"});
    QSqlQuery cob = dm.newQuery();
    cob.prepare(QStringLiteral(
        "INSERT INTO COBRANCAS (ChaveContaCorrente, NomeSacado, CNPJCPFSacado, EnderecoSacado, "
        "BairroSacado, CidadeSacado, EstadoSacado, CEPSacado, DataVencimento, ValorBoleto, "
        "NossoNumero, ValorPago, NumRegCobr, Periodo, BOL_CODCLIENTE, BOL_CODCONSULTA, DataDoc) "
        "VALUES (1,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // controle numbers every appointment from 1, the board day's included; each payment carries it
    // to point at its appointment, and it ends as the appointment count printed.
    int controle = 0;
    int charges = 0;
    for (int p = 0; p < patients; ++p) {
        const QString patient = code(p + 1);
        // Five appointments per patient: 200000 patients give 1000000.
        for (int a = 0; a < 5; ++a) {
            const int m = std::uniform_int_distribution<int>(0, professionals - 1)(rng);
            const auto& days = workdays[static_cast<size_t>(m)];
            // A date from 1095 days ago to 60 days ahead, moved forward to the professional's
            // first working day, so it can land up to 66 days ahead.
            QDate date = today.addDays(std::uniform_int_distribution<int>(-1095, 60)(rng));
            while (date.dayOfWeek() % 7 != days.front() % 7)
                date = date.addDays(1);
            const auto& daySlots = daySlotTexts[static_cast<size_t>(m)];
            const QString slot =
                daySlots[std::uniform_int_distribution<size_t>(0, daySlots.size() - 1)(rng)];
            // Status follows the moved date: before today 85 percent attended and the rest
            // cancelled; today or later, booked. The SIM/NÃO column follows attended.
            QString status = QStringLiteral("Marcada");
            if (date < today)
                status = chance(85) ? QStringLiteral("Atendida") : QStringLiteral("Cancelada");
            ++controle;
            run(age, {patient, controle, code(m + 1), db(date), slot,
                      status == QLatin1String("Atendida") ? "SIM" : "NÃO", status,
                      code(std::uniform_int_distribution<int>(1, 5)(rng))});
            // 40 percent of attended appointments get a payment entry of 80 to 450 whole units
            // stored in cents, 8000 to 45000; 90 percent are paid in full within 30 days, the rest
            // have a null payment date.
            if (status == QLatin1String("Atendida") && chance(40)) {
                const qint64 cents = std::uniform_int_distribution<int>(80, 450)(rng) * 100;
                const bool paid = chance(90);
                run(pag, {patient, names[static_cast<size_t>(p)], cents, paid ? cents : 0, db(date),
                          db(date.addDays(30)),
                          paid ? db(date.addDays(std::uniform_int_distribution<int>(0, 30)(rng)))
                               : QVariant(),
                          "000001", controle});
                // 3 percent of those entries also get a bank charge, numbered from 1 by charges,
                // which also gives its NossoNumero.
                if (chance(3)) {
                    ++charges;
                    run(cob, {names[static_cast<size_t>(p)], cpfs[static_cast<size_t>(p)],
                              "Rua A, 1", "Centro", "Campinas", "SP", "13010-000",
                              db(date.addDays(30)), cents, QString::number(charges),
                              paid ? cents : 0, 1, "0", patient, controle, db(date)});
                }
            }
        }
    }
    // A day of exactly 300 appointments 400 days past the range, for the board's benchmark. It
    // draws from a generator of its own, so the rest of the clinic stays the same for a seed.
    {
        // The day is 460 days ahead, beyond the 66 that ordinary appointments reach, so it holds
        // only these 300.
        std::mt19937 boardRng(seed + 2);
        const QDate boardDay = today.addDays(60 + 400);
        for (int a = 0; a < 300; ++a) {
            // Professionals take turns by a % professionals and each takes its next slot a /
            // professionals: with 40 professionals each gets 7 or 8 appointments in its first 7 or
            // 8 slots.
            const int m = a % professionals;
            const auto& daySlots = daySlotTexts[static_cast<size_t>(m)];
            const int p = std::uniform_int_distribution<int>(0, patients - 1)(boardRng);
            ++controle;
            run(age, {code(p + 1), controle, code(m + 1), db(boardDay),
                      daySlots[static_cast<size_t>(a / professionals) % daySlots.size()], "NÃO",
                      "Marcada", code(std::uniform_int_distribution<int>(1, 5)(boardRng))});
        }
    }
    // Records and photos update patient rows, so they come after the patient loop.
    const int records = writeRecords(dm, patients, professionals, seed);
    const int withPhoto = photos ? writePhotos(dm, patients, seed) : 0;
    // The payments window's cases, from a generator of their own (the rest of the clinic stays
    // the same for a seed): the payment forms; partly paid entries; monthly series crossing
    // the year's end; December charges due in January; one patient with 2,000 entries this
    // year.
    int payments = 0;
    {
        // Independent of main's generator, so these rows leave everything drawn earlier the same
        // for a seed.
        std::mt19937 payRng(seed + 3);
        auto draw = [&](int from, int to) {
            return std::uniform_int_distribution<int>(from, to)(payRng);
        };
        // Five payment forms with codes 1 to 5, the range add draws for each paid entry.
        q.prepare(QStringLiteral("INSERT INTO ACADFPGT (CODIGO, NOME, ARRED_SN, ARREDOND) VALUES "
                                 "(?, ?, 'N', 'Primeira Parcela')"));
        const char* const forms[] = {"Dinheiro", "Pix", "Cartão de Crédito", "Cartão de Débito",
                                     "Boleto"};
        for (int f = 0; f < 5; ++f)
            run(q, {code(f + 1), QString::fromUtf8(forms[f])});
        QSqlQuery entry = dm.newQuery();
        entry.prepare(QStringLiteral(
            "INSERT INTO PAGAMENTOS (CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, DataVenc, "
            "DataPagto, CodFPagto, CodRecor) VALUES (?,?,?,?,?,?,?,?,?)"));
        // One PAGAMENTOS row per call: a paid entry (paid > 0) takes its due date as payment date
        // and a form code 1 to 5, drawn only then; an unpaid one leaves both null. series fills
        // CodRecor and is null outside a series.
        const auto add = [&](int p, qint64 cents, qint64 paid, const QDate& registered,
                             const QDate& due, const QVariant& series) {
            ++payments;
            run(entry, {code(p + 1), names[static_cast<size_t>(p)], cents, paid, db(registered),
                        db(due), paid > 0 ? db(due) : QVariant(),
                        paid > 0 ? code(draw(1, 5)) : QVariant(), series});
        };
        const int year = today.year();
        // One group per 100 patients, at least 1: 2000 for 200000, for each of the three cases
        // below.
        const int some = qMax(1, patients / 100);
        // Partly paid: paid is 10 to 90 percent of the value, so 25000 cents with a draw of 3
        // gives 7500.
        for (int i = 0; i < some; ++i) {
            const qint64 cents = draw(80, 450) * 100;
            add(draw(0, patients - 1), cents, cents * draw(1, 9) / 10, today.addDays(-draw(0, 700)),
                today.addDays(-draw(0, 30)), QVariant());
        }
        // Series of six monthly dues starting October to December of this year or the two before,
        // so most cross a year's end: 15 November gives dues from November to April. A due before
        // today is paid with a 70 percent chance. Series ids run from 1 to some; the second
        // patient's series takes some + 1.
        for (int i = 0; i < some; ++i) {
            const int p = draw(0, patients - 1);
            const QDate first(year - draw(0, 2), draw(10, 12), draw(1, 28));
            const qint64 cents = draw(80, 300) * 100;
            for (int n = 0; n < 6; ++n) {
                const QDate due = first.addMonths(n);
                add(p, cents, due < today && draw(0, 9) < 7 ? cents : 0, first, due, i + 1);
            }
        }
        // December charges one to three years back, due in January of the following year, all
        // unpaid.
        for (int i = 0; i < some; ++i) {
            const int y = year - draw(1, 3);
            add(draw(0, patients - 1), draw(80, 300) * 100, 0, QDate(y, 12, draw(1, 31)),
                QDate(y + 1, 1, draw(1, 31)), QVariant());
        }
        // The second patient's monthly series of twelve this year (a carnê of four pages).
        for (int n = 0; n < 12; ++n)
            add(1, 15000, 0, QDate(year, 1, 10), QDate(year, 1, 10).addMonths(n), some + 1);
        // Patient index 0 gets 2000 entries this year, on days 1 to 28 so every date is valid, due
        // 0 to 40 days later, a third of them unpaid.
        for (int i = 0; i < 2000; ++i) {
            const QDate d(year, draw(1, 12), draw(1, 28));
            const qint64 cents = draw(80, 450) * 100;
            add(0, cents, draw(0, 2) == 0 ? 0 : cents, d, d.addDays(draw(0, 40)), QVariant());
        }
    }
    // Stamped with the running version, as the program leaves a database it has opened.
    q.prepare(QStringLiteral("UPDATE VERSAO SET NumVers = ?"));
    // Sets runningVersion on every VERSAO row.
    run(q, {dm.runningVersion});
    // Nothing is kept until this commit; ANALYZE then gathers planner statistics over the full
    // tables, outside the transaction.
    if (!dm.IBD().commit()) {
        std::fprintf(stderr, "commit failed\n");
        return 1;
    }
    QSqlQuery analyze = dm.newQuery();
    analyze.exec(QStringLiteral("ANALYZE"));
    // The appointment count is controle, board day included.
    std::printf("%s: %d patients, %d professionals, %d appointments, %d charges, %d more "
                "payment entries, %d records, %d photos\n",
                argv[1], patients, professionals, controle, charges, payments, records, withPhoto);
    return 0;
}
