#pragma once

#include "utilities/cep/cepaddress.h"

#include <optional>

class TDM;

// The addresses already received, kept in the database's CEPCACHE table so that a known code
// fills without a request (and while offline). Only found addresses are kept.
class CepCache {
public:
    explicit CepCache(TDM& dm)
        : m_dm(dm) {}

    // The kept address of `code` (eight digits), or nothing.
    std::optional<CepAddress> find(const QString& code) const;
    // Inserts or replaces the address of its code; false when the write failed.
    bool store(const CepAddress& address);

private:
    TDM& m_dm;
};
