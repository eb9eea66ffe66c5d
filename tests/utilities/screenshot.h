#pragma once

#include <QDir>
#include <QWidget>

// With TAVORINE_SCREENSHOTS naming a folder, saves what `window` shows there as `name`.png,
// so a run under a real display (xvfb-run) leaves pictures of the windows to look at.
inline void saveScreenshot(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TAVORINE_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
