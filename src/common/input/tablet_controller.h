#pragma once

#include "input/tablet_finger_translator.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTouchDevice;

// Finger input from a pen tablet's touch surface, handed to the receiving widget as ordinary touch
// events. On Linux such a surface reaches Qt through XInput as a touch device of its own, so no
// vendor runtime is bound here: the controller starts with no device, and a source that knows of
// one announces it with AddDevice and feeds its packets through PostPacket. GUI thread, except
// PostPacket, which any thread may call.
class TabletController : public QObject {
    Q_OBJECT
public:
    using FingerCallback = std::function<void(int deviceId, const TabletFingerPacket& packet)>;

    explicit TabletController(std::unique_ptr<TabletFingerEnvironment> environment,
                              QObject* parent = nullptr);
    ~TabletController() override;

    // A sequence has begun and has no receiving widget yet.
    bool IsAvailable() const { return mTranslator.IsTouchPending(); }
    std::vector<int> GetDeviceIDs() const { return mDeviceIds; }
    // Offered every packet; a widget already registered is not added again.
    void RegisterWidget(QObject* widget);
    // Called on the GUI thread with each packet after the widgets were offered it.
    void AddFingerCallback(FingerCallback callback);
    // Restricts a display device's fingers to a screen rectangle; nothing here restricts them.
    void SetHitRect(const QRect& rect, int deviceId);

    // A device appeared; a known id changes nothing. Named "Wacom MultiTouch <id>", which the
    // two-finger gesture knows as a tablet's touch surface.
    void AddDevice(const TabletDeviceInfo& info);
    void RemoveDevice(int deviceId);
    const QTouchDevice* GetTouchDevice(int deviceId) const;

    // From any thread: the packet is copied to the GUI thread and translated there.
    void PostPacket(int deviceId, const TabletFingerPacket& packet);
    // GUI thread: translates and posts the touch event. A packet of an unknown device is dropped.
    void DeliverPacket(int deviceId, const TabletFingerPacket& packet);

private:
    std::unique_ptr<TabletFingerEnvironment> mpEnvironment;
    TabletFingerTranslator mTranslator;
    std::vector<int> mDeviceIds;
    std::map<int, TabletDeviceInfo> mInfo;
    // Posted events point at these: never removed while the controller lives.
    std::map<int, std::unique_ptr<QTouchDevice>> mTouchDevices;
    std::vector<QObject*> mWidgets;
    std::vector<FingerCallback> mCallbacks;
};
