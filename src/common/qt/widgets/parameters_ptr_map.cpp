/*
 * Owns the links between widgets and parameters: one record per widget, and a reverse index from a
 * parameter to its widgets. Replace and Remove change both tables together, so the index lists
 * just the recorded widgets. A record holds the Qt connections and the parameter's callback
 * handle, which Disconnect cuts before the record is erased. The updating and blocked states
 * reached through this map let the binding code stop a change from returning to its source.
 */
#include "qt/widgets/parameters_ptr_map.h"

#include "core/parameter_types.h"

#include <algorithm>

ParametersPtrMap::ParametersPtrMap() = default;

// A parameter callback left registered would outlive the widgets and the map it writes into.
ParametersPtrMap::~ParametersPtrMap()
{
    Clear();
    // A WidgetWriter holds this token weakly and, once it is reset, no longer uses its raw map
    // pointer.
    mAlive.reset();
}

void ParametersPtrMap::Disconnect(Binding& binding)
{
    QObject::disconnect(binding.connection);
    // The destroyed lambda captures this without a context object, so left connected it could call
    // Remove on a map that is gone.
    QObject::disconnect(binding.destroyed);
    if (binding.callback)
        binding.callback->Disconnect();
}

void ParametersPtrMap::Unindex(Parameter* parameter, QObject* widget)
{
    const auto found = mIndex.find(parameter);
    if (found == mIndex.end())
        return;
    auto& widgets = found->second;
    const auto it = std::find(widgets.begin(), widgets.end(), widget);
    if (it != widgets.end())
        widgets.erase(it);
    // An emptied list goes too, so a parameter without widgets leaves no key behind.
    if (widgets.empty())
        mIndex.erase(found);
}

void ParametersPtrMap::Add(QObject* widget, Parameter* parameter, const QMetaObject::Connection& connection,
                           std::unique_ptr<CallbackConnectionInterface>&& callback)
{
    Replace(widget, parameter, connection, std::move(callback));
}

void ParametersPtrMap::Replace(QObject* widget, Parameter* parameter,
                               const QMetaObject::Connection& connection,
                               std::unique_ptr<CallbackConnectionInterface>&& callback)
{
    if (!widget)
        return;
    const auto found = mBindings.find(widget);
    if (found != mBindings.end()) {
        // A widget has one record at most. The old one is taken apart before the erase because
        // Unindex needs its parameter to find the right list.
        Disconnect(found->second);
        Unindex(found->second.parameter, widget);
        mBindings.erase(found);
    }
    Binding& binding = mBindings[widget];
    binding.parameter = parameter;
    binding.connection = connection;
    binding.callback = std::move(callback);
    binding.mark = false;
    binding.updating = false;
    // A widget destroyed before it is unbound takes its record, and with it the parameter's callback, along.
    binding.destroyed = QObject::connect(widget, &QObject::destroyed, [this, widget] { Remove(widget); });
    auto& widgets = mIndex[parameter];
    // Newest first: a slider recorded before its spin box comes after it in GetWidgets.
    widgets.insert(widgets.begin(), widget);
}

void ParametersPtrMap::Remove(QObject* widget)
{
    const auto found = mBindings.find(widget);
    if (found == mBindings.end())
        return;
    Disconnect(found->second);
    Unindex(found->second.parameter, widget);
    mBindings.erase(found);
}

void ParametersPtrMap::Clear()
{
    for (auto& entry : mBindings)
        Disconnect(entry.second);
    mBindings.clear();
    mIndex.clear();
}

bool ParametersPtrMap::Contains(QObject* widget) const
{
    return mBindings.count(widget) > 0;
}

Parameter* ParametersPtrMap::GetParameter(QObject* widget) const
{
    const auto found = mBindings.find(widget);
    return found == mBindings.end() ? nullptr : found->second.parameter;
}

std::vector<QObject*> ParametersPtrMap::GetWidgets(Parameter* parameter) const
{
    const auto found = mIndex.find(parameter);
    return found == mIndex.end() ? std::vector<QObject*>() : found->second;
}

void ParametersPtrMap::BlockCallback(QObject* widget)
{
    // Widgets recorded without a callback, such as sliders, are passed over, as are unknown ones.
    const auto found = mBindings.find(widget);
    if (found != mBindings.end() && found->second.callback)
        found->second.callback->Block();
}

void ParametersPtrMap::UnblockCallback(QObject* widget)
{
    const auto found = mBindings.find(widget);
    if (found != mBindings.end() && found->second.callback)
        found->second.callback->Unblock();
}

bool ParametersPtrMap::IsUpdating(QObject* widget) const
{
    const auto found = mBindings.find(widget);
    return found != mBindings.end() && found->second.updating;
}

void ParametersPtrMap::SetUpdating(QObject* widget, bool value)
{
    const auto found = mBindings.find(widget);
    if (found != mBindings.end())
        found->second.updating = value;
}

bool ParametersPtrMap::IsMarked(QObject* widget) const
{
    const auto found = mBindings.find(widget);
    return found != mBindings.end() && found->second.mark;
}

void ParametersPtrMap::SetMarked(QObject* widget, bool value)
{
    const auto found = mBindings.find(widget);
    if (found != mBindings.end())
        found->second.mark = value;
}

void ParametersPtrMap::SetValue(QObject* widget, float value)
{
    // GetParameter gives null for an unknown widget, and the cast yields null for that and for a
    // parameter of another type, so a float sent to an Int parameter's widget is dropped, not
    // converted.
    if (auto* p = dynamic_cast<ParameterFloat*>(GetParameter(widget)))
        p->SetValueOut(value);
}

void ParametersPtrMap::SetValue(QObject* widget, int value)
{
    if (auto* p = dynamic_cast<ParameterInt*>(GetParameter(widget)))
        p->SetValueOut(value);
}

void ParametersPtrMap::SetValue(QObject* widget, bool value)
{
    if (auto* p = dynamic_cast<ParameterBool*>(GetParameter(widget)))
        p->SetValue(value);
}
