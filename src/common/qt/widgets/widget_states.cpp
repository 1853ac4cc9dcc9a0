#include "qt/widgets/widget_states.h"

#include "core/settings.h"
#include "qt/widgets/color_button.h"
#include "qt/widgets/spinbox.h"
#include "qt/widgets/tilt_view.h"

#include <QDebug>
#include <QRect>

WidgetSettings::WidgetSettings(QWidget* widget, bool resettable, WidgetSettings* parent)
    : mWidget(widget), mResettable(resettable), mName(widget ? widget->objectName() : QString())
{
    const QString base = parent ? parent->mGroup : QStringLiteral("app_settings");
    mGroup = base + QStringLiteral("/widgets") + QStringLiteral("/") + mName;
}

WidgetSettings::~WidgetSettings() = default;

template <class T, class D>
bool WidgetSettings::Register(Table<T, D>& table, T* object, const D& value, const char* slot)
{
    if (!object)
        return false;
    const std::string key = KeyOf(object);
    if (table.count(key))
        return false;
    table.emplace(key, Entry<T, D>{object, value});
    connect(object, SIGNAL(destroyed(QObject*)), this, slot);
    return true;
}

bool WidgetSettings::AddButton(QAbstractButton* button, bool checked)
{
    return Register(mButtons, button, checked, SLOT(OnButtonDestroyed(QObject*)));
}

bool WidgetSettings::AddCheckbox(QAbstractButton* checkbox, bool checked)
{
    return Register(mCheckboxes, checkbox, checked, SLOT(OnCheckboxDestroyed(QObject*)));
}

bool WidgetSettings::AddSpinbox(Spinbox* spinbox, int value)
{
    return Register(mSpinboxes, spinbox, value, SLOT(OnSpinboxDestroyed(QObject*)));
}

bool WidgetSettings::AddListView(QAbstractItemView* view, int row)
{
    return Register(mListViews, view, row, SLOT(OnListViewDestroyed(QObject*)));
}

bool WidgetSettings::AddAction(QAction* action, bool checked)
{
    return Register(mActions, action, checked, SLOT(OnActionDestroyed(QObject*)));
}

bool WidgetSettings::AddColorButton(ColorButton* button, const QColor& color)
{
    return Register(mColorButtons, button, color, SLOT(OnColorButtonDestroyed(QObject*)));
}

std::shared_ptr<WidgetSettings> WidgetSettings::AddWidget(QWidget* widget, bool resettable)
{
    if (!widget)
        return nullptr;
    const std::string key = KeyOf(widget);
    if (mChildren.count(key))
        return nullptr;
    auto child = std::make_shared<WidgetSettings>(widget, resettable, this);
    mChildren.emplace(key, child);
    connect(widget, SIGNAL(destroyed(QObject*)), this, SLOT(OnWidgetDestroyed(QObject*)));
    return child;
}

void WidgetSettings::SetTiltView(TiltView* view)
{
    mTiltView = view;
    if (view)
        connect(view, &QObject::destroyed, this, [this] { mTiltView = nullptr; });
}

TiltView* WidgetSettings::GetTiltView() const
{
    return mTiltView;
}

std::shared_ptr<WidgetSettings> WidgetSettings::GetWidgetSettings(QWidget* widget) const
{
    return widget ? GetWidgetSettings(widget->objectName()) : nullptr;
}

std::shared_ptr<WidgetSettings> WidgetSettings::GetWidgetSettings(const QString& name) const
{
    const auto found = mChildren.find(name.toUtf8().toStdString());
    return found == mChildren.end() ? nullptr : found->second;
}

