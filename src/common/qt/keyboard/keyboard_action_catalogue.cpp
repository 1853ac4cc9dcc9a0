/*
 * Holds the built-in tables of key bindings and turns them into the action objects of the
 * KeyboardActionManager. The same tables feed default_keyboard_layout_text, which writes them out
 * as an XML layout, so a changed row alters both the actions made and the default layout.
 * CreateActions first wraps the commands found in the menu bar, then builds the program actions
 * from their table, and both paths end in RegisterCategory. That method keeps two members in step:
 * mActions maps a shown category name to its actions, and mCategories holds the order of the
 * names. Menus must come first, because program rows for "Layer", "Color" and "View" join a menu
 * category of the same shown name if there is one.
 */
#include "qt/keyboard/keyboard_action_catalogue.h"

#include "qt/keyboard/keyboard_action_manager.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QObject>

namespace {

using A = KeyboardAction;
using T = ToolId;
using S = KeyboardActionSpec;

// Looks up a table text in the "QObject" context, which has to match the context given to
// QT_TRANSLATE_NOOP or the lookup finds nothing. Qt returns the source text when there is no
// translation. The lookup happens at the moment of the call, so names and categories keep the
// language that was active when the actions were made.
QString tr_object(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

// Rows of one category must stay together, since CreateProgramActions closes a category as soon as
// the text changes. QT_TRANSLATE_NOOP only marks a text for the translation tools and yields it
// unchanged, so marking its first use is enough: the plain "Watercolor" of hold_watercolor is
// translated like that of select_watercolor. Tap and hold rows can share a behaviour, as
// loading_full and hold_loading_full do with LOADING_FULL; there the id must start with "hold", as
// IsHoldAction tells them apart by that prefix. The last column takes effect for FULL rows alone.
const std::vector<KeyboardActionSpec>& keyboard_program_actions()
{
    // One action a row, as the table is read and compared.
    // clang-format off
    static const std::vector<KeyboardActionSpec> table = {
        // Tools
        {QT_TRANSLATE_NOOP("QObject", "Tools"), "select_last_brush", QT_TRANSLATE_NOOP("QObject", "Last Brush"), "B", A::SELECT_TOOL, T::NONE, S::ACTION, false},
        {"Tools", "select_watercolor", QT_TRANSLATE_NOOP("QObject", "Watercolor"), "", A::SELECT_TOOL, T::AQUARELLE_PAINT_WATERCOLOR, S::TOOL, false},
        {"Tools", "select_acrylic", QT_TRANSLATE_NOOP("QObject", "Acrylic"), "", A::SELECT_TOOL, T::AQUARELLE_PAINT_ACRYLIC, S::TOOL, false},
        {"Tools", "select_pastel", QT_TRANSLATE_NOOP("QObject", "Pastel"), "", A::SELECT_TOOL, T::AQUARELLE_PAINT_PASTEL, S::TOOL, false},
        {"Tools", "select_pencil", QT_TRANSLATE_NOOP("QObject", "Pencil"), "", A::SELECT_TOOL, T::AQUARELLE_PAINT_PENCIL, S::TOOL, false},
        {"Tools", "select_ink_pen", QT_TRANSLATE_NOOP("QObject", "Ink Pen"), "", A::SELECT_TOOL, T::AQUARELLE_PAINT_INK, S::TOOL, false},
        {"Tools", "select_marker", QT_TRANSLATE_NOOP("QObject", "Marker"), "", A::SELECT_TOOL, T::AQUARELLE_PAINT_MARKER, S::TOOL, false},
        {"Tools", "select_airbrush", QT_TRANSLATE_NOOP("QObject", "Airbrush"), "", A::SELECT_TOOL, T::AQUARELLE_PAINT_AIRBRUSH, S::TOOL, false},
        {"Tools", "select_eraser", QT_TRANSLATE_NOOP("QObject", "Eraser"), "E", A::SELECT_TOOL, T::AQUARELLE_ERASER, S::TOOL, false},
        {"Tools", "select_blend", QT_TRANSLATE_NOOP("QObject", "Blend Tool"), "N", A::SELECT_TOOL, T::AQUARELLE_BLEND, S::TOOL, false},
        {"Tools", "select_smudge", QT_TRANSLATE_NOOP("QObject", "Smudge Tool"), "S", A::SELECT_TOOL, T::AQUARELLE_SMUDGE, S::TOOL, false},
        {"Tools", "select_wet", QT_TRANSLATE_NOOP("QObject", "Water Tool"), "W", A::SELECT_TOOL, T::AQUARELLE_WET, S::TOOL, false},
        {"Tools", "select_dry", QT_TRANSLATE_NOOP("QObject", "Dry Tool"), "D", A::SELECT_TOOL, T::AQUARELLE_DRY, S::TOOL, false},
        {"Tools", "select_transform", QT_TRANSLATE_NOOP("QObject", "Transform"), "T", A::SELECT_TOOL, T::TRANSFORM, S::TOOL, false},
        {"Tools", "select_pick_color", QT_TRANSLATE_NOOP("QObject", "Pick Color Tool"), "I", A::SELECT_TOOL, T::PICK_COLOR, S::TOOL, false},
        {"Tools", "select_blow", QT_TRANSLATE_NOOP("QObject", "Blow Tool"), "O", A::SELECT_TOOL, T::AQUARELLE_BLOW, S::TOOL, false},
        {"Tools", "select_selection", QT_TRANSLATE_NOOP("QObject", "Selection Tool"), "M", A::SELECT_TOOL, T::SELECTION, S::TOOL, false},
        {"Tools", "enable_disable_tilt", QT_TRANSLATE_NOOP("QObject", "Enable/Disable Tilt"), "", A::ENABLE_DISABLE_TILT, T::NONE, S::FULL, false},
        {"Tools", "loading_full", QT_TRANSLATE_NOOP("QObject", "Permanent Brush"), "", A::LOADING_FULL, T::NONE, S::FULL, false},
        {"Tools", "loading_normal", QT_TRANSLATE_NOOP("QObject", "Normal Brush"), "", A::LOADING_NORMAL, T::NONE, S::FULL, false},
        {"Tools", "loading_dirty", QT_TRANSLATE_NOOP("QObject", "Dirty Brush"), "", A::LOADING_DIRTY, T::NONE, S::FULL, false},
        {"Tools", "loading_empty", QT_TRANSLATE_NOOP("QObject", "Clean Brush"), "", A::LOADING_EMPTY, T::NONE, S::FULL, false},
        {"Tools", "switch_erase_mode", QT_TRANSLATE_NOOP("QObject", "Erase Brush"), "", A::SWITCH_ERASE_MODE, T::NONE, S::FULL, false},
        {"Tools", "decrease_brush_size", QT_TRANSLATE_NOOP("QObject", "Decrease Brush Size"), "[", A::DECREASE_BRUSH_SIZE, T::NONE, S::FULL, true},
        {"Tools", "increase_brush_size", QT_TRANSLATE_NOOP("QObject", "Increase Brush Size"), "]", A::INCREASE_BRUSH_SIZE, T::NONE, S::FULL, true},
        {"Tools", "remove_opened_stencil", QT_TRANSLATE_NOOP("QObject", "Remove Stencil"), "Backspace", A::REMOVE_OPENED_STENCIL, T::NONE, S::ACTION, false},
        {"Tools", "show_stencils", QT_TRANSLATE_NOOP("QObject", "Show Stencils"), "", A::SHOW_STENCILS, T::NONE, S::ACTION, false},
        {"Tools", "show_selection", QT_TRANSLATE_NOOP("QObject", "Show Selection"), "", A::SHOW_SELECTION, T::NONE, S::ACTION, false},
        // Tools (hold)
        {QT_TRANSLATE_NOOP("QObject", "Tools (hold)"), "hold_watercolor", "Watercolor", "", A::HOLD_TOOL, T::AQUARELLE_PAINT_WATERCOLOR, S::HOLD, false},
        {"Tools (hold)", "hold_acrylic", "Acrylic", "", A::HOLD_TOOL, T::AQUARELLE_PAINT_ACRYLIC, S::HOLD, false},
        {"Tools (hold)", "hold_pastel", "Pastel", "", A::HOLD_TOOL, T::AQUARELLE_PAINT_PASTEL, S::HOLD, false},
        {"Tools (hold)", "hold_pencil", "Pencil", "", A::HOLD_TOOL, T::AQUARELLE_PAINT_PENCIL, S::HOLD, false},
        {"Tools (hold)", "hold_ink_pen", "Ink Pen", "", A::HOLD_TOOL, T::AQUARELLE_PAINT_INK, S::HOLD, false},
        {"Tools (hold)", "hold_marker", "Marker", "", A::HOLD_TOOL, T::AQUARELLE_PAINT_MARKER, S::HOLD, false},
        {"Tools (hold)", "hold_airbrush", "Airbrush", "", A::HOLD_TOOL, T::AQUARELLE_PAINT_AIRBRUSH, S::HOLD, false},
        {"Tools (hold)", "hold_eraser", "Eraser", "Eraser", A::HOLD_TOOL, T::AQUARELLE_ERASER, S::HOLD, false},
        {"Tools (hold)", "hold_blend", QT_TRANSLATE_NOOP("QObject", "Blend"), "Touch", A::HOLD_TOOL, T::AQUARELLE_BLEND, S::HOLD, false},
        {"Tools (hold)", "hold_smudge", QT_TRANSLATE_NOOP("QObject", "Smudge"), "", A::HOLD_TOOL, T::AQUARELLE_SMUDGE, S::HOLD, false},
        {"Tools (hold)", "hold_wet", "Water Tool", "", A::HOLD_TOOL, T::AQUARELLE_WET, S::HOLD, false},
        {"Tools (hold)", "hold_dry", "Dry Tool", "", A::HOLD_TOOL, T::AQUARELLE_DRY, S::HOLD, false},
        {"Tools (hold)", "hold_alt", QT_TRANSLATE_NOOP("QObject", "Pick Color"), "Alt", A::HOLD_TOOL, T::PICK_COLOR, S::HOLD, false},
        {"Tools (hold)", "mix_mode", QT_TRANSLATE_NOOP("QObject", "Mix Mode"), "X", A::MIX_MODE, T::NONE, S::HOLD, false},
        {"Tools (hold)", "hold_shift", QT_TRANSLATE_NOOP("QObject", "Blow"), "Shift", A::HOLD_TOOL, T::AQUARELLE_BLOW, S::HOLD, false},
        {"Tools (hold)", "hold_loading_full", "Permanent Brush", "", A::LOADING_FULL, T::NONE, S::HOLD, false},
        {"Tools (hold)", "hold_loading_normal", "Normal Brush", "", A::LOADING_NORMAL, T::NONE, S::HOLD, false},
        {"Tools (hold)", "hold_loading_dirty", "Dirty Brush", "", A::LOADING_DIRTY, T::NONE, S::HOLD, false},
        {"Tools (hold)", "hold_loading_empty", "Clean Brush", "", A::LOADING_EMPTY, T::NONE, S::HOLD, false},
        {"Tools (hold)", "hold_switch_erase_mode", "Erase Brush", "", A::SWITCH_ERASE_MODE, T::NONE, S::HOLD, false},
        {"Tools (hold)", "rotate", QT_TRANSLATE_NOOP("QObject", "Rotate Canvas"), "R", A::ROTATE, T::NONE, S::HOLD, false},
        {"Tools (hold)", "move_canvas", QT_TRANSLATE_NOOP("QObject", "Move Canvas / Stencil"), "Space", A::MOVE_CANVAS, T::NONE, S::HOLD, false},
        {"Tools (hold)", "brush_resize", QT_TRANSLATE_NOOP("QObject", "Resize Brush"), "Ctrl", A::BRUSH_RESIZE, T::NONE, S::HOLD, false},
        // Layer
        {QT_TRANSLATE_NOOP("QObject", "Layer"), "show_wet", QT_TRANSLATE_NOOP("QObject", "Show Wet"), "H", A::SHOW_WET, T::NONE, S::ACTION, false},
        {"Layer", "start_flow", QT_TRANSLATE_NOOP("QObject", "Pause Diffusion"), "", A::START_FLOW, T::NONE, S::ACTION, false},
        {"Layer", "wet_layer", QT_TRANSLATE_NOOP("QObject", "Wet the Layer"), "", A::WET_LAYER, T::NONE, S::ACTION, false},
        {"Layer", "dry_layer", QT_TRANSLATE_NOOP("QObject", "Dry the Layer"), "", A::DRY_LAYER, T::NONE, S::ACTION, false},
        {"Layer", "fast_dry", QT_TRANSLATE_NOOP("QObject", "Fast Dry"), "F", A::FAST_DRY, T::NONE, S::ACTION, false},
        {"Layer", "move_layers_up", QT_TRANSLATE_NOOP("QObject", "Move Layers Up"), "Ctrl+[", A::MOVE_LAYERS_UP, T::NONE, S::FULL, true},
        {"Layer", "move_layers_down", QT_TRANSLATE_NOOP("QObject", "Move Layers Down"), "Ctrl+]", A::MOVE_LAYERS_DOWN, T::NONE, S::FULL, true},
        {"Layer", "select_prev_layer", QT_TRANSLATE_NOOP("QObject", "Select Prev Layer"), "Alt+[", A::SELECT_PREV_LAYER, T::NONE, S::FULL, true},
        {"Layer", "select_next_layer", QT_TRANSLATE_NOOP("QObject", "Select Next Layer"), "Alt+]", A::SELECT_NEXT_LAYER, T::NONE, S::FULL, true},
        // Color
        {QT_TRANSLATE_NOOP("QObject", "Color"), "color_change_hue_p", QT_TRANSLATE_NOOP("QObject", "Increase Hue/Red"), "", A::COLOR_CHANGE_HUE_P, T::NONE, S::FULL, true},
        {"Color", "color_change_hue_m", QT_TRANSLATE_NOOP("QObject", "Decrease Hue/Red"), "", A::COLOR_CHANGE_HUE_M, T::NONE, S::FULL, true},
        {"Color", "color_change_sat_p", QT_TRANSLATE_NOOP("QObject", "Increase Saturation/Green"), "", A::COLOR_CHANGE_SAT_P, T::NONE, S::FULL, true},
        {"Color", "color_change_sat_m", QT_TRANSLATE_NOOP("QObject", "Decrease Saturation/Green"), "", A::COLOR_CHANGE_SAT_M, T::NONE, S::FULL, true},
        {"Color", "color_change_lum_p", QT_TRANSLATE_NOOP("QObject", "Increase Lightness/Blue"), "", A::COLOR_CHANGE_LUM_P, T::NONE, S::FULL, true},
        {"Color", "color_change_lum_m", QT_TRANSLATE_NOOP("QObject", "Decrease Lightness/Blue"), "", A::COLOR_CHANGE_LUM_M, T::NONE, S::FULL, true},
        // View: a step of +1 turns the picture clockwise on the screen.
        {QT_TRANSLATE_NOOP("QObject", "View"), "inc_angle", QT_TRANSLATE_NOOP("QObject", "Rotate Clockwise"), "", A::INC_ANGLE, T::NONE, S::FULL, true},
        {"View", "dec_angle", QT_TRANSLATE_NOOP("QObject", "Rotate Counterclockwise"), "", A::DEC_ANGLE, T::NONE, S::FULL, true},
        {"View", "reset_angle", QT_TRANSLATE_NOOP("QObject", "Reset Rotation"), "", A::RESET_ANGLE, T::NONE, S::ACTION, false},
        {"View", "flip", QT_TRANSLATE_NOOP("QObject", "Flip Viewport"), "", A::FLIP, T::NONE, S::ACTION, false},
    };
    // clang-format on
    return table;
}

// Default keys of the menu commands, by id. CreateMenuActions does not read this table: it makes
// its actions from the QActions present in the menus, so adding a row here creates no command and
// only adds an entry to the default layout text. An empty text means that the command has no
// default key.
const std::vector<KeyboardMenuBinding>& keyboard_default_menu_bindings()
{
    // Built once on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<KeyboardMenuBinding> table = {
        {"menuEdit_undo", "Ctrl+Z"},
        {"menuEdit_redo", "Ctrl+Shift+Z"},
        {"menuFile_new", "Ctrl+N"},
        {"menuFile_open", "Ctrl+O"},
        {"menuFile_save", "Ctrl+S"},
        {"menuFile_save_as", "Ctrl+Shift+S"},
        {"menuFile_save_iterative", "Ctrl+Alt+S"},
        {"menuFile_import", "Ctrl+Shift+O"},
        {"menuFile_preferences", "Ctrl+,"},
        {"menuFile_publish", ""},
        {"menuFile_publish_prefs", ""},
        {"menuFile_quit", "Ctrl+W"},
        {"menuHelp_help", "F1"},
        {"menuHelp_feedback", ""},
        {"menuHelp_website", ""},
        {"menuHelp_tutorial", ""},
        {"menuHelp_about", ""},
        {"menuHelp_show_sys_folder", ""},
        {"menuLayers_new_layer", ""},
        {"menuLayers_duplicate_layer", ""},
        {"menuLayers_merge_layer", ""},
        {"menuLayers_delete_layer", ""},
        {"menuLayers_show_layer", ""},
        {"menuLayers_move", "Ctrl+T"},
        {"menuLayers_clear_layer", "Del"},
        {"menuLayers_do_render_structure", ""},
        {"menuLayers_enable_color_tracing", ""},
        {"menuLayers_crop_fields", "Ctrl+Alt+C"},
        {"menuLayers_randomize_fields", ""},
        {"menuLayers_shrink_fields", "Ctrl+Alt+-"},
        {"menuLayers_enlarge_fields", "Ctrl+Alt++"},
        {"menuLayers_copy_field_settings", ""},
        {"menuLayers_paste_field_settings", ""},
        {"menuLayers_render_preview", "Ctrl+Alt+R"},
        {"menuLayers_edit_field_path", "Ctrl+Alt+P"},
        {"menuLayers_reset_tangents", ""},
        {"menuView_zoom_in", "+"},
        {"menuView_zoom_out", "-"},
        {"menuView_zoom_100", "0"},
        {"menuView_zoom_fit", "."},
        {"menuView_greyscale_view", "G"},
        {"menuView_cursor", ""},
        {"menuWindow_stay_on_top", ""},
        {"menuWindow_fullscreen", ""},
        {"menuWindow_panel_brushes", ""},
        {"menuWindow_panel_controls", ""},
        {"menuWindow_panel_gradients", ""},
        {"menuWindow_panel_colors", ""},
        {"menuWindow_panel_tilt", ""},
        {"menuWindow_panel_navigator", ""},
        {"menuWindow_panel_layers", ""},
        {"menuWindow_show_panels", ""},
    };
    return table;
}

// Bindings whose ids match no row of the program table. No action is made from them in
// CreateProgramActions; they are there so that the default layout text lists these ids too.
const std::vector<KeyboardMenuBinding>& keyboard_default_unused_bindings()
{
    static const std::vector<KeyboardMenuBinding> table = {
        {"debug_a", "Ctrl+M"}, {"debug_b", ""}, {"debug_c", ""}, {"debug_d", "Ctrl+D"}, {"debug_e", "Ctrl+U"},
        {"debug_f", "Ctrl+L"}, {"debug_g", ""}, {"debug_h", ""}, {"debug_i", ""},       {"debug_j", ""},
        {"debug_k", "Ctrl+K"}, {"debug_l", ""}, {"debug_m", ""}, {"debug_o", "F2"},
    };
    return table;
}

// Joins the three tables into one XML document with CRLF line ends: menu commands first, then
// program actions, then the unused ids. The text is put together from the tables on each call, so
// it reflects the built-in defaults and not the bindings an action currently has.
QByteArray default_keyboard_layout_text()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<actions>\r\n";
    // Ids and shortcuts go into the attributes as they are, without XML escaping. Table texts must
    // therefore contain no ampersand, less-than sign or double quote; the present ones, such as
    // "Ctrl+Alt++" and "Ctrl+,", need no escaping. An empty shortcut still gives an element, with
    // an empty shortcut attribute, so the id stays listed.
    auto add = [&text](const char* id, const char* shortcut) {
        text += "    <action id=\"";
        text += id;
        text += "\" shortcut=\"";
        text += shortcut;
        text += "\"/>\r\n";
    };
    for (const KeyboardMenuBinding& binding : keyboard_default_menu_bindings())
        add(binding.id, binding.shortcut);
    // Shortcuts are written in their combined form, so hold_blend appears with "Touch" and
    // hold_eraser with "Eraser", which name pseudo keys and not keys of the keyboard.
    for (const KeyboardActionSpec& spec : keyboard_program_actions())
        add(spec.id, spec.shortcut);
    for (const KeyboardMenuBinding& binding : keyboard_default_unused_bindings())
        add(binding.id, binding.shortcut);
    text += "</actions>\r\n";
    return text;
}

