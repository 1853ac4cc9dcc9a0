/*
 * Writes the states of named widgets to the settings, brings them back, or returns them to what
 * they were at registration. ApplicationSettings passes load, save and reset on to its records,
 * and each record handles its children before its own entries. objectName is the key both in the
 * maps and in the settings, so it must be set before registration and stay unchanged. The objects
 * are held through QPointer, so one destroyed in the meantime is skipped.
 */
#include "qt/widget_states.h"

#include "core/settings.h"

WidgetSettings::WidgetSettings(QWidget* widget, bool reset, WidgetSettings* parent_settings)
    : mWidget(widget), mReset(reset)
{
    // The group is fixed here: a child "brush" of a top-level widget "main" gets
    // "app_settings/widgets/main/widgets/brush". The parent is read only for this and not kept.
    const QString base = parent_settings ? parent_settings->mGroup : QString("app_settings");
    mGroup = base + "/widgets" + "/" + (widget ? widget->objectName() : QString());
}

WidgetSettings::~WidgetSettings() = default;

void WidgetSettings::AddButton(QAbstractButton* button)
{
    // A second button of the same name replaces the first one's entry, which is then no longer
    // loaded, saved or reset.
    mButtons[KeyOf(button)] = {button, button->isChecked()};
}

void WidgetSettings::AddCheckBox(QCheckBox* checkbox)
{
    // Kept as the number of the check state, since a bool would lose the partially checked state.
    mCheckBoxes[KeyOf(checkbox)] = {checkbox, int(checkbox->checkState())};
}

void WidgetSettings::AddSpinBox(QWidget* spinbox)
{
    // Going through the property by name serves QSpinBox and QDoubleSpinBox alike, without knowing
    // the value's type.
    mSpinBoxes[KeyOf(spinbox)] = {spinbox, spinbox->property("value")};
}

void WidgetSettings::AddListWidget(QListWidget* list)
{
    mListWidgets[KeyOf(list)] = {list, list->currentRow()};
}

void WidgetSettings::AddAction(QAction* action)
{
    mActions[KeyOf(action)] = {action, action->isChecked()};
}

std::shared_ptr<WidgetSettings> WidgetSettings::AddChild(QWidget* child, bool reset)
{
    auto settings = std::make_shared<WidgetSettings>(child, reset, this);
    mChildren[KeyOf(child)] = settings;
    return settings;
}

// The saving flag is not consulted: a record with saving switched off still loads what was stored
// earlier.
void WidgetSettings::Load()
{
    for (auto& child : mChildren)
        child.second->Load();

    Settings s;
    auto load = [&s, this](const char* subgroup, auto& registry, auto apply) {
        s.beginGroup(mGroup + subgroup);
        for (auto& entry : registry) {
            const QString key = QString::fromStdString(entry.first);
            // A key that was never stored leaves the object as it is, so a first run keeps the
            // states set up by the form.
            if (entry.second.object && s.contains(key))
                apply(entry.second.object.data(), s.value(key));
        }
        s.endGroup();
    };
    load("/buttons", mButtons, [](QAbstractButton* b, const QVariant& v) { b->setChecked(v.toBool()); });
    load("/checkboxes", mCheckBoxes,
         [](QCheckBox* c, const QVariant& v) { c->setCheckState(Qt::CheckState(v.toInt())); });
    load("/spinboxes", mSpinBoxes, [](QWidget* w, const QVariant& v) { w->setProperty("value", v); });
    load("/list_widgets", mListWidgets, [](QListWidget* l, const QVariant& v) {
        bool ok = false;
        const int row = v.toInt(&ok);
        // The list may be shorter now than when the row was stored. With 3 items, rows -1 (no
        // current item) to 2 are applied and 3 is ignored.
        if (ok && row >= -1 && row < l->count())
            l->setCurrentRow(row);
    });
    load("/actions", mActions, [](QAction* a, const QVariant& v) { a->setChecked(v.toBool()); });

    if (mGeometry && mWidget) {
        s.beginGroup(mGroup);
        if (s.contains("geometry"))
            mWidget->restoreGeometry(s.value("geometry").toByteArray());
        s.endGroup();
    }
}

