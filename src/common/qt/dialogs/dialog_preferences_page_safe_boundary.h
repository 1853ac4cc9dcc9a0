#pragma once

#include "qt/dialogs/dialog_preferences.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class Spinbox;

// The "Safe boundary" page: whether the frame is drawn over the canvas, how opaque it is, and the size
// in percent a new canvas starts with. Refresh follows the visibility the canvas view has now.
class DialogPreferencesPageSafeBoundary : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageSafeBoundary(QWidget* parent);
    ~DialogPreferencesPageSafeBoundary() override;

    void Load() override;
    void Save() override;
    void Refresh() override;

    QGroupBox* groupMain = nullptr;
    QCheckBox* checkboxSafeBoundaryVisible = nullptr;
    Spinbox* spinboxSafeBoundarySize = nullptr;
    Spinbox* spinboxSafeBoundaryOpacity = nullptr;
    QLabel* label_26 = nullptr;
};
