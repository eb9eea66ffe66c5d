/*
 * Lets a record dialog put a picture into a field, either from a file or from a camera frame. Both
 * become a StoredPicture, and its encoded bytes become the field's value.
 */
#include "utilities/photo/fotoclick.h"

#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/dataset.h"
#include "registers/recorddialog.h"
#include "utilities/photo/picture.h"

QString abrirFotoTitle() {
    return QStringLiteral("Abrir foto do arquivo...");
}

namespace {

// AbrirFotoDialog: the picture file, or nothing when cancelled or unreadable (the user told).
std::optional<StoredPicture> AbrirFotoDialog() {
    FileRequest request;
    request.mode = FileRequest::Mode::Open;
    request.title = abrirFotoTitle();
    request.filter = QStringLiteral("Imagens (JPEG, PNG, BMP)|*.jpg;*.jpeg;*.png;*.bmp");
    const QString path = interaction().chooseFile(request);
    if (path.isEmpty())
        return std::nullopt;
    const PictureLoad load = loadPictureFile(path);
    if (!load.ok()) {
        ExibeMensagem(load.error, mtInformation, mbOK);
        return std::nullopt;
    }
    return load.picture;
}

} // namespace

bool FotoClick(TRecordDialog& dialog, const QString& field, const CameraCapture& camera) {
    // The editors are stored and the change is signalled before the state check, and only a record
    // in Edit or Insert state takes the picture.
    dialog.storeEditors();
    dialog.editorChanged();
    TDataSet& ds = dialog.dataSet();
    if (ds.State() != DataSetState::Edit && ds.State() != DataSetState::Insert)
        return false;
    if (!GroupBoxDialog(QStringLiteral("SelImgOPC")))
        return false;
    const TComponentes* controller = TComponentes::instance();
    // 0 is the file and 1 is the camera. With no controller the choice is -1. A missing camera
    // callback, or an empty or null frame, also leaves the field untouched.
    const int choice = controller != nullptr ? controller->GBDItem1 : -1;
    std::optional<StoredPicture> picture;
    if (choice == 0) {
        picture = AbrirFotoDialog();
    } else if (choice == 1 && camera) {
        if (const std::optional<QImage> frame = camera(); frame && !frame->isNull())
            picture = storePicture(*frame);
    }
    if (!picture)
        return false;
    ds.setFieldValue(field, picture->bytes);
    return true;
}