void WidgetSettings::Save()
{
    // Switching saving off here silences the whole subtree, including children whose own flag is
    // on.
    if (!mSaving)
        return;
    for (auto& child : mChildren) {
        if (child.second->mSaving)
            child.second->Save();
    }

    Settings s;
    auto save = [&s, this](const char* subgroup, auto& registry, auto state) {
        s.beginGroup(mGroup + subgroup);
        for (auto& entry : registry) {
            if (entry.second.object)
                s.setValue(QString::fromStdString(entry.first), state(entry.second.object.data()));
        }
        s.endGroup();
    };
    save("/buttons", mButtons, [](QAbstractButton* b) { return QVariant(b->isChecked()); });
    save("/checkboxes", mCheckBoxes, [](QCheckBox* c) { return QVariant(int(c->checkState())); });
    save("/spinboxes", mSpinBoxes, [](QWidget* w) { return w->property("value"); });
    save("/list_widgets", mListWidgets, [](QListWidget* l) { return QVariant(l->currentRow()); });
    save("/actions", mActions, [](QAction* a) { return QVariant(a->isChecked()); });

    if (mGeometry && mWidget) {
        s.beginGroup(mGroup);
        s.setValue("geometry", mWidget->saveGeometry());
        s.endGroup();
    }
}

void WidgetSettings::ResetToDefaults()
{
    // Returns before the children are reached, so a child is reset only if its own flag and those
    // of the records above it are set.
    if (!mReset)
        return;
    for (auto& child : mChildren)
        child.second->ResetToDefaults();
    for (auto& e : mButtons)
        if (e.second.object)
            e.second.object->setChecked(e.second.defaultState.toBool());
    for (auto& e : mCheckBoxes)
        if (e.second.object)
            e.second.object->setCheckState(Qt::CheckState(e.second.defaultState.toInt()));
    for (auto& e : mSpinBoxes)
        if (e.second.object)
            e.second.object->setProperty("value", e.second.defaultState);
    // A list registered while empty has the default row -1, so a reset leaves it without a current
    // item.
    for (auto& e : mListWidgets)
        if (e.second.object)
            e.second.object->setCurrentRow(e.second.defaultState.toInt());
    for (auto& e : mActions)
        if (e.second.object)
            e.second.object->setChecked(e.second.defaultState.toBool());
}

ApplicationSettings& ApplicationSettings::Instance()
{
    static ApplicationSettings instance;
    return instance;
}

std::shared_ptr<WidgetSettings> ApplicationSettings::AddWidget(QWidget* widget, bool reset)
{
    const std::string name = widget->objectName().toUtf8().toStdString();
    // The first record of a name stays. Widgets without a name share the empty key, so only one of
    // them can be registered at a time.
    if (mRegistry.count(name))
        return nullptr;
    auto settings = std::make_shared<WidgetSettings>(widget, reset, nullptr);
    mRegistry[name] = settings;
    // Connected only for an accepted widget: the end of a refused namesake must not remove the
    // record of the first.
    connect(widget, SIGNAL(destroyed(QObject*)), this, SLOT(OnWidgetDestroyed(QObject*)));
    return settings;
}

std::shared_ptr<WidgetSettings> ApplicationSettings::GetWidgetSettings(QObject* object) const
{
    if (!object)
        return nullptr;
    auto it = mRegistry.find(object->objectName().toUtf8().toStdString());
    return it == mRegistry.end() ? nullptr : it->second;
}

void ApplicationSettings::LoadAll()
{
    for (auto& entry : mRegistry)
        entry.second->Load();
}

void ApplicationSettings::SaveAll()
{
    for (auto& entry : mRegistry)
        entry.second->Save();
}

void ApplicationSettings::ResetAll()
{
    for (auto& entry : mRegistry)
        entry.second->ResetToDefaults();
}

void ApplicationSettings::OnWidgetDestroyed(QObject* object)
{
    // destroyed is emitted from the QObject destructor, when the widget part is already gone, so
    // nothing beyond QObject members such as objectName may be used. A caller still holding the
    // shared pointer keeps the record itself alive.
    if (object)
        mRegistry.erase(object->objectName().toUtf8().toStdString());
}
