#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class PainterQtInterface;
class QShowEvent;
class Ui_DialogExportSvg;

// What the dialog needs to know of the Vorle brush and the current editable layer. The painter has no
// Vorle brush yet; until the main window wires these, the fill flag reads as off and the mesh counts
// fall back to 2.
struct SvgExportSource {
    // The Vorle brush's fill flag (DO_FILL).
    std::function<bool()> fillEnabled;
    // The control point count of the current layer's path, or -1 when the current layer is missing or
    // not an editable layer. Asked in the GUI thread: whoever wires these reads the painter's layers and
    // brush in the painter thread first and answers with what it read.
    std::function<int()> editablePathPoints;
    // The brush's string count (PART_NUM) and its mouse follow mode.
    std::function<int()> stringCount;
    std::function<int()> mouseFollowMode;
};

// Options of exporting a layer to SVG: detail, surface shape, opacity and stroke. The dialog enables its
// controls from the Vorle brush's fill flag on every show and keeps the stroke width slider and spin box
// in step; an export reads the chosen values through the const operations.
class DialogExportSvg : public QDialog {
    Q_OBJECT

public:
    explicit DialogExportSvg(QWidget* parent);
    ~DialogExportSvg() override;

    // -1, 0, 1, 2 or 3 for the detail slider at 1 to 5.
    int GetDetailLevel() const;
    // -1, -1, 0, 0, 1 for the detail slider at 1 to 5 with the fill flag on; 0 with it off.
    int GetColumnsDetailLevel() const;
    int GetMeshRows() const;
    int GetMeshColumns() const;
    // The Vorle brush's fill flag as the dialog reads it.
    bool IsFillEnabled() const { return IsFillOn(); }
    // 0 square, 1 horizontal slices, 2 vertical slices.
    int GetShape() const;
    bool IsConstantOpacity() const;
    float GetConstantOpacity() const;
    bool IsStrokeEnabled() const;
    float GetStrokeWidth() const;
    float GetStrokeOpacity() const;

    void SetStrokeEnabled(bool on) { OnStrokeEnabledToggled(on); }
    void SetShapeEnabled(bool on);
    // Enables the shape and stroke controls from the fill flag.
    void UpdateUi();

    // The form, for the main window's wiring and for tests.
    Ui_DialogExportSvg* GetUi() const { return mUi.get(); }

    PainterQtInterface* mPainter = nullptr;
    SvgExportSource mSource;

public slots:
    void OnStrokeEnabledToggled(bool on);
    void OnStrokeWidthChanged(int value);
    void OnStrokeWidthChanged(double value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool IsFillOn() const;

    std::unique_ptr<Ui_DialogExportSvg> mUi;
    bool mShapeEnabled = true;
    double mStrokeWidthRatio = 0.0;
};
