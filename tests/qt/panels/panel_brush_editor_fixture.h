/*
 * Builds a brush editor over real preset files and gives tests the means to drive it and to
 * compare what is on disk. SetUp writes three presets for each of two tools, loads them into list
 * models with a selection model each, and shows the editor in its dock. The editor knows nothing
 * of the lists until a test calls Register, which hands it raw pointers and sets the tool. The
 * fixture owns the models and selections, so TearDown destroys the dock, and the editor with it,
 * before them.
 */
#pragma once
// Two tools' real preset lists over a temporary data folder, their selection models, and a brush editor
// inside a dock with the program's title bar, as the main window builds it.

#include "qt/panels/panel_brush_editor.h"
#include "qt/panels/panel_brush_editor_ui.h"
#include "qt/presets/brush_presets_list_model.h"
#include "qt/widgets/dock_widget.h"
#include "qt/widgets/list_widgets.h"
#include "qt/widgets/titlebar_widget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace brush_editor_test {

// A bar-shaped tip, so that angles show, and a striped grain, so that its scale shows.
inline QImage bar_shape()
{
    QImage shape(64, 64, QImage::Format_Grayscale8);
    shape.fill(Qt::black);
    QPainter painter(&shape);
    // The bar is 48 by 12 and centred: 8 pixels are left at each side and 26 above and below.
    painter.fillRect(QRect(8, 26, 48, 12), Qt::white);
    return shape;
}

inline QImage striped_grain()
{
    QImage grain(32, 32, QImage::Format_Grayscale8);
    // Stripes four pixels wide: columns 0 to 3 are 40, columns 4 to 7 are 255, and so on, which
    // repeats every 8 pixels, four times across the image.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            grain.scanLine(y)[x] = ((x / 4) % 2) ? 255 : 40;
    return grain;
}

inline BrushPresetAquarelle make_preset(const QString& name, ToolId::Enum tool)
{
    BrushPresetAquarelle preset;
    preset.SetShape(bar_shape());
    preset.SetTexture(striped_grain());
    preset.SetName(name);
    preset.SetToolId(tool);
    // Comes after the setters so that it covers all of them.
    preset.AcceptChanges();
    return preset;
}

class BrushEditorFixture : public ::testing::Test {
protected:
    static constexpr ToolId::Enum kWater = ToolId::AQUARELLE_PAINT_WATERCOLOR;
    static constexpr ToolId::Enum kInk = ToolId::AQUARELLE_PAINT_INK;
    // Has no files, list or selection here: the loops below go over kWater and kInk only.
    static constexpr ToolId::Enum kPencil = ToolId::AQUARELLE_PAINT_PENCIL;

    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        for (ToolId::Enum tool : {kWater, kInk}) {
            const QString category = BrushPresetAquarelle::GetCategoryName(tool);
            // Opening a file does not make its folder, so the folder has to come first.
            QDir().mkpath(Folder(tool));
            for (const char* name : {"Alpha", "Beta", "Gamma"}) {
                QFile file(QDir(Folder(tool))
                               .filePath(QString::fromLatin1(name) + QStringLiteral(".tavrine-brush.png")));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // The preset's name carries the category and the file's name does not: Alpha's
                // file holds a preset named after its category and "Alpha".
                ASSERT_TRUE(
                    make_preset(category + QLatin1Char(' ') + QString::fromLatin1(name), tool).Save(&file));
            }
        }
        // Load reads the folder, so the files have to be written by now.
        OpenModels();
        mDock = std::make_unique<DockWidgetBrushEditor>(QStringLiteral("DockBrushEditor"),
                                                        QStringLiteral("Brush Creator"));
        mDock->SetTitlebar(new TitlebarWidget(mDock.get()));
        mEditor = new PanelBrushEditor(mDock.get());
        mDock->SetWidget(mEditor, false);
        mDock->resize(320, 900);
        mDock->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The order matters: the editor may hold pointers to the selections and models, and each
        // selection points to its model.
        mDock.reset();
        mSelections.clear();
        mModels.clear();
    }

    QString Folder(ToolId::Enum tool) const
    {
        return mDir.path() + QStringLiteral("/Brushes/") + BrushPresetAquarelle::GetCategoryName(tool);
    }

    // A second call reads the disk afresh and replaces both maps' entries, each old selection
    // going before its model. Register must then be called again, because the pointers it gave the
    // editor are no longer valid.
    void OpenModels()
    {
        for (ToolId::Enum tool : {kWater, kInk}) {
            auto model = std::make_unique<BrushPresetsAquarelleListModel>(tool, nullptr, mDir.path());
            model->Load();
            auto selection = std::make_unique<BrushPresetAquarelleSelectionModel>(model.get());
            selection->setCurrentIndex(model->index(0), QItemSelectionModel::ClearAndSelect);
            mSelections[tool] = std::move(selection);
            mModels[tool] = std::move(model);
        }
    }

    // Registers the lists as the controls panel does and makes the tool current.
    void Register(ToolId::Enum tool = kWater)
    {
        PanelBrushEditor::PresetModels models;
        PanelBrushEditor::SelectionModels selections;
        for (auto& [id, model] : mModels) {
            models[id] = model.get();
            selections[id] = mSelections[id].get();
        }
        mEditor->SetPresetModels(models, selections);
        mEditor->ToolChanged(tool);
    }

    // Every preset file of the data folder with its bytes.
    std::map<QString, QByteArray> FilesOnDisk() const
    {
        // The key includes the category, since both tools have files of the same names. Two of
        // these maps compare equal only if no file was added, removed or changed.
        std::map<QString, QByteArray> files;
        for (ToolId::Enum tool : {kWater, kInk}) {
            for (const QString& name : QDir(Folder(tool)).entryList(QDir::Files)) {
                QFile file(QDir(Folder(tool)).filePath(name));
                if (file.open(QIODevice::ReadOnly))
                    files[BrushPresetAquarelle::GetCategoryName(tool) + QLatin1Char('/') + name] =
                        file.readAll();
            }
        }
        return files;
    }

    void SelectRow(ToolId::Enum tool, int row)
    {
        mSelections[tool]->setCurrentIndex(mModels[tool]->index(row), QItemSelectionModel::ClearAndSelect);
    }

    Ui_PanelBrushEditor& Form() const { return *mEditor->GetForm(); }

    QTemporaryDir mDir;
    std::map<ToolId::Enum, std::unique_ptr<BrushPresetsAquarelleListModel>> mModels;
    std::map<ToolId::Enum, std::unique_ptr<QItemSelectionModel>> mSelections;
    std::unique_ptr<DockWidgetBrushEditor> mDock;
    // Owned by mDock, so it is not valid after TearDown resets the dock.
    PanelBrushEditor* mEditor = nullptr;
};

} // namespace brush_editor_test
