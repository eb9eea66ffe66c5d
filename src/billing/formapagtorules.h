#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class AccessControl;
class TDataSet;
class TDM;

// The register of payment forms (ACADFPGT): the data module's dataset TBFPagto and its rules,
// hung on the dataset so that every window that writes the table gets them.
class TFormaPagtoRules {
public:
    // `access` may be null: user control is then off (no log lines).
    TFormaPagtoRules(TDM& dm, AccessControl* access);
    TFormaPagtoRules(const TFormaPagtoRules&) = delete;
    TFormaPagtoRules& operator=(const TFormaPagtoRules&) = delete;

    // Creates TBFPagto (once) and sets its labels, required fields, code column and hooks.
    void install();
    TDataSet& TBFPagto() const { return *m_ds; }

    // Commit and notify the other workstations (after a save or a delete).
    std::function<void()> RedeGravaDados;

    // The update-data rule: a surcharge above zero clears the adjustment index.
    static void DsTBFPagtoUpdateData(TDataSet& ds);

    // How many payment entries use the form `code`.
    int usageCount(const QString& code);
    // The question before deleting a form that `count` payment entries use.
    static QString inUseQuestion(int count);
    // Asks before deleting the current form: the in-use question when entries use it, else
    // the usual confirmation. The entries themselves are never touched.
    bool confirmDelete(TDataSet& ds);

    bool userControlActive() const;

    // The texts the drop-down lists show and store.
    static QString yes() { return QStringLiteral("Y"); }
    static QString no() { return QStringLiteral("N"); }
    static QString firstInstalment() { return QStringLiteral("Primeira Parcela"); }
    static QString lastInstalment() { return QString::fromUtf8("Última Parcela"); }

private:
    QString userSuffix() const;
    void writeLog(const QString& text, int level);

    TDM& m_dm;
    AccessControl* m_access;
    TDataSet* m_ds = nullptr;
    // The log line of the deletion under way, written after its commit.
    QString m_pendingLog;
};
