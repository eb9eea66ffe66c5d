/*
 * Connects the record dialogs' CEP boxes to the lookup. PegaCEP validates the typed code, fills at
 * once from the cache when it can, and otherwise starts a CepLookup parented to the dialog. When
 * that lookup answers, it checks that the dialog still shows the same record and the same code
 * before filling. fillCepAddress writes the values into the dataset and reloads the editors,
 * putting the old values back if a write throws.
 */
#include "utilities/cep/pegacep.h"

#include "core/traduz.h"
#include "data/dataset.h"
#include "data/schema.h"
#include "registers/recorddialog.h"
#include "utilities/cep/cepfill.h"

#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace {

// The registered editor may be the line edit itself or a container holding one; there is nothing
// when the field has no editor.
QLineEdit* cepEdit(const TRecordDialog& dialog, const CepForm& form) {
    QWidget* box = dialog.editor(form.cepField);
    if (box == nullptr)
        return nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        return edit;
    return box->findChild<QLineEdit*>();
}

// The values that identify the current record (empty for one being inserted).
QVariantList recordKey(const TDataSet& ds) {
    // A table missing from the schema gives an empty list, so the later check then rests on RecNo
    // alone.
    QVariantList out;
    if (const schema::Table* t = schema::table(ds.tableName()))
        for (const QString& column : t->keyColumns())
            out << ds.FieldByName(column);
    return out;
}

bool editing(const TDataSet& ds) {
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

} // namespace

bool fillCepAddress(TRecordDialog& dialog, const CepAddress& address, bool allEdits) {
    const CepForm* form = cepFormFor(dialog.dataSet().tableName());
    if (form == nullptr)
        return false;
    // What was typed goes into the record first, so that it is kept and counts as a value.
    dialog.storeEditors();
    dialog.editorChanged();
    TDataSet& ds = dialog.dataSet();
    if (!editing(ds))
        return false;
    const auto current = [&ds](const QString& field) {
        return ds.FieldByName(field).toString();
    };
    const CepFieldValues values = cepFieldValues(*form, address, current, allEdits);
    // The old values are collected in write order so that the rollback can undo them in reverse.
    QList<QPair<QString, QVariant>> before;
    try {
        for (const auto& [field, value] : values) {
            before.append({field, ds.FieldByName(field)});
            ds.setFieldValue(field, value);
        }
    } catch (...) {
        // Restores in reverse and reloads the editors so they show the restored values, then
        // rethrows to the caller.
        for (auto it = before.crbegin(); it != before.crend(); ++it)
            ds.setFieldValue(it->first, it->second);
        dialog.loadRecord();
        throw;
    }
    dialog.loadRecord();
    return true;
}

bool CepFiller::PegaCEP(TRecordDialog& dialog, const QString& cep, bool allEdits) {
    // A blank box does nothing and says nothing, unlike a malformed code, which shows a message.
    if (cep.trimmed().isEmpty())
        return false;
    const CepForm* form = cepFormFor(dialog.dataSet().tableName());
    if (form == nullptr)
        return false;
    const std::optional<QString> code = normalizeCep(cep);
    if (!code) {
        ExibeMensagem(invalidCepMessage(), mtInformation, mbOK);
        return false;
    }
    TDataSet& ds = dialog.dataSet();
    // The boxes as they show now (typing included) decide whether anything is missing.
    dialog.storeEditors();
    const auto shown = [&ds](const QString& field) {
        return ds.FieldByName(field).toString();
    };
    if (!cepLookupWanted(*form, shown, allEdits))
        return false;

    // The lookup is parented to the dialog, so it is destroyed with the dialog. On a cache hit it
    // is deleted at once and no request is sent.
    auto* lookup = new CepLookup(m_dm, m_config, &dialog);
    if (const std::optional<CepAddress> known = lookup->cached(*code)) {
        delete lookup;
        return fillCepAddress(dialog, *known, allEdits);
    }

    // A QPointer, so a button destroyed before the answer arrives is simply not re-enabled.
    QPointer<QToolButton> button =
        dialog.findChild<QToolButton*>(QStringLiteral("BuscaCEP_") + form->cepField);
    if (button)
        button->setEnabled(false);
    // The record number and key are captured now so the answer can be matched to this record
    // later.
    const int recNo = ds.RecNo();
    const QVariantList key = recordKey(ds);
    QPointer<TRecordDialog> target(&dialog);
    // The dialog is the connection's context, so the slot stops being called once the dialog is
    // destroyed. The lambda holds copies, and the form pointer points into the static list.
    QObject::connect(lookup, &CepLookup::finished, &dialog,
                     [=](const QString& asked, const CepLookupResult& result) {
                         // deleteLater, because this runs inside the lookup's own signal.
                         lookup->deleteLater();
                         if (button)
                             button->setEnabled(true);
                         if (!target)
                             return;
                         // Still the same record and the same code? Otherwise the answer is someone
                         // else's.
                         TDataSet& now = target->dataSet();
                         QLineEdit* edit = cepEdit(*target, *form);
                         // The box is compared after normalizing, so a user who cleared the box or
                         // typed another code gets no fill. A hidden dialog is also skipped.
                         if (now.RecNo() != recNo || recordKey(now) != key || edit == nullptr ||
                             normalizeCep(edit->text()) != asked || !target->isVisible())
                             return;
                         switch (result.kind) {
                         case CepLookupResult::Kind::Found:
                             TRecordDialog::guarded(
                                 [&] { fillCepAddress(*target, result.address, allEdits); });
                             break;
                         case CepLookupResult::Kind::NotFound:
                             ExibeMensagem(cepNotFoundMessage(asked), mtInformation, mbOK);
                             break;
                         case CepLookupResult::Kind::Unavailable:
                             ExibeMensagem(cepUnavailableMessage(), mtInformation, mbOK);
                             break;
                         }
                     });
    // True here means only that a lookup was started; the fill, or a message, comes later through
    // the connection above.
    lookup->request(*code);
    return true;
}
