#pragma once

// Parameter registries: Parameters<Ids> keeps one owner's
// parameters by id, owns them, hands out placeholders for missing ids, copies whole sets and subscribes
// one function to all its parameters.
//
// Safety rules:
// - The typed getters check the stored kind. A stored parameter of another kind gives the placeholder and
//   one "WARNING: " line.
// - The registry owns its placeholders (and their target variables): each miss still returns a new one,
//   and all of them are destroyed with the registry. Changes to a placeholder reach nothing else.
// - Insert over an id destroys the replaced parameter (unless it is the same pointer); Clear destroys the
//   parameters it removes (the registry owns them). TakeAll removes them without destroying them.

#include "core/enum_strings.h"
#include "core/named_mutex.h"
#include "core/parameter_enum_target.h"
#include "core/parameter_types.h"

#include <QMutexLocker>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <class Ids> class Parameters {
public:
    using Map = std::unordered_map<int, Parameter*>;

    Parameters() : mutex(QStringLiteral("Parameters_mutex"), QMutex::Recursive) {}
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;

    // Destroys every stored parameter (no callback runs), then the placeholders.
    ~Parameters()
    {
        QMutexLocker lock(&mutex.mutex);
        for (auto& entry : parameters)
            delete entry.second;
        parameters.clear();
        placeholders.clear();
    }

    // Stores the parameter under the id and takes ownership; a different parameter already stored there is
    // destroyed.
    void Insert(Ids id, Parameter* parameter)
    {
        Parameter* replaced = nullptr;
        {
            QMutexLocker lock(&mutex.mutex);
            Parameter*& slot = parameters[int(id)];
            if (slot != parameter)
                replaced = slot;
            slot = parameter;
        }
        delete replaced;
    }

    // The stored parameter, or null.
    Parameter* Get(Ids id) const
    {
        QMutexLocker lock(&mutex.mutex);
        auto it = parameters.find(int(id));
        return it == parameters.end() ? nullptr : it->second;
    }
    bool Contains(Ids id) const { return Get(id) != nullptr; }
    std::size_t Size() const
    {
        QMutexLocker lock(&mutex.mutex);
        return parameters.size();
    }
    // Placeholders handed out so far (kept until the registry dies).
    std::size_t PlaceholderCount() const
    {
        QMutexLocker lock(&mutex.mutex);
        return placeholders.size();
    }

    ParameterInt* GetInt(Ids id) const
    {
        return GetTyped<ParameterInt>(id, "GetInt", [&] {
            return MakePlaceholder<ParameterInt, int>(
                "UNKNOWN_SAFETY_INT::", id, 0,
                [&](int* t, const std::string& n) { return new ParameterInt(t, int(id), n, 0, 1, 0); });
        });
    }

    ParameterFloat* GetFloat(Ids id) const
    {
        return GetTyped<ParameterFloat>(id, "GetFloat", [&] {
            return MakePlaceholder<ParameterFloat, float>(
                "UNKNOWN_SAFETY_FLOAT::", id, 0.0f, [&](float* t, const std::string& n) {
                    return new ParameterFloat(t, int(id), n, 0.0f, 1.0f, 0.0f);
                });
        });
    }

    ParameterBool* GetBool(Ids id) const
    {
        return GetTyped<ParameterBool>(id, "GetBool", [&] {
            return MakePlaceholder<ParameterBool, bool>(
                "UNKNOWN_SAFETY_BOOL::", id, false,
                [&](bool* t, const std::string& n) { return new ParameterBool(t, int(id), n, false); });
        });
    }

    ParameterEnum* GetEnum(Ids id) const
    {
        // The placeholder's enumeration is local to this getter.
        enum E { E_ZERO = 0 };
        return GetTyped<ParameterEnum>(id, "GetEnum", [&] {
            return MakePlaceholder<ParameterEnumTarget<E>, E>(
                "UNKNOWN_SAFETY_ENUM::", id, E_ZERO, [&](E* t, const std::string& n) {
                    return new ParameterEnumTarget<E>(t, int(id), n, E_ZERO);
                });
        });
    }

    ParameterString* GetString(Ids id) const
    {
        return GetTyped<ParameterString>(id, "GetString", [&] {
            return MakePlaceholder<ParameterString, std::string>(
                "UNKNOWN_SAFETY_STRING::", id, std::string(), [&](std::string* t, const std::string& n) {
                    return new ParameterString(t, int(id), n, std::string());
                });
        });
    }

    // The colour and point getters use the string prefix.
    ParameterColor* GetColor(Ids id) const
    {
        return GetTyped<ParameterColor>(id, "GetColor", [&] {
            return MakePlaceholder<ParameterColor, ColorA<unsigned char>>(
                "UNKNOWN_SAFETY_STRING::", id, ColorA<unsigned char>(),
                [&](ColorA<unsigned char>* t, const std::string& n) {
                    return new ParameterColor(t, int(id), n, ColorA<unsigned char>());
                });
        });
    }

    ParameterCoord2f* GetCoord2f(Ids id) const
    {
        return GetTyped<ParameterCoord2f>(id, "GetCoord2f", [&] {
            return MakePlaceholder<ParameterCoord2f, Coord2d<float>>(
                "UNKNOWN_SAFETY_STRING::", id, Coord2d<float>(),
                [&](Coord2d<float>* t, const std::string& n) {
                    return new ParameterCoord2f(t, int(id), n, Coord2d<float>());
                });
        });
    }

    ParameterCoord2i* GetCoord2i(Ids id) const
    {
        return GetTyped<ParameterCoord2i>(id, "GetCoord2i", [&] {
            return MakePlaceholder<ParameterCoord2i, Coord2d<int>>(
                "UNKNOWN_SAFETY_STRING::", id, Coord2d<int>(), [&](Coord2d<int>* t, const std::string& n) {
                    return new ParameterCoord2i(t, int(id), n, Coord2d<int>());
                });
        });
    }

    // Removes and destroys every stored parameter.
    void Clear()
    {
        Map old;
        {
            QMutexLocker lock(&mutex.mutex);
            old.swap(parameters);
        }
        for (auto& entry : old)
            delete entry.second;
    }

    // Removes every stored parameter without destroying it; the caller owns them afterwards.
    Map TakeAll()
    {
        Map old;
        QMutexLocker lock(&mutex.mutex);
        old.swap(parameters);
        return old;
    }

    // UpdateTargetVar of every parameter under the lock; true when any target was written. A registry
    // marked as a snapshot writes nothing (one "WARNING: " line): its clones may be bound to target
    // variables of an owner that no longer exists.
    bool UpdateTargetVars()
    {
        QMutexLocker lock(&mutex.mutex);
        if (mSnapshot) {
            parameter_warning("Parameters::UpdateTargetVars on a snapshot copy ignored");
            return false;
        }
        bool any = false;
        for (auto& entry : parameters)
            if (entry.second && entry.second->UpdateTargetVar())
                any = true;
        return any;
    }

    // Makes this registry hold other's parameters and values: a parameter under an id of both takes
    // other's value (SetValueFrom: numbers also their ranges); a missing one is inserted as a clone of
    // other's without observers (bound to the same target variable as other's).
    void CopyFrom(const Parameters& other)
    {
        if (&other == this)
            return;
        TwoLocksGuard locks(mutex, other.mutex);
        for (const auto& entry : other.parameters) {
            Parameter* source = entry.second;
            if (!source)
                continue;
            auto it = parameters.find(entry.first);
            if (it != parameters.end() && it->second) {
                if (it->second->GetType() != source->GetType()) {
                    parameter_warning("Parameters::CopyFrom: id " + std::to_string(entry.first) + " holds " +
                                      it->second->GetName() + " of another kind than " + source->GetName());
                    continue;
                }
                it->second->SetValueFrom(source);
            } else {
                Parameter* clone = source->Clone();
                clone->RemoveAllCallbacks();
                parameters[entry.first] = clone;
            }
        }
    }

    // Copies the values of the parameters that both hold (CopyValueFrom: numbers clamped into this one's
    // value range).
    void CopyValuesFrom(const Parameters& other)
    {
        if (&other == this)
            return;
        TwoLocksGuard locks(mutex, other.mutex);
        for (auto& entry : parameters) {
            auto it = other.parameters.find(entry.first);
            if (it == other.parameters.end() || !it->second || !entry.second)
                continue;
            if (it->second->GetType() != entry.second->GetType()) {
                parameter_warning("Parameters::CopyValuesFrom: id " + std::to_string(entry.first) +
                                  " holds " + entry.second->GetName() + " of another kind than " +
                                  it->second->GetName());
                continue;
            }
            entry.second->CopyValueFrom(it->second);
        }
    }

    // True when every parameter of this set has a same-id parameter in other with an equal value;
    // parameters only other holds are not looked at. Both locks are taken together.
    bool operator==(const Parameters& other) const
    {
        if (&other == this)
            return true;
        TwoLocksGuard locks(mutex, other.mutex);
        for (const auto& entry : parameters) {
            auto it = other.parameters.find(entry.first);
            if (it == other.parameters.end() || !entry.second || !it->second ||
                !entry.second->HasSameValueAs(it->second))
                return false;
        }
        return true;
    }
    bool operator!=(const Parameters& other) const { return !(*this == other); }

    // Registers the function on the untyped list of every parameter; with call_now it also runs once
    // for every parameter whose list is not blocked (posted when thread is another thread).
    void AddCallback(QThread* thread, const std::function<void(Parameter*)>& function, bool call_now)
    {
        QMutexLocker lock(&mutex.mutex);
        for (auto& entry : parameters)
            if (entry.second)
                entry.second->AddCallback(thread, function, call_now);
    }

    // Visits every (id, parameter) entry under the lock.
    void ForEach(const std::function<void(Ids, Parameter*)>& visit) const
    {
        QMutexLocker lock(&mutex.mutex);
        for (const auto& entry : parameters)
            visit(static_cast<Ids>(entry.first), entry.second);
    }

    // Marks a copy kept only for its values (undo records): UpdateTargetVars then writes nothing.
    void SetSnapshot(bool snapshot) { mSnapshot = snapshot; }
    bool IsSnapshot() const { return mSnapshot; }

    // For the holder's own multi-step work: lock GetMutex() while using GetParameters().
    NamedMutex& GetMutex() const { return mutex; }
    const Map& GetParameters() const { return parameters; }

