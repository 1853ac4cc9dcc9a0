#pragma once

#include <QEvent>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

class Parameter;
class PainterQtInterface;
class QTabletEvent;

// The painter's pen-pressure controller. Each tablet event hands the pen's pressure to the current brush
// and moves the brush parameters whose pressure option is on (settings group "wacom"): from the value in
// the brush's stroke snapshot, by the option's strength (percent of the slider's span) times the
// pressure. Lifting the pen puts them back. Pressure acts only while the brush draws, so a slider edit
// between strokes stays as the user left it. Painter thread only, except IsPressureUsed and
// GetLoadCount, which any thread may read.
class WacomController {
public:
    // Queues the first LoadSettings before the painter's next main-loop step.
    explicit WacomController(PainterQtInterface* painter);

    // Reads only the event's type and pressure.
    void ProcessTabletEvent(const QTabletEvent* event);
    // The same for an event's type and pressure taken apart (the copy the canvas widget hands over).
    void ProcessTabletEvent(QEvent::Type type, float pressure);
    // A pressure of 0..1 to the current brush; outside that range the nearest end, not a number 0.
    void ApplyPressure(float pressure);
    void ResetPressure() { ApplyPressure(0.0f); }

    // Reads "use_pressure" and every option of the settings table.
    void LoadSettings();

    bool IsPressureUsed() const { return mUsePressure.load(); }
    int GetLoadCount() const { return mLoads.load(); }
    // Strength per parameter name; 0 for an option that is off. Painter thread.
    const std::unordered_map<std::string, float>& GetPressureInfluences() const
    {
        return mPressureInfluences;
    }

    // Sets target to the snapshot value base shifted by strength x pressure (see the class).
    void ApplyPressureToParameter(float pressure, const Parameter* base, Parameter* target) const;

private:
    template <class B, class Ids>
    void ApplyPressureToBrush(float pressure, B* brush, const std::vector<Ids>& ids);
    void ApplyPressureToVorle(float pressure);

    PainterQtInterface* mpPainter;
    std::unordered_map<std::string, float> mPressureInfluences;
    std::atomic<bool> mUsePressure{true};
    std::atomic<int> mLoads{0};
    // The brush whose parameters pressure has moved since they were last put back; null: none.
    const void* mDrivenBrush = nullptr;
};
