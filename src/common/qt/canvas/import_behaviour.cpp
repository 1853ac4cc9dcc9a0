/*
 * Connects the placing overlay to a PictureImport: both constructors take the import's image as
 * the preview, and Cancel and Confirm pass the user's decision on, doing nothing when the import
 * has no content.
 */
#include "qt/canvas/import_behaviour.h"

#include "actions/action.h"
#include "core/user_messages.h"
#include "qt/canvas/picture_import.h"

#include <QObject>

ImportBehaviour::ImportBehaviour(const QImage& image, const QString& name, Painter* painter)
    : mpImport(std::make_shared<PictureImport>(image, name, painter))
{
    mImage = mpImport->GetImage();
    ClipToDocumentOf(painter);
}

ImportBehaviour::ImportBehaviour(const QString& path, Painter* painter)
    : mpImport(std::make_shared<PictureImport>(path, painter))
{
    mImage = mpImport->GetImage();
    ClipToDocumentOf(painter);
}

int ImportBehaviour::KeptStepKind() const
{
    return StepName::IMPORT;
}

void ImportBehaviour::Cancel()
{
    if (mpImport->HasContent())
        mpImport->Cancel();
}

void ImportBehaviour::Confirm(const AffineTransformMapper& contentToCanvas)
{
    if (!mpImport->HasContent())
        return;
    // An unusable placement never reaches the import's Confirm. The import is cancelled before the
    // error is shown, so it is not left open behind the message.
    if (!is_usable_mapper(contentToCanvas)) {
        // The document stays as it was; the tools come back.
        mpImport->Cancel();
        show_error(QObject::tr("Unable to import the image.\n\nError: %1")
                       .arg(QObject::tr("The picture would have no size or an invalid placement.")));
        return;
    }
    mpImport->Confirm(to_qtransform(contentToCanvas));
}
