#include "fuzzcheck.h"

#include "reports/engine/layoutfile.h"

#include <QByteArray>

// Layout files come from anywhere the user points the designer at: whatever fromJson accepts
// writes back and reads to the same layout, and whatever it refuses gets a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<report::Layout> layout = report::fromJson(bytes, &error);
    if (!layout) {
        FUZZ_CHECK(!error.isEmpty(), "a refused layout has a message");
        return 0;
    }
    FUZZ_CHECK(error.isEmpty(), "an accepted layout has no message");
    const QByteArray written = report::toJson(*layout);
    QString again;
    const std::optional<report::Layout> back = report::fromJson(written, &again);
    FUZZ_CHECK(back.has_value(), "a written layout reads back");
    FUZZ_CHECK(*back == *layout, "a written layout reads back the same");
    FUZZ_CHECK(report::toJson(*back) == written, "writing is stable");
    return 0;
}
