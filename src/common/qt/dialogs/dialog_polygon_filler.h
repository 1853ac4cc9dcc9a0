#pragma once

#include "model/vector/editor_path.h"

#include <QDialog>

#include <vector>

class QDialogButtonBox;
class QLabel;
class Spinbox;

// The HiRes renderer's options: the detail (1 to 5) of the polygon fill the Vorle strokes of one vector
// layer are rendered with, and how many polygons that makes, updated as the detail changes and at every
// opening. The layer lives in the painter thread: the dialog counts a copy of its strokes and keeps the
// document's serial number and the layer's id, by which the rendering finds it again. Accepting asks for
// the rendering; the main window runs it.
class DialogPolygonFiller : public QDialog {
    Q_OBJECT

public:
    explicit DialogPolygonFiller(QWidget* parent);
    ~DialogPolygonFiller() override;

    // The layer the next opening is for: its document, its id and a copy of its strokes.
    void SetLayer(quint64 document, int layerId, std::vector<EditorPath> strokes);
    quint64 GetDocument() const { return mDocument; }
    int GetLayerId() const { return mLayerId; }
    int GetDetail() const;
    // The polygons of the layer's Vorle strokes at the chosen detail; -1 before a layer was given.
    qint64 CountPolygons() const;

public slots:
    int exec() override;
    void open() override;
    // Shows the count for the current detail; before a layer was given the label keeps its text.
    void UpdatePolygonsCount();

private:
    quint64 mDocument = 0;
    int mLayerId = -1;
    std::vector<EditorPath> mStrokes;
    Spinbox* mSpinboxDetail;
    QLabel* mLabelPolygonsCount;
    QLabel* mLabelNote;
    QDialogButtonBox* mButtonBox;
};