// ---------------------------------------------------------------------------------------------------------

void KeyboardActionManager::CreateActions(QMenuBar* menuBar)
{
    // Without a menu bar only the program actions are made, and "Layer", "Color" and "View" then
    // become categories of their own. The handler factory of KeyboardAction has to be installed
    // before this point, as it serves only actions made after it was set.
    if (menuBar)
        CreateMenuActions(menuBar);
    CreateProgramActions();

    // "Color" stands directly after "Layer"; the last position of a repeated name counts.
    const QString layer = tr_object(QT_TRANSLATE_NOOP("QObject", "Layer"));
    // The search uses translated names because mCategories holds the names as shown.
    const QString color = tr_object(QT_TRANSLATE_NOOP("QObject", "Color"));
    const int layerIndex = mCategories.lastIndexOf(layer);
    const int colorIndex = mCategories.lastIndexOf(color);
    // lastIndexOf gives -1 for a missing name, so nothing moves unless both categories exist.
    // Nothing moves either when "Color" already follows "Layer", which is the case without a menu
    // bar, where the table order gives that result.
    if (layerIndex >= 0 && colorIndex >= 0 && colorIndex != layerIndex + 1) {
        mCategories.removeAt(colorIndex);
        // The position of "Layer" is looked up again because the removal may have shifted it. With
        // "Color" at 1 and "Layer" at 4, removing "Color" leaves "Layer" at 3, so the target is 4;
        // the old index would give 5, one place too far. With "Layer" at 2 and "Color" at 8 the
        // removal shifts nothing before it and the target is 3.
        const int target = mCategories.lastIndexOf(layer) + 1;
        mCategories.insert(target, color);
    }
}

