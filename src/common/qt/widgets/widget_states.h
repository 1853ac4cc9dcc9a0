#pragma once

// Remembered widget states. A WidgetSettings entry belongs to one widget and records which of its controls
// keep their state from one run to the next, each with the default given at registration; Load and Save
// move the states between the controls and the settings file under the entry's group:
//   app_settings/widgets/<name>            "geometry"
//       /buttons /checkboxes /spinboxes /list_widgets /actions /color_buttons   <control name> = state
//       /tilt_view                         "tilt_old", "tilt_current", "is_active"
//       /properties                        the owner's own keys
//       /widgets/<child name>/...          child entries, the same layout again

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "qt/widgets/tilt_view.h"

#include <memory>
#include <string>
#include <unordered_map>

class ColorButton;
class Spinbox;
class TiltView;

class WidgetSettings : public QObject {
    Q_OBJECT
public:
    // The group is computed once from the widget's current object name.
    WidgetSettings(QWidget* widget, bool resettable, WidgetSettings* parent);
    ~WidgetSettings() override;

    // Each registration returns false, and changes nothing, when the name is already in that table: the
    // first registration of a name wins. A registered control leaves its table when it is destroyed.
    bool AddButton(QAbstractButton* button, bool defaultChecked);
    bool AddCheckbox(QAbstractButton* checkbox, bool defaultChecked);
    bool AddSpinbox(Spinbox* spinbox, int defaultValue);
    bool AddListView(QAbstractItemView* view, int defaultRow);
    bool AddAction(QAction* action, bool defaultChecked);
    bool AddColorButton(ColorButton* button, const QColor& defaultColor);
    // A child entry for a widget inside this one; empty when one of that name exists.
    std::shared_ptr<WidgetSettings> AddWidget(QWidget* widget, bool resettable);
    void SetTiltView(TiltView* view);

    std::shared_ptr<WidgetSettings> GetWidgetSettings(QWidget* widget) const;
    std::shared_ptr<WidgetSettings> GetWidgetSettings(const QString& name) const;
    TiltView* GetTiltView() const;
    QWidget* GetWidget() const { return mWidget; }
    const QString& GetGroup() const { return mGroup; }
    QString PropertiesGroup() const { return mGroup + QStringLiteral("/properties"); }

    void Load();
    void Save();
    // Removes the whole group from the settings file; registrations and controls stay.
    void RemoveSaved();
    // Puts every registered control back to its registration default (resettable entries only).
    void ResetToDefaults();

    // Written by the owner: false keeps Save from writing this entry and its children; true saves and
    // restores the widget's geometry.
    bool mSaveEnabled = true;
    bool mGeometryEnabled = false;

public slots:
    void OnWidgetDestroyed(QObject* object);
    void OnButtonDestroyed(QObject* object);
    void OnCheckboxDestroyed(QObject* object);
    void OnSpinboxDestroyed(QObject* object);
    void OnListViewDestroyed(QObject* object);
    void OnActionDestroyed(QObject* object);
    void OnColorButtonDestroyed(QObject* object);

private:
    template <class T, class D> struct Entry {
        QPointer<T> object;
        D defaultValue;
    };
    template <class T, class D> using Table = std::unordered_map<std::string, Entry<T, D>>;

    static std::string KeyOf(const QObject* object) { return object->objectName().toUtf8().toStdString(); }
    template <class T, class D>
    bool Register(Table<T, D>& table, T* object, const D& value, const char* slot);
    // An unnamed widget has no group of its own: its group would be that of every widget.
    bool HasOwnGroup() const { return !mName.isEmpty(); }

    void LoadGeometry();
    void SaveGeometry();

    QPointer<QWidget> mWidget;
    bool mResettable;
    QString mName;
    QString mGroup;
    std::unordered_map<std::string, std::shared_ptr<WidgetSettings>> mChildren;
    Table<QAbstractButton, bool> mButtons;
    Table<QAbstractButton, bool> mCheckboxes;
    Table<Spinbox, int> mSpinboxes;
    Table<QAbstractItemView, int> mListViews;
    Table<QAction, bool> mActions;
    Table<ColorButton, QColor> mColorButtons;
    QPointer<TiltView> mTiltView;
};

// The registry of remembered top-level widgets, keyed by object name. GUI thread only.
class ApplicationSettings : public QObject {
    Q_OBJECT
public:
    static ApplicationSettings& Instance();

    // Files a new top-level entry under the widget's name; empty when the name is already filed.
    std::shared_ptr<WidgetSettings> AddWidget(QWidget* widget, bool resettable);
    // The entry filed under the object's current name, or empty.
    std::shared_ptr<WidgetSettings> GetWidgetSettings(QObject* object) const;
    std::size_t GetCount() const { return mRegistry.size(); }

    void LoadAll();
    void SaveAll();
    void ResetAll();

public slots:
    void OnWidgetDestroyed(QObject* object);

private:
    ApplicationSettings() = default;

    std::unordered_map<std::string, std::shared_ptr<WidgetSettings>> mRegistry;
};
