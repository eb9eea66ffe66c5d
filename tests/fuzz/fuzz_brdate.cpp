#include "fuzzcheck.h"

#include "core/brformat.h"

// BrFormat::parseDate and parseTime: a date read is valid and writes back as dd/MM/yyyy that
// reads to the same day; a two-digit year lands in 1930..2029; a time read writes back too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    const QDate date = BrFormat::parseDate(text);
    if (!date.isNull()) {
        FUZZ_CHECK(date.isValid(), "a read date is a real day");
        const QString written = BrFormat::date(date);
        FUZZ_CHECK(written.size() == 10, "dd/MM/yyyy has ten characters");
        FUZZ_CHECK(BrFormat::parseDate(written) == date, "written date reads back");
        const QStringList parts = text.trimmed().split(QLatin1Char('/'));
        FUZZ_CHECK(parts.size() == 3, "three parts");
        FUZZ_CHECK(parts[0].toInt() == date.day() && parts[1].toInt() == date.month(),
                   "day and month as typed");
        if (parts[2].size() == 2)
            FUZZ_CHECK(date.year() >= 1930 && date.year() <= 2029, "two-digit year window");
        else
            FUZZ_CHECK(parts[2].toInt() == date.year(), "four-digit year as typed");
    }
    const QTime time = BrFormat::parseTime(text);
    if (!time.isNull()) {
        FUZZ_CHECK(time.isValid(), "a read time is a real time");
        FUZZ_CHECK(BrFormat::parseTime(BrFormat::longTime(time)) == time,
                   "written time reads back");
    }
    return 0;
}
