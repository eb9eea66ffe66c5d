#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class TRecordDialog;

// The camera window as FotoClick sees it: a frame, or nothing when none was captured.
using CameraCapture = std::function<std::optional<QImage>()>;

// A click on a picture box of a record dialog: the record goes into editing, the user picks
// "Arquivo de imagem" or "Imagem de uma câmera" (option list "SelImgOPC"), and the chosen
// picture, upright and fitted (see picture.h), is written into `field`. The register's own
// Save stores it. True when the field changed; cancelling anywhere changes nothing.
bool FotoClick(TRecordDialog& dialog, const QString& field, const CameraCapture& camera);

// The picture open dialog's title.
QString abrirFotoTitle();
