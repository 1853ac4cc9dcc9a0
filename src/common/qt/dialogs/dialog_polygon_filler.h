#pragma once

#include <QDialog>

class PainterQtInterface;
class QDialogButtonBox;
class QLabel;
class Spinbox;

// The HiRes renderer's options: the detail (1 to 5) of the polygon fill the Vorle strokes of the current
// vector layer are rendered with, and how many polygons that makes, updated as the detail changes and at
// every opening. Accepting asks for the rendering; the main window runs it.
class DialogPolygonFiller : public QDialog {
    Q_OBJECT

public:
    explicit DialogPolygonFiller(QWidget* parent);
    ~DialogPolygonFiller() override;

    void SetPainter(PainterQtInterface* painter) { mpPainter = painter; }
    int GetDetail() const;
    // The polygons of the current vector layer's Vorle strokes at the chosen detail; -1 without a
    // painter or a current vector layer.
    qint64 CountPolygons() const;

public slots:
    int exec() override;
    void open() override;
    // Shows the count for the current detail; without a vector layer the label keeps its text.
    void UpdatePolygonsCount();

private:
    PainterQtInterface* mpPainter = nullptr;
    Spinbox* mSpinboxDetail;
    QLabel* mLabelPolygonsCount;
    QLabel* mLabelNote;
    QDialogButtonBox* mButtonBox;
};
