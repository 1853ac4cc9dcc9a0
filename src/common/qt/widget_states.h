#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>

// Remembers the states of one widget's registered children in the settings file, in the group
// "app_settings/widgets/<objectName>" (a child's group appends "/widgets/<its objectName>").
class WidgetSettings : public QObject {
    Q_OBJECT
public:
    WidgetSettings(QWidget* widget, bool reset, WidgetSettings* parent_settings);
    ~WidgetSettings() override;

    const QString& GetGroup() const { return mGroup; }
    QWidget* GetWidget() const { return mWidget; }

    // Each registration remembers the object's current state as its default for ResetToDefaults.
    void AddButton(QAbstractButton* button);
    void AddCheckBox(QCheckBox* checkbox);
    // Any spin box: its "value" property is stored.
    void AddSpinBox(QWidget* spinbox);
    void AddListWidget(QListWidget* list);
    void AddAction(QAction* action);
    // A nested record for a child widget, loaded and saved with this one.
    std::shared_ptr<WidgetSettings> AddChild(QWidget* child, bool reset);

    void SetSaving(bool on) { mSaving = on; }
    bool IsSaving() const { return mSaving; }
    void SetSaveGeometry(bool on) { mGeometry = on; }

    void Load();
    void Save();
    // Only when made with the reset flag.
    void ResetToDefaults();

private:
    template <class T> struct Entry {
        QPointer<T> object;
        QVariant defaultState;
    };
    template <class T> using Registry = std::unordered_map<std::string, Entry<T>>;

    static std::string KeyOf(const QObject* o) { return o->objectName().toUtf8().toStdString(); }

    QPointer<QWidget> mWidget;
    bool mReset;
    bool mSaving = true;
    bool mGeometry = false;
    QString mGroup;
    Registry<QAbstractButton> mButtons;
    Registry<QCheckBox> mCheckBoxes;
    Registry<QWidget> mSpinBoxes;
    Registry<QListWidget> mListWidgets;
    Registry<QAction> mActions;
    std::unordered_map<std::string, std::shared_ptr<WidgetSettings>> mChildren;
};

// The registry of remembered widgets, keyed by objectName. Used in the GUI thread only.
class ApplicationSettings : public QObject {
    Q_OBJECT
public:
    static ApplicationSettings& Instance();

    // An empty pointer when a widget of that name is registered already.
    std::shared_ptr<WidgetSettings> AddWidget(QWidget* widget, bool reset);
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
