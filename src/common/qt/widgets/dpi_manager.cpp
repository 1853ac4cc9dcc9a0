#include "qt/widgets/dpi_manager.h"

#include "core/settings.h"
#include "view/view_dpi.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <cmath>

namespace {

int truncated(float dpi, float multiplier)
{
    return static_cast<int>(dpi * multiplier);
}

int scale_value(double scaled, int value)
{
    if (value == 0 || !std::isfinite(scaled))
        return 0;
    const double rounded = std::round(scaled);
    if (value > 0)
        return rounded < 1.0 ? 1 : (rounded > 2147483647.0 ? 2147483647 : int(rounded));
    return rounded > -1.0 ? -1 : (rounded < -2147483647.0 ? -2147483647 : int(rounded));
}

} // namespace

// A hand-edited multiplier that is no number or lies far outside the offered range would make every
// size collapse or explode.
float DpiManager::CheckedMultiplier(const QString& stored)
{
    bool ok = false;
    const float m = stored.toFloat(&ok);
    if (!ok || !std::isfinite(m) || m <= 0.0f) {
        qWarning().noquote() << "The DPI multiplier" << stored << "is not a positive number; using 1.";
        return 1.0f;
    }
    if (m < kMinMultiplier || m > kMaxMultiplier) {
        const float clamped = m < kMinMultiplier ? kMinMultiplier : kMaxMultiplier;
        qWarning().noquote() << "The DPI multiplier" << stored << "is outside the offered range; using"
                             << clamped;
        return clamped;
    }
    return m;
}

DpiManager& DpiManager::Instance()
{
    static DpiManager manager;
    return manager;
}

DpiManager::DpiManager()
{
    Settings settings;
    settings.beginGroup(QStringLiteral("general"));
    mMultiplier = CheckedMultiplier(settings.value(QStringLiteral("dpi_multiplier")).toString());
    settings.endGroup();
    // The engine side (the guidelines grid) scales with the same DPI.
    ViewDpi::SetEffectiveDpi(GetDpi());
}

DpiManager::~DpiManager() = default;

int DpiManager::GetDpi() const
{
    return truncated(mDpi, mMultiplier);
}

int DpiManager::Scale(int value)
{
    return scale_value(double(value) * Instance().GetDpi() / 96.0, value);
}

int DpiManager::ScaleFrom(int value, int baseDpi)
{
    if (baseDpi <= 0)
        return value;
    return scale_value(double(value) * Instance().GetDpi() / double(baseDpi), value);
}

void DpiManager::AddCallback(QThread* thread, const Callback& callback, bool callNow)
{
    mCallbacks.AddAndExecute("", thread, callback, callNow, 96, GetDpi());
}

void DpiManager::AddCallback(QObject* context, const Callback& callback, bool callNow)
{
    if (!context)
        return;
    // Delivered through the object itself rather than a thread remembered at registration: the object
    // may move, and its thread may end before the program does.
    QPointer<QObject> guard(context);
    const auto registration = mCallbacks.AddAndExecute(
        "", kAnyThread,
        [guard, callback](int oldDpi, int newDpi) {
            QObject* target = guard.data();
            if (!target)
                return;
            if (target->thread() == QThread::currentThread()) {
                callback(oldDpi, newDpi);
                return;
            }
            // Qt drops the call when the object is destroyed before it runs.
            QMetaObject::invokeMethod(
                target,
                [guard, callback, oldDpi, newDpi] {
                    if (guard)
                        callback(oldDpi, newDpi);
                },
                Qt::QueuedConnection);
        },
        callNow, 96, GetDpi());
    // Objects made and deleted over and over (each transform's overlay) would otherwise leave one
    // registration each for the rest of the run. A pass already under way still skips it by the guard.
    connect(
        context, &QObject::destroyed, this,
        [this, registration]() { mCallbacks.Remove(registration.lock()); }, Qt::DirectConnection);
}

void DpiManager::SetMultiplier(float multiplier)
{
    if (!std::isfinite(multiplier) || multiplier <= 0.0f) {
        qWarning() << "DPI multiplier refused:" << multiplier;
        return;
    }
    if (multiplier < kMinMultiplier)
        multiplier = kMinMultiplier;
    if (multiplier > kMaxMultiplier)
        multiplier = kMaxMultiplier;
    if (multiplier == mMultiplier)
        return;
    const int oldDpi = GetDpi();
    mMultiplier = multiplier;
    const int newDpi = GetDpi();
    {
        Settings settings;
        settings.beginGroup(QStringLiteral("general"));
        settings.setValue(QStringLiteral("dpi_multiplier"), QString::number(double(multiplier), 'f', 6));
        settings.endGroup();
    }
    Notify(oldDpi, newDpi);
}

void DpiManager::SetDpi(float dpi)
{
    if (!(dpi != mDpi) || !std::isfinite(dpi) || dpi <= 0.0f)
        return;
    const int oldDpi = GetDpi();
    mDpi = dpi;
    Notify(oldDpi, GetDpi());
}

void DpiManager::UpdateFromScreen(const QPoint& globalPosition)
{
    QScreen* screen = QGuiApplication::screenAt(globalPosition);
    if (!screen)
        return;
    const int x = int(screen->logicalDotsPerInchX());
    const int y = int(screen->logicalDotsPerInchY());
    SetDpi(float(x + y) * 0.5f);
}

void DpiManager::Notify(int oldDpi, int newDpi)
{
    ViewDpi::SetEffectiveDpi(newDpi);
    mCallbacks.Process("", oldDpi, newDpi);
}
