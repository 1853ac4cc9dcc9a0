#pragma once

#include "core/named_mutex.h"

#include <QMap>
#include <QString>

#include <atomic>

class PainterQtInterface;

// The painter's tablet controller: the pen-pressure preferences of the settings group "wacom" and the
// pressure of the pen that is down. The tablet vendor's own interface does not exist on this platform,
// so the pressure comes from the canvas widget's tablet events alone.
class WacomController {
public:
    explicit WacomController(PainterQtInterface* painter);

    // Re-reads "use_pressure" and, for every pressure-driven parameter, "checked_" and "val_" followed by
    // the parameter's name (the file's keys and the built-in defaults).
    void LoadSettings();

    bool IsPressureUsed() const { return mUsePressure.load(); }
    // Whether pen pressure drives the named parameter, and by how much (0 when it does not).
    bool IsPressureChecked(const QString& parameter) const;
    int GetPressureAmount(const QString& parameter) const;
    int GetLoadCount() const { return mLoads.load(); }

    // The pen's pressure, 0 to 1; a tablet release sets 0. Out-of-range values are clamped, values that
    // are not finite count as 0.
    void SetPressure(float pressure);
    float GetPressure() const { return mPressure.load(); }

    PainterQtInterface* GetPainter() const { return mPainter; }

private:
    PainterQtInterface* mPainter;
    std::atomic<bool> mUsePressure{true};
    std::atomic<float> mPressure{0.0f};
    std::atomic<int> mLoads{0};
    mutable NamedMutex mMutex{"WacomController_mutex"};
    QMap<QString, bool> mChecked;
    QMap<QString, int> mAmounts;
};
