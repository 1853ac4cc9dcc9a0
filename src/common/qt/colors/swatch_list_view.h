#pragma once

#include <QListView>
#include <QPoint>

class StyleNoFocusRect;

// What the colour and gradient libraries' views share: a wrapping icon grid with one selected row that
// is reordered by dragging inside it, draws no focus frame, leaves the paging keys to its owner and
// reports a completed click (press and release on one item) as a row.
class SwatchListView : public QListView {
    Q_OBJECT

public:
    explicit SwatchListView(QWidget* parent = nullptr);
    ~SwatchListView() override;

    int GetSelectedRow() const;
    // One row of items in the frame. A scroll area counts its scroll bars in its least size, but these are
    // off until the items overflow (UpdateScrollBarPolicy): the rows past the first scroll instead, and the
    // grid gives up its room to the fixed rows beside it before they leave the panel.
    QSize minimumSizeHint() const override;
    // Vertical scroll bar off when the last item fits, as needed otherwise.
    void UpdateScrollBarPolicy();

signals:
    void SelectionChanged(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Keeps where a left press happened and, on the left release, emits SelectionChanged when both
    // were on the same item.
    void RememberPress(const QMouseEvent* event);
    void ReportClick(const QMouseEvent* event);
    QPoint GetPressPosition() const { return mPressPosition; }

private:
    StyleNoFocusRect* mStyle = nullptr;
    QPoint mPressPosition;
};
