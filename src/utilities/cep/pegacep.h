#pragma once

#include "utilities/cep/webcep.h"

#include <QString>

class TDM;
class TRecordDialog;

// The CEP boxes of the record dialogs: fills street, district, city and state of the record
// being edited from the code typed. A code already looked up fills at once from the cache;
// otherwise the services are asked without blocking, with the box's button disabled until
// the answer (re-enabled whatever the answer). An answer that arrives after the dialog
// closed, moved to another record or the code was changed is dropped.
class CepFiller {
public:
    explicit CepFiller(TDM& dm, WebCepConfig config = WebCepConfig::fromEnvironment())
        : m_dm(dm)
        , m_config(std::move(config)) {}

    // The lookup of the dialog's CEP box holding `cep`. `allEdits` overwrites fields that hold
    // values. True when the record was filled from the cache or a lookup was started.
    bool PegaCEP(TRecordDialog& dialog, const QString& cep, bool allEdits = true);

    const WebCepConfig& config() const { return m_config; }

private:
    TDM& m_dm;
    WebCepConfig m_config;
};

// Writes `address` into the dialog's record (its typing kept), four fields or none; false when
// the record could not be edited.
bool fillCepAddress(TRecordDialog& dialog, const CepAddress& address, bool allEdits);
