#include "qt/dialogs/dialog_preferences_page_general.h"

#include "core/memory_status.h"
#include "core/settings.h"
#include "qt/main_window/language_manager.h"
#include "qt/widgets/spinbox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr std::uint64_t kGeneralPageMegabyte = 1024ull * 1024ull;

} // namespace

DialogPreferencesPageGeneral::DialogPreferencesPageGeneral(QWidget* parent)
    : DialogPreferencesPageInterface(parent)
{
    setObjectName("DialogPreferencesPageGeneral");
    auto* outer = new QVBoxLayout(this);
    auto* groupMain = new QGroupBox(this);
    groupMain->setObjectName("groupMain");
    outer->addWidget(groupMain);
    auto* main = new QVBoxLayout(groupMain);

    auto* groupEngine = new QGroupBox(tr("Simulation"), groupMain);
    groupEngine->setObjectName("groupEngine");
    auto* engine = new QFormLayout(groupEngine);
    comboEngine = new QComboBox(groupEngine);
    comboEngine->setObjectName("comboEngine");
    comboEngine->addItem(tr("Plain (one processor core)"), 1);
    comboEngine->addItem(tr("SIMD (all processor cores)"), 3);
    engine->addRow(tr("Engine"), comboEngine);
    main->addWidget(groupEngine);

    auto* groupMemory = new QGroupBox(tr("Undo"), groupMain);
    groupMemory->setObjectName("groupUndo");
    auto* memory = new QFormLayout(groupMemory);
    spinboxUndoMemory = new Spinbox(groupMemory);
    spinboxUndoMemory->setObjectName("spinboxUndoMemory");
    // Without a readable total the page still offers a sound range.
    const std::uint64_t total = get_total_physical_memory();
    const int maxMb = int(std::clamp<std::uint64_t>(total / kGeneralPageMegabyte, 1024, 1024 * 1024));
    spinboxUndoMemory->setRange(64, maxMb);
    spinboxUndoMemory->setSuffix(" MB");
    memory->addRow(tr("Memory for undo"), spinboxUndoMemory);
    main->addWidget(groupMemory);

    auto* groupLanguage = new QGroupBox(tr("Interface"), groupMain);
    groupLanguage->setObjectName("groupLanguage");
    auto* language = new QFormLayout(groupLanguage);
    comboLanguage = new QComboBox(groupLanguage);
    comboLanguage->setObjectName("comboLanguage");
    language->addRow(tr("Language"), comboLanguage);
    main->addWidget(groupLanguage);
    main->addStretch(1);
}

DialogPreferencesPageGeneral::~DialogPreferencesPageGeneral() = default;

int DialogPreferencesPageGeneral::LoadEngineType()
{
    Settings settings;
    const QString text = settings.value("engine", QStringLiteral("CPP")).toString();
    if (text == QLatin1String("SIMDMP"))
        return 3;
    if (text == QLatin1String("OPENGL"))
        return 4;
    return 1;
}

void DialogPreferencesPageGeneral::SaveEngineType(int type)
{
    Settings settings;
    settings.setValue("engine", type == 3   ? QStringLiteral("SIMDMP")
                                : type == 4 ? QStringLiteral("OPENGL")
                                            : QStringLiteral("CPP"));
}

void DialogPreferencesPageGeneral::Load()
{
    const int engine = comboEngine->findData(LoadEngineType());
    comboEngine->setCurrentIndex(engine >= 0 ? engine : 0);
    {
        Settings settings;
        const std::uint64_t bytes =
            settings.ValueUInt64("memory", default_memory_budget(get_available_physical_memory()));
        spinboxUndoMemory->setValue(int(std::min<std::uint64_t>(bytes / kGeneralPageMegabyte, 1u << 30)));
    }
    LanguageManager& languages = LanguageManager::Instance();
    comboLanguage->clear();
    for (const LanguageManager::Language& l : languages.GetLanguages())
        comboLanguage->addItem(l.nativeName, l.code);
    comboLanguage->setCurrentIndex(languages.GetCurrentIndex());
}

void DialogPreferencesPageGeneral::Save()
{
    SaveEngineType(comboEngine->currentData().toInt());
    {
        Settings settings;
        settings.setValue("memory",
                          QString::number(std::uint64_t(spinboxUndoMemory->value()) * kGeneralPageMegabyte));
        settings.sync();
    }
    if (comboLanguage->currentIndex() >= 0)
        LanguageManager::Instance().SetLanguage(comboLanguage->currentIndex(), window());
}
