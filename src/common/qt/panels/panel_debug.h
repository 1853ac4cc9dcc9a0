#pragma once

#include <QWidget>

#include <memory>

class Painter;
class Parameter;
class ParametersPtrMap;
class QFrame;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

// The debug panel's widget tree: a title group with an empty grid the panel fills.
class Ui_PanelDebug {
public:
    QVBoxLayout* verticalLayout;
    QWidget* frameFluid;
    QVBoxLayout* verticalLayoutEraser_6;
    QFrame* line_10;
    QLabel* label_6;
    QGridLayout* gridLayoutFluid;
    QSpacerItem* verticalSpacer;

    void setupUi(QWidget* PanelDebug);
    void retranslateUi(QWidget* PanelDebug);
};

// A developer panel: one row of label, slider and spin box per numeric parameter of the watercolour
// simulation, bound both ways, so its constants can be tuned while painting. Only a debug session has it.
class PanelDebug : public QWidget {
    Q_OBJECT

public:
    explicit PanelDebug(QWidget* parent = nullptr);
    ~PanelDebug() override;

    void SetPainter(Painter* painter) { mpPainter = painter; }
    // Builds the rows; a second call appends a new set below the old one.
    void PainterInitializationFinished();
    void ArtworkInitializationFinished() {}
    QGridLayout* GetGrid() const;

signals:
    void ParametersChanged();

public slots:
    bool OnKeyPress(QKeyEvent*) { return false; }
    bool OnKeyRelease(QKeyEvent*) { return false; }

private:
    std::unique_ptr<Ui_PanelDebug> ui;
    Painter* mpPainter = nullptr;
    std::unique_ptr<ParametersPtrMap> mBindings;
};

// Appends one row (label, slider, spin box without buttons) bound to the parameter over min..max.
void add_parameter_slider_row(QWidget* parent, ParametersPtrMap* bindings, QGridLayout* grid,
                              Parameter* parameter, const QString& label, float min, float max);
