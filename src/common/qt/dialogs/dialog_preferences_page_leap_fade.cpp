/*
 * Builds two preference pages by hand and moves their values between the controls and the settings
 * groups "leap" and "fade". The constructors create and wire the controls without reading a
 * setting; Load fills them and Save writes them back and syncs. A Save before the first Load would
 * therefore store the constructors' starting values. On both pages the check box enables or
 * disables the controls that depend on it, through a slot connected by object name.
 */
#include "qt/dialogs/dialog_preferences_page_leap_fade.h"

#include "core/settings.h"
#include "qt/widgets/spinbox.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// The controls sit in frameLeap and the note sits beside it in groupMain, which lets the frame be
// disabled without greying the note.
DialogPreferencesPageLeap::DialogPreferencesPageLeap(QWidget* parent) : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageLeap");
    setWindowTitle("Form");
    resize(546, 546);
    auto* outer = new QVBoxLayout(this);
    groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    outer->addWidget(groupMain);
    auto* mainLayout = new QVBoxLayout(groupMain);
    frameLeap = new QFrame(groupMain);
    frameLeap->setObjectName("frameLeap");
    auto* frameLayout = new QVBoxLayout(frameLeap);
    checkboxLeapEnable = new QCheckBox(tr("Use Leap Motion Controller"), frameLeap);
    checkboxLeapEnable->setObjectName("checkboxLeapEnable");
    groupLeapMousePress = new QGroupBox(tr("Left Mouse Button"), frameLeap);
    groupLeapMousePress->setObjectName("groupLeapMousePress");
    auto* pressLayout = new QVBoxLayout(groupLeapMousePress);
    // Siblings in one group box: the two choices exclude each other.
    radioLeapShift = new QRadioButton(tr("Shift Key"), groupLeapMousePress);
    radioLeapShift->setObjectName("radioLeapShift");
    radioLeapTwoFingers = new QRadioButton(tr("Use Two Fingers"), groupLeapMousePress);
    radioLeapTwoFingers->setObjectName("radioLeapTwoFingers");
    pressLayout->addWidget(radioLeapShift);
    pressLayout->addWidget(radioLeapTwoFingers);
    // The order of the addWidget calls sets the order on screen: the check box stands above the
    // group, though the group's contents were laid out first.
    frameLayout->addWidget(checkboxLeapEnable);
    frameLayout->addWidget(groupLeapMousePress);
    mainLayout->addWidget(frameLeap);
    labelLeapMacAppstore = new QLabel(
        tr("Leap Motion support is not available in installations from the Mac App Store, which run in a "
           "sandbox."),
        groupMain);
    labelLeapMacAppstore->setObjectName("labelLeapMacAppstore");
    labelLeapMacAppstore->setWordWrap(true);
    mainLayout->addWidget(labelLeapMacAppstore);
    mainLayout->addStretch(1);
    // Finds on_checkboxLeapEnable_toggled through the object name set above, so name and slot have
    // to change together.
    QMetaObject::connectSlotsByName(this);
    // One choice must be checked from the start: Save looks at radioLeapShift alone and would
    // store "1", two fingers, if neither were.
    radioLeapShift->setChecked(true);
    // A new check box is off and has sent no toggled signal, so the slot is called by hand to
    // disable the group to match.
    on_checkboxLeapEnable_toggled(checkboxLeapEnable->isChecked());
    // The hand-tracker service is not offered here: the choices cannot be changed; the note stays readable.
    frameLeap->setEnabled(false);
}

DialogPreferencesPageLeap::~DialogPreferencesPageLeap() = default;

// Under a disabled frameLeap the group stays disabled even for true; Qt just remembers the wish
// and applies it if the frame is enabled later.
void DialogPreferencesPageLeap::on_checkboxLeapEnable_toggled(bool checked)
{
    groupLeapMousePress->setEnabled(checked);
}

void DialogPreferencesPageLeap::Load()
{
    Settings settings;
    settings.beginGroup("leap");
    // Stored text counts as off when it is empty, "0" or "false", and as on otherwise. setChecked
    // sends toggled just when the state changes, hence the direct call of the slot after it.
    checkboxLeapEnable->setChecked(settings.value("enabled").toBool());
    on_checkboxLeapEnable_toggled(checkboxLeapEnable->isChecked());
    // Only the exact text "1" means two fingers; anything else is the Shift key.
    (settings.value("mouse_press").toString() == QLatin1String("1") ? radioLeapTwoFingers : radioLeapShift)
        ->setChecked(true);
    settings.endGroup();
}

