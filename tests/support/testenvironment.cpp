/*
 * Gives each test run a temporary folder with data, config, share and runtime subfolders, and
 * points the environment variables at them from TestEnvironment's constructor; the QTemporaryDir
 * member deletes the folder when the object is destroyed. A message handler drops one offscreen
 * platform warning and passes everything else to the handler it replaced.
 */
#include "testenvironment.h"

#include <QDir>
#include <QtGlobal>

namespace {

QString tempTemplate() {
    // QTemporaryDir replaces XXXXXX with random characters; when TAVORINE_TEST_ROOT is set, runs
    // are placed under it, and it is created first.
    const QString root = qEnvironmentVariable("TAVORINE_TEST_ROOT");
    if (root.isEmpty())
        return QDir::tempPath() + QStringLiteral("/tavorine-test-XXXXXX");
    QDir().mkpath(root);
    return root + QStringLiteral("/run-XXXXXX");
}

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform warns about window features it lacks; that is noise in test logs.
void filterPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (type == QtWarningMsg && msg.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, msg);
}

} // namespace

void installTestMessageFilter() {
    // The previous handler is kept so that every message not filtered still reaches it.
    g_previousHandler = qInstallMessageHandler(filterPlatformNoise);
}

TestEnvironment::TestEnvironment()
    : m_dir(tempTemplate()) {
    if (!m_dir.isValid())
        qFatal("cannot create the test folder");
    for (const char* sub : {"data", "config", "share", "runtime"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    // The runtime folder is limited to its owner, the permissions expected of an XDG runtime
    // folder.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // These variables must be set before the QApplication is created, which the test main macro
    // does after constructing this object.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path() + QStringLiteral("/runtime")));
    qputenv("TAVORINE_DATA_DIR", QFile::encodeName(dataDir()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/share")));
}

QString TestEnvironment::dataDir() const {
    return m_dir.path() + QStringLiteral("/data");
}