// Makes one category for each menu that has at least one listed command. The menus must already be
// filled and their commands must carry the "id" property, since a command added or given its id
// later is not picked up here.
void KeyboardActionManager::CreateMenuActions(QMenuBar* menuBar)
{
    // findChildren searches the whole object tree below the menu bar, so a submenu is found as
    // well and forms a category under its own title.
    const QList<QMenu*> menus = menuBar->findChildren<QMenu*>();
    for (QMenu* menu : menus) {
        ActionList list;
        for (QAction* qaction : menu->actions()) {
            // The dynamic property "id" marks the commands that take part. Separators, submenu
            // entries and other actions without it are passed over.
            if (!qaction->property("id").isValid())
                continue;
            auto action = std::make_shared<KeyboardActionMenu>(mPainter, qaction);
            action->SetKind(QStringLiteral("menu"));
            // Choosing a menu command cancels what a held key keeps active.
            QObject::connect(
                qaction, &QAction::triggered, qaction, [this] { ReleaseHeldAction(); }, Qt::DirectConnection);
            if (action->IsShownInPreferences())
                list.push_back(std::move(action));
        }
        // A menu without any listed command would otherwise leave an empty category behind.
        if (list.empty())
            continue;
        QString category = menu->menuAction()->text();
        // The mnemonic mark has to go, as the bare title is the key under which program rows find
        // this category: "&Layer" becomes "Layer", which equals the untranslated name used in the
        // program table.
        category.remove(QLatin1Char('&'));
        RegisterCategory(category, std::move(list), false);
    }
}

