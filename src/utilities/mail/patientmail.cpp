/*
 * Gathers the e-mail addresses of chosen patients and opens the system's mail program with them;
 * the program itself sends nothing. EnviaEmailPacientes takes either one given patient or the
 * patient codes of the grid rows the user chose, looks the codes up through patientRecipients in
 * bound batches with a progress window, and hands the addresses to handOver, which opens the
 * "mailto:" address from mailtoUrl. A true result only means the mail program was opened.
 */
#include "utilities/mail/patientmail.h"

#include "billing/billingsql.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "reports/export/tableexport.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTableView>

#include <numeric>

namespace mail {

namespace {

const QString kNoAddress = QStringLiteral("O(s) registro(s) selecionado(s) não contem e-mail(s)!");

QString progressText(int n, int total) {
    return QStringLiteral("Processando registro Nº: ") + QString::number(n) +
           QStringLiteral(" de ") + QString::number(total);
}

// Returns whether the interaction service could open the address; when it could not, the user is
// told to install a mail program.
bool handOver(const QList<Address>& recipients) {
    if (interaction().openDocument(mailtoUrl(recipients).toString(QUrl::FullyEncoded)))
        return true;
    ExibeMensagem(QStringLiteral("Instale um gerenciador de e-mails em seu sistema para poder "
                                 "usar este recurso!"),
                  mtInformation, mbOK);
    return false;
}

} // namespace

std::optional<PatientRecipients> patientRecipients(TDM& dm, const QStringList& codes,
                                                   const std::function<void(int, int)>& progress) {
    const int total = static_cast<int>(codes.size());
    QHash<QString, Address> byCode;
    QSet<QString> known;
    try {
        // Codes go in bound batches of billingsql::KeyBatch: with 250 codes and a batch of 100,
        // the starts are 0, 100 and 200, the batches hold 100, 100 and 50 codes, and progress
        // reports 100, 200 and 250 of 250.
        for (int start = 0; start < total; start += billingsql::KeyBatch) {
            const QStringList batch = codes.mid(start, billingsql::KeyBatch);
            QVariantList params;
            for (const QString& code : batch)
                params << code;
            const QList<QVariantList> rows = billingsql::readAll(
                dm,
                QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_EMAIL FROM PACIENTE "
                               "WHERE PAC_CODPACIENTE IN (") +
                    billingsql::placeholders(batch.size()) + QLatin1Char(')'),
                params, 3);
            for (const QVariantList& r : rows) {
                // Codes are trimmed here and again from the input below, so a padded code on
                // either side still matches.
                const QString code = r[0].toString().trimmed();
                known.insert(code);
                const QString address = r[2].toString().trimmed();
                // A row whose name holds a line break is left out just like one with an invalid
                // address, so that patient ends up counted in `skipped`.
                if (validAddress(address) && !r[1].toString().contains(QLatin1Char('\n')) &&
                    !r[1].toString().contains(QLatin1Char('\r')))
                    byCode.insert(code, {r[1].toString().trimmed(), address});
            }
            if (progress)
                progress(qMin(start + billingsql::KeyBatch, total), total);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    PatientRecipients out;
    QSet<QString> taken;
    // The output follows the order of the input codes, and a repeated code counts once: codes "7",
    // " 7" and "9", with patient 9 lacking an address, give one recipient and one skipped.
    for (const QString& raw : codes) {
        const QString code = raw.trimmed();
        if (taken.contains(code))
            continue;
        taken.insert(code);
        const auto it = byCode.constFind(code);
        if (it != byCode.constEnd())
            out.recipients << *it;
        else
            ++out.skipped;
    }
    return out;
}

QUrl mailtoUrl(const QList<Address>& recipients) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // A single recipient goes in the path as a plain addressee; the blind-copy form is used only
    // from two recipients up.
    if (recipients.size() == 1) {
        url.setPath(recipients.first().address);
        return url;
    }
    QStringList all;
    for (const Address& a : recipients)
        all << a.address;
    // Each address percent-encoded: "&", "=", "#" or "?" in one cannot end the field.
    url.setQuery(QStringLiteral("bcc=") + QString::fromLatin1(QUrl::toPercentEncoding(
                                              all.join(QLatin1Char(',')), QByteArrayLiteral(",@"))),
                 QUrl::StrictMode);
    return url;
}

bool EnviaEmailPacientes(TDM& dm, const std::optional<Address>& patient, QTableView* grid) {
    if (patient) {
        if (!validAddress(patient->address.trimmed())) {
            ExibeMensagem(kNoAddress, mtInformation, mbOK);
            return false;
        }
        // The single-patient path needs no database lookup and shows no progress.
        return handOver({{patient->name, patient->address.trimmed()}});
    }
    // Held in a QPointer, so if the grid is destroyed while the progress window runs, the pointer
    // reads null and is not touched when re-enabling it.
    QPointer<QTableView> view = grid != nullptr ? grid : gridInFront();
    if (view == nullptr || view->model() == nullptr) {
        MsgNotList();
        return false;
    }
    QStringList codes;
    {
        const GridData data(view);
        if (data.rowCount() == 0) {
            MsgNotList();
            return false;
        }
        QList<int> rows = gridSelectedRows(data);
        // Cancelling the choice ends here before any code is read. Item 1 widens the rows to all
        // of them, 0 to rowCount-1, and selects the whole grid so the user sees what is included.
        if (!GroupBoxDialog(QStringLiteral("ProssegExportOPC")))
            return false;
        const TComponentes* c = TComponentes::instance();
        if (c != nullptr && c->GBDItem1 == 1) {
            rows.resize(data.rowCount());
            std::iota(rows.begin(), rows.end(), 0);
            view->selectAll();
        }
        codes = data.fieldValues(QStringLiteral("PAC_CODPACIENTE"), rows);
    }
    // The grid stays still while its rows are read, and is enabled again on every path.
    const bool wasEnabled = view->isEnabled();
    view->setEnabled(false);
    // The progress window is shown only for more than one code.
    const bool withProgress = codes.size() > 1;
    if (withProgress) {
        ShowDialogProgress(false, false);
        interaction().progressSetLabel(progressText(0, static_cast<int>(codes.size())));
    }
    const std::optional<PatientRecipients> found =
        patientRecipients(dm, codes, [withProgress](int done, int total) {
            if (!withProgress)
                return;
            interaction().progressSetLabel(progressText(done, total));
            // Position in percent of the codes done: 100 of 250 gives 40.
            interaction().progressSetPosition(total > 0 ? done * 100 / total : 100);
        });
    if (withProgress)
        CloseDialogProgress();
    if (view != nullptr)
        view->setEnabled(wasEnabled);
    // A failed lookup returns false without a message of its own.
    if (!found)
        return false;
    if (found->recipients.isEmpty()) {
        ExibeMensagem(kNoAddress, mtInformation, mbOK);
        return false;
    }
    // The count of patients left out is told before the mail program opens, since the user will
    // not see them in the addresses.
    if (found->skipped > 0)
        ExibeMensagem(QString::number(found->skipped) +
                          QStringLiteral(" registro(s) sem e-mail válido não foram incluídos."),
                      mtInformation, mbOK);
    return handOver(found->recipients);
}

} // namespace mail
