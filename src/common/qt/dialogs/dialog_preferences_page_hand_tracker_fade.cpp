/*
 * Builds two preference pages in code and moves their values between the widgets and the settings
 * groups "leap" and "fade". Each constructor creates its named widgets first and then has Qt
 * connect the toggled slots by name; those slots enable or disable the controls that depend on the
 * page's main check box. Load and Save use the same keys and text forms, so a change to one needs
 * the matching change in the other. No constructor reads the settings: a Save without an earlier
 * Load would store the values the widgets were built with.
 */
#include "qt/dialogs/dialog_preferences_page_hand_tracker_fade.h"

#include "core/settings.h"
#include "qt/widgets/spinbox.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

DialogPreferencesPageHandTracker::DialogPreferencesPageHandTracker(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageHandTracker");
    setWindowTitle("Form");
    resize(546, 546);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    groupMain->setTitle(QString());
    auto* verticalLayout_2 = new QVBoxLayout(groupMain);
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(4);
    frameHandTracker = new QFrame(groupMain);
    frameHandTracker->setObjectName("frameHandTracker");
    frameHandTracker->setFrameShape(QFrame::NoFrame);
    auto* verticalLayout_3 = new QVBoxLayout(frameHandTracker);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(10);
    // -1 keeps the style's margin on that side.
    verticalLayout_3->setContentsMargins(-1, 10, -1, 1);
    checkboxHandTrackerEnable = new QCheckBox(tr("Use hand tracker"), frameHandTracker);
    // connectSlotsByName pairs this object name with on_checkboxHandTrackerEnable_toggled.
    // Renaming one without the other still compiles, but the slot is no longer connected.
    checkboxHandTrackerEnable->setObjectName("checkboxHandTrackerEnable");
    verticalLayout_3->addWidget(checkboxHandTrackerEnable);
    groupHandTrackerMousePress = new QGroupBox(tr("Left Mouse Button"), frameHandTracker);
    groupHandTrackerMousePress->setObjectName("groupHandTrackerMousePress");
    auto* verticalLayout_4 = new QVBoxLayout(groupHandTrackerMousePress);
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setSpacing(6);
    // Siblings in one group box: the two choices exclude each other.
    radioHandTrackerShift = new QRadioButton(tr("Shift Key"), groupHandTrackerMousePress);
    radioHandTrackerShift->setObjectName("radioHandTrackerShift");
    radioHandTrackerTwoFingers = new QRadioButton(tr("Use Two Fingers"), groupHandTrackerMousePress);
    radioHandTrackerTwoFingers->setObjectName("radioHandTrackerTwoFingers");
    verticalLayout_4->addWidget(radioHandTrackerShift);
    verticalLayout_4->addWidget(radioHandTrackerTwoFingers);
    verticalLayout_3->addWidget(groupHandTrackerMousePress);
    verticalLayout_2->addWidget(frameHandTracker);
    // The parent is groupMain rather than frameHandTracker, which keeps the note out of reach when
    // the frame is disabled at the end of the constructor.
    labelHandTrackerNote = new QLabel(tr("The hand tracker works through a tracking service running on this "
                                         "computer; the program connects to no other."),
                                      groupMain);
    labelHandTrackerNote->setObjectName("labelHandTrackerNote");
    labelHandTrackerNote->setWordWrap(true);
    verticalLayout_2->addWidget(labelHandTrackerNote);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addWidget(groupMain);
    // The senders are looked up among the existing children by object name, so this has to follow
    // their creation and naming.
    QMetaObject::connectSlotsByName(this);
    radioHandTrackerShift->setChecked(true);
    // A new check box is unchecked and has sent no signal, so the slot is called by hand to put
    // the mouse button group into the matching disabled state.
    on_checkboxHandTrackerEnable_toggled(checkboxHandTrackerEnable->isChecked());
    // The choices cannot be changed here; the note stays readable.
    frameHandTracker->setEnabled(false);
}

DialogPreferencesPageHandTracker::~DialogPreferencesPageHandTracker() = default;

// While frameHandTracker is disabled this cannot make the group usable, because a child of a
// disabled widget stays disabled. It settles whether the group would come back together with the
// frame.
void DialogPreferencesPageHandTracker::on_checkboxHandTrackerEnable_toggled(bool checked)
{
    groupHandTrackerMousePress->setEnabled(checked);
}