// Walks the table once with a shared index: the outer loop starts a category and the inner loop
// consumes its run of equal category texts. The first row of a run always equals itself, so the
// index advances on each outer pass and the loop ends.
void KeyboardActionManager::CreateProgramActions()
{
    const std::vector<KeyboardActionSpec>& table = keyboard_program_actions();
    size_t i = 0;
    while (i < table.size()) {
        const QString rawCategory = QString::fromLatin1(table[i].category);
        ActionList list;
        for (; i < table.size() && rawCategory == QLatin1String(table[i].category); ++i) {
            const KeyboardActionSpec& spec = table[i];
            const QString name = tr_object(spec.name);
            std::shared_ptr<KeyboardAction> action;
            // The creator decides which columns of the row are used. ACTION ignores the tool, HOLD
            // lets the user edit the pseudo key, and FULL is the one that passes on autoRepeat, as
            // increase_brush_size needs to go on while its key is held. There is no default branch
            // and the action is used right after the switch, so a new creator value needs its own
            // case.
            switch (spec.creator) {
            case KeyboardActionSpec::ACTION:
                action = CreateAction(spec.id, name, spec.shortcut, spec.behaviour);
                break;
            case KeyboardActionSpec::TOOL:
                action = CreateToolAction(spec.id, name, spec.shortcut, spec.behaviour, spec.tool);
                break;
            case KeyboardActionSpec::HOLD:
                action = CreateHoldAction(spec.id, name, spec.shortcut, spec.behaviour, spec.tool);
                break;
            case KeyboardActionSpec::FULL:
                action = CreateActionFull(spec.id, name, spec.shortcut, spec.behaviour, spec.tool, false, 0,
                                          spec.autoRepeat);
                break;
            }
            // This program action is given the kind of the menu commands. It has to be done after
            // creation, because CreateActionFull sets "widget" for each action it makes.
            if (action->GetId() == QLatin1String("remove_opened_stencil"))
                action->SetKind(QStringLiteral("menu"));
            list.push_back(std::move(action));
        }
        // The test uses the untranslated text, so it does not depend on the language. "Tools" and
        // "Tools (hold)" are registered as new categories, whereas these three are appended to a
        // category of the same shown name when a menu has made one.
        const bool merge = rawCategory == QLatin1String("Layer") || rawCategory == QLatin1String("Color") ||
                           rawCategory == QLatin1String("View");
        // The temporary byte array lives until the end of the full statement, so the pointer taken
        // from it stays valid during the translation.
        RegisterCategory(tr_object(rawCategory.toLatin1().constData()), std::move(list), merge);
    }
}

