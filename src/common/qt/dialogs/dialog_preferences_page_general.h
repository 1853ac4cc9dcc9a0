#pragma once

#include "qt/dialogs/dialog_preferences.h"

#include <cstdint>
#include <memory>
#include <vector>

class LanguageUpdateChecker;
class QSlider;
class QSpinBox;
class Ui_DialogPreferencesPageGeneral;

// The "General" page: the start-up dialog, the interface scale (applied at once on OK), zooming at the
// pointer, the JPEG quality, the drag sensitivity of spin boxes, the brush engine, the memory the undo
// history may hold and the interface language.
class DialogPreferencesPageGeneral : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageGeneral(QWidget* parent);
    // With the machine's total physical memory given (0: it could not be read).
    DialogPreferencesPageGeneral(QWidget* parent, std::uint64_t memoryTotal);
    ~DialogPreferencesPageGeneral() override;

    // The stored engine ("engine" of "general"): 4 for exactly "OPENGL", else 1.
    static int LoadEngineType();
    static void SaveEngineType(int type);

    void Load() override;
    void Save() override;
    // Whether the last Save stored another engine than the one stored before it.
    bool IsEngineChoiceChanged() const { return mEngineChoiceChanged; }

    void FillLanguages();
    // Starts the translation update check once per page, and only in a running program past the first
    // start of its version (a first start shows the tutorial instead) with automatic updates ticked.
    void CheckLanguageUpdates();
    bool IsLanguageUpdateStarted() const { return mLanguageUpdateStarted; }
    // The index of the offered scale nearest to the multiplier.
    int DpiMultiplierToIndex(float multiplier) const;
    static void SetValueSilently(QSlider* slider, int value);
    static void SetValueSilently(QSpinBox* spinbox, int value);

    std::uint64_t GetMemoryTotal() const { return mMemoryTotal; }
    std::uint64_t GetMemoryLimit() const { return mMemoryLimit; }
    // Without a readable total the memory slider counts megabytes instead of percent of the total.
    bool IsMemoryInMegabytes() const { return mMemoryTotal == 0; }

    Ui_DialogPreferencesPageGeneral* ui = nullptr;

public slots:
    void on_sliderDpi_valueChanged(int index);
    void on_sliderJpegQuality_valueChanged(int value);
    void on_spinboxJpegQuality_valueChanged(int value);
    void on_sliderMouseMoveSensitivity_valueChanged(int value);
    void on_spinboxMouseMoveSensitivity_valueChanged(int value);
    void on_sliderTabletMoveSensitivity_valueChanged(int value);
    void on_spinboxTabletMoveSensitivity_valueChanged(int value);
    void on_sliderMemory_valueChanged(int value);

private:
    void OnScaleChanged();
    std::uint64_t SliderToMemory(int value) const;
    int MemoryToSlider(std::uint64_t bytes) const;
    void ShowMemoryLimit();

    std::vector<float> mDpiMultipliers;
    std::uint64_t mMemoryTotal = 0;
    std::uint64_t mMemoryAvailable = 0;
    std::uint64_t mMemoryLimit = 0;
    // Fetches newer translations once, when automatic language updates are on.
    std::unique_ptr<LanguageUpdateChecker> mpLanguageChecker;
    bool mLanguageUpdateStarted = false;
    bool mEngineChoiceChanged = false;

public:
    LanguageUpdateChecker* GetLanguageChecker() const { return mpLanguageChecker.get(); }
};
