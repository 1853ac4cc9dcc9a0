// The preset lists of the tool options: a chosen preset reaches its brush, duplicates, import and
// export of preset files.
#include "qt/panels/panel_controls.h"

#include "model/brush_engines/brush_preset_aquarelle.h"
#include "model/brushes/brush_aquarelle.h"
#include "model/brushes/tool_manager.h"
#include "painter/painter.h"
#include "qt/panels/brush_preset_hand_over.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/startup/application.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/list_widgets.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <map>

namespace {

// Null without a painter or tool manager, and also when the tool's brush is of another class.
// Callers test the result before use.
BrushAquarelle* panel_controls_brush(Painter* painter, int tool)
{
    ToolManager* tools = painter ? painter->GetToolManager() : nullptr;
    return tools ? dynamic_cast<BrushAquarelle*>(tools->GetBrush(ToolId::Enum(tool))) : nullptr;
}

// The list of the current preset model's tool; null without a model or a list for that tool.
ListViewDropSort* panel_controls_current_list(BrushPresetsAquarelleListModel* model,
                                              const QHash<int, ListViewDropSort*>& lists)
{
    if (!model)
        return nullptr;
    // An invalid index asks the model about itself, not about a row: here, which tool its presets
    // belong to.
    const int tool = model->data(QModelIndex(), BrushPresetsAquarelleListModel::ToolIdRole).toInt();
    return lists.value(tool, nullptr);
}

} // namespace

// Hands the chosen preset to its brush through the queue. Each check drops the change quietly,
// leaving the brush with what it had.
void PanelControls::OnBrushPresetCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous);
    if (!current.isValid() || !current.model() || !mpPainter)
        return;
    const int tool = current.data(BrushPresetsAquarelleListModel::ToolIdRole).toInt();
    // A signal can come from the list of a tool that is not the current one. Only the current
    // tool's own model may drive the brush.
    if (tool != mCurrentToolId || !mpCurrentPresetModel || current.model() != mpCurrentPresetModel)
        return;
    if (current.row() >= mpCurrentPresetModel->rowCount())
        return;
    // A preset whose texture is missing or empty is not sent at all.
    const QVariant texture = current.data(BrushPresetsAquarelleListModel::TextureRole);
    if (texture.isNull() || texture.value<QImage>().isNull())
        return;
    BrushAquarelle* brush = panel_controls_brush(mpPainter, tool);
    const std::shared_ptr<BrushPresetAquarelle> preset = mpCurrentPresetModel->GetPreset(current.row());
    if (!brush || !preset)
        return;
    // A copy, made now: the list's preset may be edited while the event waits.
    queue_brush_preset(mpPainter, brush, *preset);
}

// Passes an edit on to the brush by role, so changing one part does not send the whole preset
// again. Shape, texture and parameters go to the brush directly; a reset takes the queued way of a
// newly chosen preset.
void PanelControls::OnBrushPresetModelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                                  const QVector<int>& roles)
{
    Q_UNUSED(bottomRight);
    if (!mpCurrentPresetModel || topLeft.model() != mpCurrentPresetModel)
        return;
    // Only the preset the list shows as current drives the brush.
    ListViewDropSort* list = mPresetLists.value(mCurrentToolId, nullptr);
    // With nothing current the list's row is -1, which matches no changed row, so the edit stops
    // here.
    if (!list || list->currentIndex().row() != topLeft.row())
        return;
    const int tool =
        mpCurrentPresetModel->data(QModelIndex(), BrushPresetsAquarelleListModel::ToolIdRole).toInt();
    BrushAquarelle* brush = panel_controls_brush(mpPainter, tool);
    const QModelIndex index = mpCurrentPresetModel->index(topLeft.row(), 0);
    for (int role : roles) {
        switch (role) {
        case BrushPresetsAquarelleListModel::ShapeRole:
            if (brush) {
                const QImage shape = index.data(role).value<QImage>();
                // An empty image is not passed on: the brush keeps the shape it has.
                if (!shape.isNull())
                    brush->SetBrushPreset_Shape(shape);
            }
            break;
        case BrushPresetsAquarelleListModel::TextureRole:
            if (brush) {
                const QImage texture = index.data(role).value<QImage>();
                if (!texture.isNull())
                    brush->SetBrushPreset_Texture(texture);
            }
            break;
        case BrushPresetsAquarelleListModel::ParamsRole:
            if (brush) {
                const QVariant params = index.data(role);
                // The values are clamped on the way, so an edit reaches the brush within the
                // limits that Clamped applies.
                if (params.canConvert<BrushPresetAquarelle::Params>())
                    brush->SetBrushPreset_Params(params.value<BrushPresetAquarelle::Params>().Clamped());
            }
            break;
        case BrushPresetsAquarelleListModel::ResetChangesRole:
            // The whole preset is sent again, because a reset may touch all its parts at once. The
            // called method repeats its own checks.
            OnBrushPresetCurrentChanged(index, QModelIndex());
            break;
        default:
            break;
        }
    }
}

void PanelControls::OnDuplicateCurrentBrushPreset()
{
    // An empty name makes the copy keep the name of the original as its starting point.
    DuplicateCurrentBrushPresetAs(QString());
}

