/*
 * Loads the pen-pressure preferences into two maps and keeps the current pen pressure.
 * LoadSettings runs at construction and again on each later call; it builds fresh maps and swaps
 * them in under mMutex, which the two lookups also take. The use flag, the pressure and the load
 * count are atomics outside that lock, so a reader may briefly see new maps with the old flag.
 */
#include "input/wacom_controller.h"

#include "core/settings.h"

#include <QMutexLocker>
#include <QSet>

#include <cmath>

namespace {

const QString kChecked = QStringLiteral("checked_");
const QString kValue = QStringLiteral("val_");

} // namespace

WacomController::WacomController(PainterQtInterface* painter) : mPainter(painter)
{
    LoadSettings();
}

void WacomController::LoadSettings()
{
    Settings settings;
    settings.beginGroup("wacom");
    // The parameter names: those the file holds and those with a built-in default.
    QSet<QString> names;
    const auto addName = [&names](const QString& key) {
        if (key.startsWith(kChecked))
            names.insert(key.mid(kChecked.size()));
        else if (key.startsWith(kValue))
            names.insert(key.mid(kValue.size()));
    };
    for (const QString& key : settings.childKeys())
        addName(key);
    for (const auto& entry : build_default_settings()) {
        const QString key = QString::fromStdString(entry.first);
        // The prefix is six characters long, so "wacom/val_x" becomes "val_x" and yields the name
        // "x".
        if (key.startsWith(QLatin1String("wacom/")))
            addName(key.mid(6));
    }
    QMap<QString, bool> checked;
    QMap<QString, int> amounts;
    for (const QString& name : names) {
        const bool on = settings.ValueBool(kChecked + name, true);
        checked.insert(name, on);
        // An unchecked parameter gets amount 0 even if the file holds a value for it.
        amounts.insert(name, on ? settings.ValueInt(kValue + name, 0) : 0);
    }
    const bool use = settings.ValueBool("use_pressure", true);
    settings.endGroup();
    {
        // Only the swap needs the lock; the settings are read before it, so lookups never wait for
        // them.
        QMutexLocker lock(&mMutex.mutex);
        mChecked.swap(checked);
        mAmounts.swap(amounts);
    }
    mUsePressure.store(use);
    mLoads.fetch_add(1);
}

bool WacomController::IsPressureChecked(const QString& parameter) const
{
    QMutexLocker lock(&mMutex.mutex);
    return mChecked.value(parameter, false);
}

int WacomController::GetPressureAmount(const QString& parameter) const
{
    QMutexLocker lock(&mMutex.mutex);
    return mAmounts.value(parameter, 0);
}

void WacomController::SetPressure(float pressure)
{
    // This test comes first because NaN fails both comparisons below and would be stored as it is.
    if (!std::isfinite(pressure))
        pressure = 0.0f;
    mPressure.store(pressure < 0.0f ? 0.0f : (pressure > 1.0f ? 1.0f : pressure));
}
