#include "fuzzcheck.h"

#include "utilities/skins/skinfile.h"

#include <QByteArray>

// Skin files: anything is read without harm; what is accepted has a name, colours that are
// valid, and reads the same a second time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const skins::Parsed parsed = skins::parse(bytes);
    FUZZ_CHECK(parsed.skin.has_value() != !parsed.error.isEmpty(), "a skin or a reason");
    if (!parsed.skin)
        return 0;
    FUZZ_CHECK(!parsed.skin->name.isEmpty(), "an accepted skin has a name");
    for (const auto& [role, colour] : parsed.skin->palette)
        FUZZ_CHECK(colour.isValid() && colour.alpha() == 255, "colours are opaque and valid");
    const skins::Parsed again = skins::parse(bytes);
    FUZZ_CHECK(again.skin && again.skin->name == parsed.skin->name &&
                   again.skin->styleSheet == parsed.skin->styleSheet,
               "the same bytes read the same");
    return 0;
}