void WidgetSettings::OnWidgetDestroyed(QObject* o)
{
    mChildren.erase(KeyOf(o));
}
void WidgetSettings::OnButtonDestroyed(QObject* o)
{
    mButtons.erase(KeyOf(o));
}
void WidgetSettings::OnCheckboxDestroyed(QObject* o)
{
    mCheckboxes.erase(KeyOf(o));
}
void WidgetSettings::OnSpinboxDestroyed(QObject* o)
{
    mSpinboxes.erase(KeyOf(o));
}
void WidgetSettings::OnListViewDestroyed(QObject* o)
{
    mListViews.erase(KeyOf(o));
}
void WidgetSettings::OnActionDestroyed(QObject* o)
{
    mActions.erase(KeyOf(o));
}
void WidgetSettings::OnColorButtonDestroyed(QObject* o)
{
    mColorButtons.erase(KeyOf(o));
}

namespace {

// Applies the stored keys of one kind's group to the registered controls of that kind.
template <class Table, class Apply> void load_kind(const QString& group, Table& table, Apply apply)
{
    Settings settings;
    settings.beginGroup(group);
    for (const QString& key : settings.childKeys()) {
        const auto found = table.find(key.toUtf8().toStdString());
        if (found == table.end() || !found->second.object)
            continue;
        apply(found->second.object.data(), settings, key);
    }
    settings.endGroup();
}

template <class Table, class State> void save_kind(const QString& group, const Table& table, State state)
{
    Settings settings;
    settings.beginGroup(group);
    for (const auto& entry : table)
        if (entry.second.object)
            settings.setValue(QString::fromUtf8(entry.first.c_str()), state(entry.second.object.data()));
    settings.endGroup();
}

void set_current_row(QAbstractItemView* view, int row)
{
    if (QAbstractItemModel* model = view->model())
        view->setCurrentIndex(model->index(row, 0, QModelIndex()));
}

} // namespace

void WidgetSettings::Load()
{
    for (auto& child : mChildren)
        child.second->Load();
    const auto checked = [](QAbstractButton* b, Settings& s, const QString& k) {
        b->setChecked(s.value(k).toBool());
    };
    load_kind(mGroup + QStringLiteral("/buttons"), mButtons, checked);
    load_kind(mGroup + QStringLiteral("/checkboxes"), mCheckboxes, checked);
    load_kind(mGroup + QStringLiteral("/spinboxes"), mSpinboxes,
              [](Spinbox* b, Settings& s, const QString& k) { b->setValue(s.value(k).toInt()); });
    load_kind(mGroup + QStringLiteral("/list_widgets"), mListViews,
              [](QAbstractItemView* v, Settings& s, const QString& k) {
                  if (v->model())
                      set_current_row(v, s.value(k, 0).toInt());
              });
    load_kind(mGroup + QStringLiteral("/actions"), mActions,
              [](QAction* a, Settings& s, const QString& k) { a->setChecked(s.value(k).toBool()); });
    load_kind(
        mGroup + QStringLiteral("/color_buttons"), mColorButtons,
        [](ColorButton* b, Settings& s, const QString& k) { b->SetColor(QColor(s.value(k).toString())); });
    if (mTiltView) {
        Settings settings;
        settings.beginGroup(mGroup + QStringLiteral("/tilt_view"));
        const QPointF saved = settings.value(QStringLiteral("tilt_old"), QPointF()).toPointF();
        const QPointF current = settings.value(QStringLiteral("tilt_current"), QPointF()).toPointF();
        const bool active = settings.value(QStringLiteral("is_active"), true).toBool();
        settings.endGroup();
        mTiltView->RestoreState(saved, current, active);
    }
    LoadGeometry();
}

void WidgetSettings::LoadGeometry()
{
    if (!mGeometryEnabled || !mWidget)
        return;
    Settings settings;
    settings.beginGroup(mGroup);
    if (settings.contains(QStringLiteral("geometry"))) {
        const QVariant stored = settings.value(QStringLiteral("geometry"));
        if (mWidget->isWindow()) {
            if (!mWidget->restoreGeometry(stored.toByteArray()))
                qWarning().noquote() << "Ignoring a stored window geometry of" << mGroup
                                     << "that cannot be read.";
        } else if (stored.type() == QVariant::Rect && stored.toRect().isValid()) {
            const QRect rect = stored.toRect();
            mWidget->move(rect.topLeft());
            mWidget->resize(rect.size());
        } else {
            // A hand-edited or damaged value would collapse the widget to nothing.
            qWarning().noquote() << "Ignoring a stored geometry of" << mGroup << "that is no rectangle.";
        }
    }
    settings.endGroup();
}