// The name is the translated one, which serves both as the key of mActions and as the entry in
// mCategories.
void KeyboardActionManager::RegisterCategory(const QString& name, ActionList list, bool merge)
{
    auto it = mActions.find(name);
    // Merging adds the new actions behind those already there and leaves mCategories alone, since
    // the name has its place in the order. If a menu made "View" with five commands, the four
    // program rows follow them as the sixth to ninth. When no such category exists, a merge
    // request falls through and creates it.
    if (merge && it != mActions.end()) {
        ActionList& existing = it.value();
        existing.insert(existing.end(), list.begin(), list.end());
        return;
    }
    // Without merging, a name already in the map gets the new list in place of the old one, yet is
    // appended to the order again. This is how a name can occur twice in mCategories, and why
    // CreateActions searches from the end.
    mActions.insert(name, std::move(list));
    mCategories.append(name);
}

// For actions that concern no tool: the behaviour alone tells the handler factory what to install.
// They neither repeat nor have an editable pseudo key.
std::shared_ptr<KeyboardAction> KeyboardActionManager::CreateAction(const char* id, const QString& name,
                                                                    const char* shortcut,
                                                                    KeyboardAction::Id behaviour)
{
    return CreateActionFull(id, name, shortcut, behaviour, ToolId::NONE, false, 0, false);
}

