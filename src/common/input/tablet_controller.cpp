#include "input/tablet_controller.h"

#include "input/finger_runtime.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTouchDevice>
#include <QTouchEvent>

#include <algorithm>

TabletController::TabletController(std::unique_ptr<TabletFingerEnvironment> environment, QObject* parent)
    : QObject(parent), mpEnvironment(std::move(environment))
{
    // Started for the controller's lifetime. Whatever the answer, the controller stays without
    // devices until a source announces one: on Linux the runtime is never present.
    finger_runtime::Initialize(finger_runtime::kApiVersion);
}

TabletController::~TabletController()
{
    finger_runtime::Quit();
}

void TabletController::RegisterWidget(QObject* widget)
{
    if (widget && std::find(mWidgets.begin(), mWidgets.end(), widget) == mWidgets.end())
        mWidgets.push_back(widget);
}

void TabletController::AddFingerCallback(FingerCallback callback)
{
    mCallbacks.push_back(std::move(callback));
}

void TabletController::SetHitRect(const QRect&, int) {}

void TabletController::AddDevice(const TabletDeviceInfo& info)
{
    if (mInfo.count(info.id))
        return;
    mInfo[info.id] = info;
    mDeviceIds.push_back(info.id);
    auto& device = mTouchDevices[info.id];
    if (!device) {
        device = std::make_unique<QTouchDevice>();
        device->setName(QStringLiteral("Wacom MultiTouch %1").arg(info.id));
        device->setType(info.type == 1 ? QTouchDevice::TouchScreen : QTouchDevice::TouchPad);
        device->setMaximumTouchPoints(info.maxFingers);
        device->setCapabilities(QTouchDevice::Position | QTouchDevice::Area |
                                QTouchDevice::NormalizedPosition);
    }
}

void TabletController::RemoveDevice(int deviceId)
{
    if (!mInfo.erase(deviceId))
        return;
    // The touch device stays: events already posted point at it, and the device may come back.
    mDeviceIds.erase(std::find(mDeviceIds.begin(), mDeviceIds.end(), deviceId));
}

const QTouchDevice* TabletController::GetTouchDevice(int deviceId) const
{
    auto it = mTouchDevices.find(deviceId);
    return it == mTouchDevices.end() ? nullptr : it->second.get();
}

void TabletController::PostPacket(int deviceId, const TabletFingerPacket& packet)
{
    // Widgets and the sequence state live on the GUI thread; the runtime's thread only hands over a copy.
    QPointer<TabletController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, deviceId, packet] {
            if (self)
                self->DeliverPacket(deviceId, packet);
        },
        Qt::QueuedConnection);
}

void TabletController::DeliverPacket(int deviceId, const TabletFingerPacket& packet)
{
    auto info = mInfo.find(deviceId);
    // A late packet of a device that has left makes no event.
    if (info == mInfo.end() || !mpEnvironment)
        return;
    if (auto event = mTranslator.Translate(info->second, packet, mWidgets, *mpEnvironment)) {
        QTouchDevice* device = mTouchDevices[deviceId].get();
        QCoreApplication::postEvent(event->target, new QTouchEvent(event->type, device, event->modifiers,
                                                                   event->states, event->points));
    }
    for (const FingerCallback& callback : mCallbacks)
        callback(deviceId, packet);
}