// Reads the controls even though they are disabled, so what Load put there is written back in
// normal form: a stored mouse_press of "2" is shown as the Shift key and saved as "0".
void DialogPreferencesPageLeap::Save()
{
    Settings settings;
    settings.beginGroup("leap");
    settings.setValue("enabled", checkboxLeapEnable->isChecked() ? "1" : "0");
    settings.setValue("mouse_press", radioLeapShift->isChecked() ? "0" : "1");
    settings.endGroup();
    settings.sync();
}

// The four speed rows come from one table. A further speed needs a row there, a member for its
// address and a line each in Load and Save.
DialogPreferencesPageFade::DialogPreferencesPageFade(QWidget* parent) : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageFade");
    setWindowTitle("Form");
    resize(529, 569);
    auto* outer = new QVBoxLayout(this);
    checkboxFadeEnable = new QCheckBox(tr("Fade active layer"), this);
    checkboxFadeEnable->setObjectName("checkboxFadeEnable");
    outer->addWidget(checkboxFadeEnable);
    frameFadeParams = new QGroupBox(tr("Speed"), this);
    frameFadeParams->setObjectName("frameFadeParams");
    auto* grid = new QGridLayout(frameFadeParams);
    // Each row holds the address of a member pointer, so the loop can store the new box straight
    // into the page. QT_TR_NOOP just marks the label for translation; tr in the loop does the
    // lookup.
    const struct {
        Spinbox** box;
        const char* name;
        const char* label;
    } rows[] = {{&spinboxFadeRed, "spinboxFadeRed", QT_TR_NOOP("Red")},
                {&spinboxFadeGreen, "spinboxFadeGreen", QT_TR_NOOP("Green")},
                {&spinboxFadeBlue, "spinboxFadeBlue", QT_TR_NOOP("Blue")},
                {&spinboxFadeSpeed, "spinboxFadeSpeed", QT_TR_NOOP("Opacity")}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(tr(r.label), frameFadeParams);
        *r.box = new Spinbox(frameFadeParams);
        (*r.box)->setObjectName(r.name);
        (*r.box)->setRange(0, 99);
        grid->addWidget(label, row, 0);
        grid->addWidget(*r.box, row, 2);
        ++row;
    }
    // Labels are in column 0 and boxes in column 2; the empty column 1 takes the spare width and
    // keeps the boxes at the far edge.
    grid->setColumnStretch(1, 1);
    outer->addWidget(frameFadeParams);
    outer->addStretch(1);
    QMetaObject::connectSlotsByName(this);
}

DialogPreferencesPageFade::~DialogPreferencesPageFade() = default;

// Disabling the group leaves its numbers alone, and Save stores them even while fading is off.
void DialogPreferencesPageFade::on_checkboxFadeEnable_toggled(bool checked)
{
    frameFadeParams->setEnabled(checked);
}

void DialogPreferencesPageFade::Load()
{
    Settings settings;
    settings.beginGroup("fade");
    checkboxFadeEnable->setChecked(settings.value("enabled").toBool());
    // Also when the state did not change (no toggled signal).
    frameFadeParams->setEnabled(checkboxFadeEnable->isChecked());
    // toInt turns unreadable text into 0, the low end of the boxes' range of 0 to 99.
    spinboxFadeRed->setValue(settings.value("red").toInt());
    spinboxFadeGreen->setValue(settings.value("green").toInt());
    spinboxFadeBlue->setValue(settings.value("blue").toInt());
    // The box labelled "Opacity" is stored under the key "speed"; Save uses the same key.
    spinboxFadeSpeed->setValue(settings.value("speed").toInt());
    settings.endGroup();
}

void DialogPreferencesPageFade::Save()
{
    Settings settings;
    settings.beginGroup("fade");
    // The switch is written as the text "1" or "0", which toBool in Load reads back; the speeds
    // are written as numbers.
    settings.setValue("enabled", checkboxFadeEnable->isChecked() ? "1" : "0");
    settings.setValue("red", spinboxFadeRed->value());
    settings.setValue("green", spinboxFadeGreen->value());
    settings.setValue("blue", spinboxFadeBlue->value());
    settings.setValue("speed", spinboxFadeSpeed->value());
    settings.endGroup();
    settings.sync();
}