// Differs from CreateAction in the tool it passes on. All select rows made this way share
// SELECT_TOOL, so the tool is what sets their handlers apart.
std::shared_ptr<KeyboardAction> KeyboardActionManager::CreateToolAction(const char* id, const QString& name,
                                                                        const char* shortcut,
                                                                        KeyboardAction::Id behaviour,
                                                                        ToolId::Enum tool)
{
    return CreateActionFull(id, name, shortcut, behaviour, tool, false, 0, false);
}

std::shared_ptr<KeyboardAction> KeyboardActionManager::CreateHoldAction(const char* id, const QString& name,
                                                                        const char* shortcut,
                                                                        KeyboardAction::Id behaviour,
                                                                        ToolId::Enum tool)
{
    // The pseudo key argument is 0 even for hold_blend and hold_eraser. Their "Touch" and "Eraser"
    // travel inside the shortcut text instead.
    return CreateActionFull(id, name, shortcut, behaviour, tool, true, 0, false);
}

// The other creators all end here, so what each program action must have in common belongs in this
// method. The texts are read as Latin-1, which limits ids and shortcuts in the table to that
// character set.
std::shared_ptr<KeyboardAction>
KeyboardActionManager::CreateActionFull(const char* id, const QString& name, const char* shortcut,
                                        KeyboardAction::Id behaviour, ToolId::Enum tool,
                                        bool pseudoKeyEditable, int pseudoKey, bool autoRepeat)
{
    auto action = std::make_shared<KeyboardAction>(mPainter, QString::fromLatin1(id), name,
                                                   QString::fromLatin1(shortcut), behaviour, tool,
                                                   pseudoKeyEditable, pseudoKey, autoRepeat);
    // The default kind of program actions; a caller that needs another one sets it on the returned
    // object.
    action->SetKind(QStringLiteral("widget"));
    return action;
}
