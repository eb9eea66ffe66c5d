#pragma once

#include "reports/engine/layout.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace report {

// Layout files (".dft"): UTF-8 JSON, {"format": "tavorine-layout", "version": 1, ...},
// pictures inline in base64. Built-in layouts are resources in the same format.

QByteArray toJson(const Layout& layout);
// nullopt and a Portuguese `error` for text that is not a layout of a known version: damaged,
// truncated, another kind of file, or written by a newer program.
std::optional<Layout> fromJson(const QByteArray& json, QString* error = nullptr);

// Reads a layout file; the error message names the file.
std::optional<Layout> readLayout(const QString& path, QString* error = nullptr);
// Writes through a temporary file renamed at the end; false and `error` on failure (the
// previous file is kept).
bool writeLayout(const Layout& layout, const QString& path, QString* error = nullptr);

} // namespace report
