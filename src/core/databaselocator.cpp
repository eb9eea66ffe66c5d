#include "core/databaselocator.h"

#include "core/apppaths.h"
#include "core/folderfiles.h"
#include "core/machineid.h"
#include "core/privatefiles.h"
#include "core/reginictrl.h"
#include "core/serveraddress.h"
#include "core/serverini.h"
#include "core/traduz.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

DatabaseLocator::DatabaseLocator(DatabaseActions actions)
    : m_actions(std::move(actions)) {
}

QString DatabaseLocator::missingDatabaseQuestion(const QString& path) {
    return QStringLiteral("Atenção, o banco de dados '") + path +
           QStringLiteral("' não esta acessível, por favor habilite o acesso a este arquivo! "
                          "Deseja configurar o acesso?");
}

bool DatabaseLocator::server() const {
    return ServerAddress::isServer(ArqABS);
}

void DatabaseLocator::writeServerIni() {
    const ServerIni ini{ArqABS, MaquinaID()};
    if (!ini.write(IniFileBase()))
        qWarning() << "cannot write the machine settings file" << IniFileBase();
}

bool DatabaseLocator::AbreBancoDados() {
    const QString iniPath = IniFileBase();
    if (std::optional<ServerIni> ini = ServerIni::read(iniPath)) {
        ArqABS = ini->Servidor;
        if (ini->ID.isEmpty()) {
            ini->ID = MaquinaID();
            if (!ini->write(iniPath))
                qWarning() << "cannot write the machine settings file" << iniPath;
        }
    } else {
        // A file known to this machine that went missing (a network folder not connected, a
        // move gone wrong) is asked about below, never replaced by a new empty database: only a
        // machine that knows no database yet, or a file the user chose to create, gets one.
        bool create = false;
        if (ArqABS.isEmpty()) {
            ArqABS = Config::DBPath();
            if (ArqABS.isEmpty()) {
                ArqABS = defaultFile.isEmpty() ? defaultDatabasePath() : defaultFile;
                create = true;
            }
        }
        create = create || (!confirmedNewFile.isEmpty() && ArqABS == confirmedNewFile);
        confirmedNewFile.clear();
        writeServerIni();
        if (create && !server() && !QFileInfo::exists(ArqABS) && m_actions.createDatabase &&
            m_actions.createDatabase(ArqABS) && !makePrivateFile(ArqABS))
            qWarning() << "cannot make the new database private" << ArqABS;
    }

    // A server database is reached by connecting; its tables are made on the first start.
    if (!server() && (ArqABS.isEmpty() || !QFileInfo(ArqABS).isFile())) {
        const int answer =
            ExibeMensagem(missingDatabaseQuestion(ArqABS), mtInformation, mbYes | mbNo);
        // The choice opens the chosen file itself.
        if (answer == mrYes && m_actions.chooseDatabase)
            return m_actions.chooseDatabase();
        return false;
    }

    if (IsFolderEmpty(backupsFolder()) && m_actions.backupNow)
        m_actions.backupNow(ArqABS);
    if (!server() && Config::DBPath() != ArqABS)
        Config::setDBPath(ArqABS);
    return m_actions.openDatabase ? m_actions.openDatabase(ArqABS) : false;
}
