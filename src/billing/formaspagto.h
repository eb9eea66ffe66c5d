#pragma once

#include "registers/pickdialogs.h"
#include "registers/recorddialog.h"

#include <functional>

class AccessControl;
class TComponentes;
class TDataSet;
class TDM;
class TFormaPagtoRules;

// The payment forms' windows and commands: the pick list BuscFormPagto, the record dialog
// EditFormPagtoReg, the register command and the payments window's choice of a form.
class TFormasPagto {
public:
    TFormasPagto(TDM& dm, AccessControl* access, TFormaPagtoRules& rules);
    TFormasPagto(const TFormasPagto&) = delete;
    TFormasPagto& operator=(const TFormasPagto&) = delete;

    // The payments query (QryPgm) of the payments window, or nullptr while it does not exist.
    std::function<TDataSet*()> QryPgm;
    // "&Relatórios" of the pick list: export or filter the table (BotaoGrid).
    std::function<void()> BotaoGrid;

    PickDialogConfig BuscFormPagtoConfig();
    PickModelOptions BuscFormPagtoOptions();
    // Shows the pick list on the table; the chosen code, nothing when cancelled or no row.
    std::optional<QString> BuscFormPagto();
    RecordDialogConfig EditFormPagtoReg();

    // "&Cadastros" of the pick list: the record dialog, for a user who holds the right of
    // "Formas de Pagamento".
    void CadastrosClick();
    // The register command: user check, right, access line, the pick list.
    void FormaPagtoExecute();
    // The payments window's choice: false when cancelled or no row is current; else the
    // chosen code is written into the payment entry (put into editing when browsed).
    bool DockFPgtoExecute();
    // DockFPgtoExecute; a refused choice clears the entry's form.
    void SelFPagtoPagtos();

private:
    bool mayEdit();

    TDM& m_dm;
    AccessControl* m_access;
    TFormaPagtoRules& m_rules;
};

// Attaches FormaPagto and SelFPagtoPagtos to the controller.
void registerFormasPagto(TComponentes& controller, TFormasPagto& forms);
