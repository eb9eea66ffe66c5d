#pragma once

#include "registers/buscsql.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableView;
class QTimer;
class QToolButton;
class BuscSession;
class BuscWinControl;
class TComponentes;
class TDM;
class TDataSet;
class TXThread;

// The arguments of a browse window, in the order of NewBuscWin.
struct BuscWinArgs {
    QString Codigo;
    QString Nome;
    int Coluna = 0;
    QString Tipo;
    QString Relatorio;
    bool DataEnabled = true;
    bool DataChecked = false;
    bool RGroupListEnabled = true;
    bool MultReg = false;
    int SitIndex = 0;
    int PesJur = 0;
    int WinNum = 1;
};

// The browse-and-select window, built control by control over one BuscSession.
class TBuscWin : public QDialog {
    Q_OBJECT

public:
    // The tab filling runs as this job of the background thread.
    static constexpr int PreencheAbasJob = 7;

    TBuscWin(TComponentes& controller, BuscSession& session, const BuscWinArgs& args,
             QWidget* parent = nullptr);
    ~TBuscWin() override;

    BuscSession& session() const { return m_session; }
    // The tab filling has ended (OK and Cancel usable).
    bool abasReady() const { return m_abasReady; }

    // Rebuilds the list from the controls.
    void AtualizaBusca();
    // The refresh button: the tab queries are read again, then the list is rebuilt.
    void Atualiza();
    void ColunaPesquisa();
    void ProcuraRegistro(bool messages);
    void AbreCadastro();
    void Relatorio();

    QLineEdit* Edit = nullptr;
    QPushButton* ButP = nullptr;
    QPushButton* ButO = nullptr;
    QPushButton* ButX = nullptr;
    QPushButton* ButA = nullptr;
    QPushButton* ButCadastro = nullptr;
    QPushButton* ButRelatorio = nullptr;
    QPushButton* ButValores = nullptr;
    QLabel* PesqLabel = nullptr;
    QLabel* SitLabel = nullptr;
    QLabel* PesqInitialDateLabel = nullptr;
    QLabel* PesqDeDateLabel = nullptr;
    QLabel* PesqFinalDateLabel = nullptr;
    QLabel* PesqAteDateLabel = nullptr;
    QCheckBox* CheckData = nullptr;
    QDateEdit* Data1 = nullptr;
    QDateEdit* Data2 = nullptr;
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QComboBox* Combo3 = nullptr;
    QGroupBox* RadioGroupList = nullptr;
    QButtonGroup* RadioButtons = nullptr;
    QTabBar* PagS = nullptr;
    QTabBar* PagI = nullptr;
    QTabBar* PagD = nullptr;
    QTableView* NJGrid = nullptr;
    QToolButton* GridButton = nullptr;
    QTimer* BuscTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;

private:
    void build();
    void buildPanel(QWidget* panel);
    void buildTabs();
    void PreencheAbas();
    void applyAbas(const AbasData& data);
    void tabQueryOpened(TDataSet* query);
    // Adds the captions that have no tab and hides the tabs whose caption is gone; true when
    // the chosen tab was hidden (the row is then back on its first tab).
    bool updateTabs(QTabBar* bar, const QStringList& captions, const QIcon& icon);
    void mirrorSelection();
    // Puts the controls back on these choices (after a failed rebuild).
    void showOptions(const BuscOptions& options);
    // Positions the table on the row under the cursor; when it is gone, says so, rebuilds the
    // list and returns false.
    bool locateCurrent();
    void enableOkCancel();
    void readOptions();
    void syncGridRow(bool select);
    void applyColumns();
    void updateCaption();
    void placeGridButton();
    void runAction(const QString& name, const QVariant& argument = {});

    TComponentes& m_controller;
    BuscSession& m_session;
    BuscWinArgs m_args;
    BuscTipo m_tipo;
    QWidget* m_panel = nullptr;
    QWidget* m_tabArea = nullptr;
    QPointer<TXThread> m_thread;
    bool m_abasReady = false;
    bool m_shown = false;
    bool m_syncing = false;
    // A tab chosen in the list was hidden: the list needs a rebuild.
    bool m_listStale = false;
};

// Opens a browse window over `Tabela` (the patient or the charge table) and returns whether
// the user chose a record with OK; the table is then positioned on it. See BuscWinArgs.
bool NewBuscWin(TDataSet& Tabela, const QString& Codigo, const QString& Nome, int Coluna,
                const QString& Tipo, const QString& Relatorio, bool DataEnabled, bool DataChecked,
                bool RGroupListEnabled, bool MultReg, int SitIndex, int PesJur, int WinNum);

// The innermost open browse window, or nullptr.
TBuscWin* activeBuscWin();

// Registers what the browse window calls through the controller: the record dialogs, the
// report options, the grid button, the empty-list notice, the charge options and values
// (disabled until their owners attach handlers), and the charge dataset.
void registerBrowse(TComponentes& controller, TDM& dm);
