#pragma once

#include <QString>
#include <QTemporaryDir>

// Gives a test program folders of its own: data folder (TAVORINE_DATA_DIR), settings
// (XDG_CONFIG_HOME) and application data (XDG_DATA_HOME), all removed at the end, so that no
// test touches the user's real files or another test's.
class TestEnvironment {
public:
    TestEnvironment();
    QString root() const { return m_dir.path(); }
    QString dataDir() const;

private:
    QTemporaryDir m_dir;
};

// Drops the offscreen platform's warnings about window features it does not have.
void installTestMessageFilter();
