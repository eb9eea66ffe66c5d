#pragma once

#include <QDateTime>
#include <QString>

// ExcluirDownloads: the files the program itself leaves in the data folder and no longer
// needs: the screen picture of an error report (kept packed in its archive) at once, error
// report archives and texts after 30 days. Nothing else is touched, whatever its name or age.
// Returns how many files were removed.
int ExcluirDownloads(const QString& folder, const QDateTime& now = QDateTime::currentDateTime());
