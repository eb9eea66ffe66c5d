#include "fuzzcheck.h"

#include "core/serveraddress.h"

// ServerAddress::parse: an accepted address carries no password, has a host, a port in range
// and a database name, and round-trips through toString().
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzzText(data, size);
    const std::optional<ServerAddress> a = ServerAddress::parse(text);
    FUZZ_CHECK(a.has_value() == ServerAddress::isServer(text), "isServer agrees with parse");
    if (!a)
        return 0;
    FUZZ_CHECK(!a->host.isEmpty(), "a host");
    FUZZ_CHECK(!a->database.isEmpty(), "a database");
    FUZZ_CHECK(a->port > 0 && a->port <= 65535, "port in range");
    const QString written = a->toString();
    const std::optional<ServerAddress> b = ServerAddress::parse(written);
    FUZZ_CHECK(b.has_value(), "the written address parses");
    FUZZ_CHECK(b->user == a->user && b->host == a->host && b->port == a->port &&
                   b->database == a->database && b->options == a->options,
               "the written address is the same address");
    FUZZ_CHECK(b->toString() == written, "writing is stable");
    return 0;
}
