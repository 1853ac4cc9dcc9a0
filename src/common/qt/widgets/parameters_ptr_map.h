#pragma once

#include "core/callbacks.h"

#include <QMetaObject>
#include <QObject>

#include <memory>
#include <unordered_map>
#include <vector>

class Parameter;

// A panel's registry of its widget-to-parameter bindings: per widget the parameter, the connection from
// the widget to the parameter, the handle of the parameter's callback into the widget, and the updating
// flag that keeps a binding from echoing a value back. A record is dropped when its widget is destroyed,
// so no callback reaches a dead widget. GUI thread only.
class ParametersPtrMap {
public:
    struct Binding {
        Parameter* parameter = nullptr;
        QMetaObject::Connection connection;
        std::unique_ptr<CallbackConnectionInterface> callback;
        bool mark = false;
        bool updating = false;
        QMetaObject::Connection destroyed;
    };

    ParametersPtrMap();
    ~ParametersPtrMap();
    ParametersPtrMap(const ParametersPtrMap&) = delete;
    ParametersPtrMap& operator=(const ParametersPtrMap&) = delete;

    // Records the widget; a record it already has is released first, as Replace does.
    void Add(QObject* widget, Parameter* parameter, const QMetaObject::Connection& connection,
             std::unique_ptr<CallbackConnectionInterface>&& callback);
    void Replace(QObject* widget, Parameter* parameter, const QMetaObject::Connection& connection,
                 std::unique_ptr<CallbackConnectionInterface>&& callback);
    // Disconnects and drops the widget's record; nothing without one.
    void Remove(QObject* widget);
    void Clear();

    bool Contains(QObject* widget) const;
    // Null without a record.
    Parameter* GetParameter(QObject* widget) const;
    // Most recently recorded first.
    std::vector<QObject*> GetWidgets(Parameter* parameter) const;

    void BlockCallback(QObject* widget);
    void UnblockCallback(QObject* widget);
    bool IsUpdating(QObject* widget) const;
    void SetUpdating(QObject* widget, bool value);
    bool IsMarked(QObject* widget) const;
    void SetMarked(QObject* widget, bool value);

    // Sets the recorded parameter (in the widgets' units); nothing without a record or of another kind.
    void SetValue(QObject* widget, float value);
    void SetValue(QObject* widget, int value);
    void SetValue(QObject* widget, bool value);

    // Expires with the map: posted callbacks test it before they touch the map.
    std::weak_ptr<void> GetAliveToken() const { return mAlive; }

private:
    static void Disconnect(Binding& binding);
    void Unindex(Parameter* parameter, QObject* widget);

    std::unordered_map<QObject*, Binding> mBindings;
    // Per parameter its widgets, most recent first.
    std::unordered_map<Parameter*, std::vector<QObject*>> mIndex;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
