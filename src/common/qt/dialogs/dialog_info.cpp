/*
 * Builds a small message box with a "don't show again" tick box and decides at each exec() whether
 * it appears at all. The constructor lays out the widgets and picks text and buttons by id. exec()
 * reads the flag stored for that id before opening the box, and the click slot writes false to the
 * same flag when the user opts out. Both sides build the key with one helper, so they cannot drift
 * apart.
 */
#include "qt/dialogs/dialog_info.h"

#include "core/application_info.h"
#include "core/settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
QString dialog_info_key(int id)
{
    // Id 0 gives "show_dialog_id_0"; with another pattern, choices already stored would no longer
    // be found.
    return QString("show_dialog_id_%1").arg(id);
}
} // namespace

DialogInfo::DialogInfo(int id, QWidget* parent) : QDialog(parent), mId(id)
{
    if (objectName().isEmpty())
        setObjectName("DialogInfo");
    resize(370, 81);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    label = new QLabel(tr("info"), this);
    label->setObjectName("label");
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    verticalLayout->addWidget(label);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName("horizontalLayout");
    checkboxDontShowAgain = new QCheckBox(tr("Don't show this message again"), this);
    checkboxDontShowAgain->setObjectName("checkboxDontShowAgain");
    horizontalLayout->addWidget(checkboxDontShowAgain);
    buttonbox = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    buttonbox->setObjectName("buttonbox");
    horizontalLayout->addWidget(buttonbox);
    verticalLayout->addLayout(horizontalLayout);
    // OK and Cancel are handled by the click slot alone, so that a stored choice precedes the close.
    connect(buttonbox, &QDialogButtonBox::clicked, this, &DialogInfo::on_buttonbox_clicked);

    setWindowTitle(detail::ApplicationInfo::Instance().GetApplicationName());
    // Other ids keep the placeholder text until SetText() and offer OK alone.
    if (id == 0) {
        label->setText(
            tr("Only a single stroke can be painted on a vector layer. Painting another stroke "
               "discards the previous one.\n\nWould you like to discard the stroke and paint a new "
               "one?"));
        buttonbox->addButton(QDialogButtonBox::Cancel);
    }
}

DialogInfo::~DialogInfo() = default;

void DialogInfo::SetText(const QString& text)
{
    label->setText(text);
}

int DialogInfo::exec()
{
    // The block ends the settings object before the dialog starts its own event loop, where the
    // click slot opens another.
    bool show = false;
    {
        Settings settings;
        settings.beginGroup("dialog_info");
        // Only a stored value or the built-in default counts: an unknown message stays off.
        show = settings.value(dialog_info_key(mId)).toBool();
        settings.endGroup();
    }
    // The result is then 5, not Accepted (1), so a caller testing for Accepted alone would take it
    // as a refusal.
    if (!show)
        return kNotShown;
    return QDialog::exec();
}

void DialogInfo::on_buttonbox_clicked(QAbstractButton* button)
{
    const QDialogButtonBox::StandardButton which = buttonbox->standardButton(button);
    if (which == QDialogButtonBox::Ok) {
        // The tick counts only with OK: cancelling with the box ticked leaves the message on.
        if (checkboxDontShowAgain->isChecked()) {
            Settings settings;
            settings.beginGroup("dialog_info");
            settings.setValue(dialog_info_key(mId), false);
            settings.endGroup();
        }
        accept();
    } else if (which == QDialogButtonBox::Cancel) {
        reject();
    }
}
