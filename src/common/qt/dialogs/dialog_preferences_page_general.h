#pragma once

#include "qt/dialogs/dialog_preferences.h"

class QComboBox;
class Spinbox;

// The "General" page: the fluid engine, the memory the undo history may hold and the interface
// language. The engine and the memory act at once after OK (the main window switches the engine, the
// history reads its limit at its next step); the language at the next start.
class DialogPreferencesPageGeneral : public DialogPreferencesPageInterface {
    Q_OBJECT
public:
    explicit DialogPreferencesPageGeneral(QWidget* parent);
    ~DialogPreferencesPageGeneral() override;

    // The stored engine ("engine" of "general") as an engine type: 3 for "SIMDMP", 4 for "OPENGL", else 1.
    static int LoadEngineType();
    static void SaveEngineType(int type);

    void Load() override;
    void Save() override;
    void Refresh() override { Load(); }

    QComboBox* comboEngine = nullptr;
    Spinbox* spinboxUndoMemory = nullptr;
    QComboBox* comboLanguage = nullptr;
};
