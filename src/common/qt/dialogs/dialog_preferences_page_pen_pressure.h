#pragma once

#include "qt/dialogs/dialog_preferences.h"

#include <QString>

#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QSliderClickNGo;
class QTabWidget;
class Spinbox;

// The "Pen pressure" page: whether the pen's pressure is used at all and, for fifteen parameters of the
// Vorle brush, the pen and the eraser, whether the pressure drives each and how strongly (0 to 100).
// The pen-pressure controller reads the same keys when the painter takes up changed preferences.
class DialogPreferencesPagePenPressure : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    struct Option {
        QCheckBox* checkbox = nullptr;
        QSliderClickNGo* slider = nullptr;
        Spinbox* spinbox = nullptr;
        QString suffix; // the stored key is "checked_" or "val_" followed by it
    };

    explicit DialogPreferencesPagePenPressure(QWidget* parent);
    ~DialogPreferencesPagePenPressure() override;

    void Load() override;
    void Save() override;

    const std::vector<Option>& GetOptions() const { return mOptions; }
    const Option* FindOption(const QString& suffix) const;

    QGroupBox* groupMain = nullptr;
    QCheckBox* checkboxUsePressure = nullptr;
    QTabWidget* tabwidgetPressure = nullptr;
    QPushButton* buttonPressureReset = nullptr;

public slots:
    void on_checkboxUsePressure_toggled(bool checked);
    void on_buttonPressureReset_clicked();
    void OnPressureSliderDoubleClicked();

private:
    std::vector<Option> mOptions;
};