private:
    struct PlaceholderBase {
        virtual ~PlaceholderBase() = default;
    };
    template <class P, class V> struct Placeholder : PlaceholderBase {
        std::unique_ptr<V> target;
        std::unique_ptr<P> parameter; // destroyed before its target
    };

    template <class P, class Make> P* GetTyped(Ids id, const char* getter, Make make) const
    {
        Parameter* stored = Get(id);
        if (!stored)
            return make();
        if (auto* typed = dynamic_cast<P*>(stored))
            return typed;
        parameter_warning(std::string("Parameters::") + getter + ": id " + to_string(int(id)) + " holds " +
                          stored->GetName() + " of kind " + ParameterType::PrintName(stored->GetType()) +
                          "; returning a placeholder");
        return make();
    }

    template <class P, class V, class Make>
    P* MakePlaceholder(const char* prefix, Ids id, const V& value, Make make) const
    {
        auto holder = std::make_unique<Placeholder<P, V>>();
        holder->target = std::make_unique<V>(value);
        holder->parameter.reset(make(holder->target.get(), std::string(prefix) + to_string(id)));
        P* result = holder->parameter.get();
        QMutexLocker lock(&mutex.mutex);
        placeholders.push_back(std::move(holder));
        return result;
    }

    Map parameters;
    mutable NamedMutex mutex;
    mutable std::vector<std::unique_ptr<PlaceholderBase>> placeholders;
    bool mSnapshot = false;
};
