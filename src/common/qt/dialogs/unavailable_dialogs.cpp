/*
 * Builds a small box around one fixed sentence, which the constructor takes from UnavailableText
 * once and keeps for the life of the dialog.
 */
#include "qt/dialogs/unavailable_dialogs.h"

#include "core/application_info.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

UnavailableFeatureDialog::UnavailableFeatureDialog(const QString& objectName, const QString& title,
                                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(title);
    auto* label = new QLabel(UnavailableText(), this);
    label->setObjectName("labelUnavailable");
    label->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A Close button has the reject role, so the button box reports it through rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(buttons);
}

QString UnavailableFeatureDialog::UnavailableText()
{
    // The product name is filled in after translation, so a translated sentence must keep the %1.
    return tr("This part of %1 is not available in this version.")
        .arg(detail::ApplicationInfo::Instance().GetProductName());
}