void WidgetSettings::Save()
{
    if (!mSaveEnabled || !HasOwnGroup())
        return;
    for (auto& child : mChildren)
        child.second->Save();
    const auto checked = [](QAbstractButton* b) { return QVariant(b->isChecked()); };
    save_kind(mGroup + QStringLiteral("/buttons"), mButtons, checked);
    save_kind(mGroup + QStringLiteral("/checkboxes"), mCheckboxes, checked);
    save_kind(mGroup + QStringLiteral("/spinboxes"), mSpinboxes,
              [](Spinbox* b) { return QVariant(b->value()); });
    save_kind(mGroup + QStringLiteral("/list_widgets"), mListViews, [](QAbstractItemView* v) {
        const QModelIndex current = v->currentIndex();
        return QVariant(current.isValid() ? current.row() : -1);
    });
    save_kind(mGroup + QStringLiteral("/actions"), mActions,
              [](QAction* a) { return QVariant(a->isChecked()); });
    save_kind(mGroup + QStringLiteral("/color_buttons"), mColorButtons,
              [](ColorButton* b) { return QVariant(b->GetColor().name()); });
    if (mTiltView) {
        Settings settings;
        settings.beginGroup(mGroup + QStringLiteral("/tilt_view"));
        settings.setValue(QStringLiteral("tilt_old"), mTiltView->GetKeptTilt());
        settings.setValue(QStringLiteral("tilt_current"), mTiltView->GetCurrentTilt());
        settings.setValue(QStringLiteral("is_active"), mTiltView->IsActive());
        settings.endGroup();
    }
    SaveGeometry();
}

void WidgetSettings::SaveGeometry()
{
    if (!mGeometryEnabled || !mWidget)
        return;
    Settings settings;
    settings.beginGroup(mGroup);
    if (mWidget->isWindow())
        settings.setValue(QStringLiteral("geometry"), mWidget->saveGeometry());
    else
        settings.setValue(QStringLiteral("geometry"), mWidget->geometry());
    settings.endGroup();
}

void WidgetSettings::RemoveSaved()
{
    if (!HasOwnGroup())
        return;
    Settings settings;
    settings.remove(mGroup);
}

void WidgetSettings::ResetToDefaults()
{
    if (!mResettable)
        return;
    for (auto& child : mChildren)
        child.second->ResetToDefaults();
    for (auto& e : mButtons)
        if (e.second.object)
            e.second.object->setChecked(e.second.defaultValue);
    for (auto& e : mCheckboxes)
        if (e.second.object)
            e.second.object->setChecked(e.second.defaultValue);
    for (auto& e : mSpinboxes)
        if (e.second.object)
            e.second.object->setValue(e.second.defaultValue);
    for (auto& e : mListViews)
        if (e.second.object)
            set_current_row(e.second.object, e.second.defaultValue);
    for (auto& e : mActions)
        if (e.second.object)
            e.second.object->setChecked(e.second.defaultValue);
    for (auto& e : mColorButtons)
        if (e.second.object)
            e.second.object->SetColor(e.second.defaultValue);
    if (mTiltView)
        mTiltView->RestoreState(QPointF(0, 0), QPointF(0, 0), true);
}

ApplicationSettings& ApplicationSettings::Instance()
{
    static ApplicationSettings instance;
    return instance;
}

std::shared_ptr<WidgetSettings> ApplicationSettings::AddWidget(QWidget* widget, bool resettable)
{
    if (!widget)
        return nullptr;
    const std::string name = widget->objectName().toUtf8().toStdString();
    if (mRegistry.count(name))
        return nullptr;
    auto settings = std::make_shared<WidgetSettings>(widget, resettable, nullptr);
    mRegistry[name] = settings;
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
    if (object)
        mRegistry.erase(object->objectName().toUtf8().toStdString());
}
