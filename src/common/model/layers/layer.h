#pragma once

#include "core/bounding_box.h"
#include "core/callbacks.h"
#include "core/parameters.h"
#include "model/image/color_mix_mode.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QDataStream;
class Parameter;
class ParameterBool;
class ParameterFloat;
struct LayerRecord;

struct LayerType {
    enum Enum { BITMAP = 0, EDITABLE = 1, CORONA = 3, FLUID = 4 };
};

struct LayerParameterIds {
    enum Enum { OPACITY = 0, VISIBLE, LOCKED, LOCKED_ALPHA, BLENDING_MODE, NAME, IS_REFERENTIAL };
};

// The base of every document layer: kind, id, the seven user parameters bound to plain members, and the
// two lists through which a layer reports changes. The parameters hold the live values; the members are
// the copies that UpdateTargetVars brings in step once per main-loop pass.
class Layer : public QObject {
    Q_OBJECT

public:
    using ChangedCallbacks = Callbacks_Impl<CALLBACKS_THREADED>;
    using ParameterChangedCallbacks = Callbacks_Impl<CALLBACKS_THREADED, Parameter*>;

    Layer(LayerType::Enum type, int id);
    ~Layer() override;

    virtual void Update();
    virtual void Resize(int width, int height, bool scale_content, int old_margin, int new_margin) = 0;
    virtual void MergeLayer(Layer* other) = 0;
    virtual void NotifyWholeChanged() = 0;
    virtual void NotifyChanged(BoundingBox<int> box) = 0;
    virtual void CopyFrom(const Layer* other);
    virtual LayerType::Enum GetType() const { return mType; }
    virtual void SetDoRender(bool render) { mDoRender = render; }
    virtual bool UpdateTargetVars();

    // The layer record (entries "layer_type" ... "layer_end"; derived kinds append their blocks).
    virtual void Save(QDataStream& stream) const;
    // All or nothing: a record that is malformed in any way changes nothing and gives false.
    bool Load(QDataStream& stream) { return Load(stream, nullptr); }
    // As Load; on failure the reason is written to *error when it is not null.
    bool Load(QDataStream& stream, QString* error);

    int GetId() const { return mId; }

    float GetOpacity() const;
    bool IsVisible() const;
    bool IsLocked() const;
    bool IsLockedAlpha() const;
    bool IsReferential() const;
    ColorMixMode::Enum GetBlendingMode() const;
    std::string GetName() const;

    void SetOpacity(float opacity);
    void SetVisible(bool visible);
    void SetLocked(bool locked);
    void SetLockedAlpha(bool locked);
    void SetName(const std::string& name);

    void AddParametersCallback(QThread* thread, const std::function<void(Parameter*)>& function,
                               bool call_now);
    void AddChangedCallback(QThread* thread, const std::function<void()>& function, bool call_now);

    // Every parameter of the set, in the set's order, visited under the set's lock.
    void ForEachParameter(const std::function<void(Parameter*)>& visit) const;
    // The parameters of the set in its order (pointers stay valid for the layer's life).
    std::vector<Parameter*> GetParameterList() const;
    // Whether the layer composes otherwise (shown or hidden, its opacity, its blend mode) than when this
    // was last asked, or than when it was made: a parameter set to the value it had is no change. Any thread.
    bool TakeComposedLookChange();

protected:
    // Record reading and applying, chained through the kinds: Read* parses and checks without touching
    // the layer, Apply* commits a record that was read completely.
    virtual bool ReadRecord(QDataStream& stream, LayerRecord& record, QString* error) const;
    virtual void ApplyRecord(LayerRecord& record);

public:
    LayerType::Enum mType;
    const int mId;
    float mOpacity = 1.0f;
    bool mVisible = true;
    bool mLocked = false;
    bool mLockedAlpha = false;
    ColorMixMode::Enum mBlendingMode = ColorMixMode::NORMAL;
    std::string mName;
    bool mIsReferential = false;
    bool mDoRender = true;
    ChangedCallbacks mChangedCallbacks;
    ParameterChangedCallbacks mParameterChangedCallbacks;
    mutable Parameters<LayerParameterIds::Enum> mParameters;
    bool mShowWater = false;

private:
    struct ComposedLook {
        bool visible = true;
        float opacity = 1.0f;
        int blend = 0;
        bool operator==(const ComposedLook& o) const
        {
            return visible == o.visible && opacity == o.opacity && blend == o.blend;
        }
    };
    ComposedLook CurrentComposedLook() const;
    std::mutex mComposedLookMutex;
    ComposedLook mComposedLook;
};