// Asks for the copy to go directly below the current preset, so row 4 is copied to row 5, and then
// makes the row that the model reports current. A name of blanks only counts as no name.
void PanelControls::DuplicateCurrentBrushPresetAs(const QString& name)
{
    ListViewDropSort* list = panel_controls_current_list(mpCurrentPresetModel, mPresetLists);
    if (!list)
        return;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    const std::shared_ptr<BrushPresetAquarelle> preset = mpCurrentPresetModel->GetPreset(current.row());
    if (!preset)
        return;
    // Named as the user asked (made unique among the folder's presets), or after the original.
    BrushPresetAquarelle copy(*preset);
    if (!name.trimmed().isEmpty())
        copy.SetName(name.trimmed());
    // A copy whose file could not be written is not listed: the model has said why.
    const int row = mpCurrentPresetModel->InsertPresetWritten(copy, current.row() + 1);
    // A negative row means that nothing was inserted, and the selection then stays on the
    // original.
    if (row >= 0 && row < list->model()->rowCount())
        list->setCurrentIndex(mpCurrentPresetModel->index(row, 0));
}

void PanelControls::ExportBrushPreset()
{
    ListViewDropSort* list = panel_controls_current_list(mpCurrentPresetModel, mPresetLists);
    if (!list)
        return;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    const QString fileName = current.data(BrushPresetsAquarelleListModel::ExportFileNameRole).toString();
    const QString folder = current.data(BrushPresetsAquarelleListModel::FolderRole).toString();
    QString path = mDialogs.exportPath(this, folder, fileName);
    // An empty path means that no file was chosen, so nothing is written and no warning appears.
    if (path.isEmpty())
        return;
    const std::shared_ptr<BrushPresetAquarelle> preset = mpCurrentPresetModel->GetPreset(current.row());
    if (!preset)
        return;
    // Only a name without a suffix is completed: "ink" becomes "ink.png", while "ink.dat" stays as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    // The copy carries the current values only, never the saved state of the list's preset.
    const BrushPresetAquarelle copy(*preset);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed export
    // leaves an existing file of that name as it was.
    QSaveFile file(path);
    // The order counts: commit runs only after Save has succeeded, so a half-written preset never
    // replaces the target.
    if (!file.open(QIODevice::WriteOnly) || !copy.Save(&file) || !file.commit()) {
        file.cancelWriting();
        mDialogs.warning(this, tr("Exporting Brush"), tr("Can't save file") + "'" + path + "'");
    }
}

// Works in stages: load every file, settle the tool for presets made for another one, then give
// each tool's model its group. Nothing is added to a model until all questions are answered.
void PanelControls::ImportBrushPresets()
{
    if (!mpCurrentPresetModel)
        return;
    const QStringList paths = mDialogs.importPaths(this, Application::GetUserDataPath() + "/Brushes");
    if (paths.isEmpty())
        return;

    std::vector<std::shared_ptr<BrushPresetAquarelle>> loaded;
    QStringList failed;
    // A file that can't be opened or read is noted and skipped, and the rest still load. One
    // warning afterwards names them all.
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            failed << path;
            continue;
        }
        auto preset = std::make_shared<BrushPresetAquarelle>();
        if (!preset->Load(&file)) {
            failed << path;
            continue;
        }
        // Named after the file, as the folder scan names it.
        preset->SetName(mpCurrentPresetModel->PresetNameFromFile(path));
        loaded.push_back(preset);
    }
    if (!failed.isEmpty())
        mDialogs.warning(this, tr("Importing Brush"),
                         (failed.size() == 1 ? tr("Can't read brush file") : tr("Can't read brush files")) +
                             ":\n\n" + failed.join('\n'));

    // Counted before asking, since the question is told whether more than one preset belongs to
    // another tool.
    int foreign = 0;
    for (const auto& preset : loaded)
        if (preset->GetToolId() != mCurrentToolId)
            ++foreign;
    // The answer 1 puts a preset into the current tool's list; another value sends it to the list
    // of its own tool.
    int answer = 1;
    bool applyToAll = false;
    std::map<int, std::vector<std::shared_ptr<BrushPresetAquarelle>>> groups;
    for (const auto& preset : loaded) {
        // Once applyToAll is set, the last answer stands for the rest. With two foreign presets
        // the first question may settle both; without it each one asks again.
        if (preset->GetToolId() != mCurrentToolId && !applyToAll)
            answer = mDialogs.importQuestion(this, foreign > 1, mCurrentToolId, preset->GetToolId(),
                                             preset->GetName(), &applyToAll);
        // Presets of the current tool go to its list whatever was answered for an earlier one.
        const int target = preset->GetToolId() == mCurrentToolId || answer == 1 ? int(mCurrentToolId)
                                                                                : int(preset->GetToolId());
        groups[target].push_back(preset);
    }

    QStringList dropped;
    // Each model receives its presets in one call. A group can hold presets whose own tool id
    // differs from the key, as nothing here changes that id.
    for (const auto& [tool, presets] : groups) {
        BrushPresetsAquarelleListModel* model = mPresetModels.value(tool, nullptr);
        ListViewDropSort* list = mPresetLists.value(tool, nullptr);
        if (!model || !list) {
            // The user is told rather than left to believe the files were taken.
            for (const auto& preset : presets)
                dropped << tr("%1: no preset list for tool %2")
                               .arg(preset->GetName(), Tool::GetToolName(ToolId::Enum(tool)));
            continue;
        }
        // The current preset is remembered by item id, not by row, because the import can move it
        // to another row.
        const QModelIndex current = list->currentIndex();
        const int remembered = current.isValid() ? current.data(ListModelDropSort::ItemIdRole).toInt() : 0;
        model->ImportPresets(presets);
        // Looks for the remembered id among the rows as they are now and makes its row current
        // again. If it is not found, the list's selection is left as the import left it.
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->data(model->index(row, 0), ListModelDropSort::ItemIdRole).toInt() == remembered) {
                list->setCurrentIndex(model->index(row, 0));
                break;
            }
        }
    }
    if (!dropped.isEmpty())
        mDialogs.warning(this, tr("Importing Brush"), tr("Not imported:") + "\n\n" + dropped.join('\n'));
}