void DialogPreferencesPageHandTracker::Load()
{
    Settings settings;
    settings.beginGroup("leap");
    checkboxHandTrackerEnable->setChecked(settings.value("enabled").toBool());
    // setChecked sends toggled just when the state changes. Loading "off" into an unchecked box
    // sends nothing, hence the direct call.
    on_checkboxHandTrackerEnable_toggled(checkboxHandTrackerEnable->isChecked());
    // Only the exact text "1" means two fingers; anything else is the Shift key.
    (settings.value("mouse_press").toString() == QLatin1String("1") ? radioHandTrackerTwoFingers
                                                                    : radioHandTrackerShift)
        ->setChecked(true);
    settings.endGroup();
}

void DialogPreferencesPageHandTracker::Save()
{
    Settings settings;
    settings.beginGroup("leap");
    settings.setValue("enabled", checkboxHandTrackerEnable->isChecked() ? "1" : "0");
    // The radio buttons are exclusive and one is checked from construction on, so "not Shift"
    // means two fingers. A stored "2" is loaded as Shift and therefore written back as "0".
    settings.setValue("mouse_press", radioHandTrackerShift->isChecked() ? "0" : "1");
    settings.endGroup();
    // Writes the pending changes out now instead of leaving it to a later moment.
    settings.sync();
}

// The speed group is left enabled here although the check box starts unchecked; Load brings the
// two into line.
DialogPreferencesPageFade::DialogPreferencesPageFade(QWidget* parent) : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageFade");
    setWindowTitle("Form");
    resize(529, 569);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(4);
    checkboxFadeEnable = new QCheckBox(tr("Fade active layer"), this);
    checkboxFadeEnable->setObjectName("checkboxFadeEnable");
    verticalLayout->addWidget(checkboxFadeEnable);
    // Four speeds: how fast each colour channel and the opacity of the layer fade.
    frameFadeParams = new QGroupBox(tr("Fading speed of the colour and the opacity"), this);
    frameFadeParams->setObjectName("frameFadeParams");
    auto* grid = new QGridLayout(frameFadeParams);
    grid->setObjectName("gridLayout_5");
    // One entry per grid row, in display order. The address of the member pointer lets the loop
    // fill the member itself. QT_TR_NOOP marks the text for the translation tools without
    // translating it; the tr(r.label) call below does that at run time.
    const struct {
        Spinbox** box;
        const char* name;
        const char* labelName;
        const char* label;
    } rows[] = {{&spinboxFadeRed, "spinboxFadeRed", "label_3", QT_TR_NOOP("Red")},
                {&spinboxFadeGreen, "spinboxFadeGreen", "label_6", QT_TR_NOOP("Green")},
                {&spinboxFadeBlue, "spinboxFadeBlue", "label_7", QT_TR_NOOP("Blue")},
                {&spinboxFadeSpeed, "spinboxFadeSpeed", "label_8", QT_TR_NOOP("Opacity")}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(tr(r.label), frameFadeParams);
        label->setObjectName(r.labelName);
        *r.box = new Spinbox(frameFadeParams);
        (*r.box)->setObjectName(r.name);
        (*r.box)->setRange(0, 99);
        grid->addWidget(label, row, 0);
        grid->addWidget(*r.box, row, 2);
        // Columns are shared by the whole grid, so a single stretching item in column 3 of the
        // first row takes up the spare width for the other rows too.
        if (row == 0)
            grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
        ++row;
    }
    // The four entries occupy rows 0 to 3, so row 4 is the first free one. A fifth entry in the
    // table would need this spacer moved to row 5.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 2);
    verticalLayout->addWidget(frameFadeParams);
    QMetaObject::connectSlotsByName(this);
}

DialogPreferencesPageFade::~DialogPreferencesPageFade() = default;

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
    // toInt gives 0 for text that is not a number, so a damaged entry loads as speed 0.
    spinboxFadeRed->setValue(settings.value("red").toInt());
    spinboxFadeGreen->setValue(settings.value("green").toInt());
    spinboxFadeBlue->setValue(settings.value("blue").toInt());
    spinboxFadeSpeed->setValue(settings.value("speed").toInt());
    settings.endGroup();
}

void DialogPreferencesPageFade::Save()
{
    Settings settings;
    settings.beginGroup("fade");
    settings.setValue("enabled", checkboxFadeEnable->isChecked() ? "1" : "0");
    // The speeds are stored even when fading is off, so they are still there when it is turned on
    // again.
    settings.setValue("red", spinboxFadeRed->value());
    settings.setValue("green", spinboxFadeGreen->value());
    settings.setValue("blue", spinboxFadeBlue->value());
    settings.setValue("speed", spinboxFadeSpeed->value());
    settings.endGroup();
    settings.sync();
}
