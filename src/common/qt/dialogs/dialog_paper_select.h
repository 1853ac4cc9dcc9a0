#pragma once

#include <QColor>
#include <QDialog>
#include <QModelIndex>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

class ColorsModel;
class PaperListModel;
class PaperSelectionModel;
class QHideEvent;
class QListWidgetItem;
class QShowEvent;
class Ui_DialogPaperSelect;

// "Select Canvas": the paper of an artwork, chosen from the user's paper library (the PNG files of
// "<data folder>/Papers"), a canvas colour from "Colors/paper.colors" and three numbers: texture
// visibility (0 to 1), texture scale (0.5 to 4) and paint structure (0 to 0.003). It also edits both
// libraries; those edits act at once, Cancel only discards the choice. The main window keeps one; a
// client calls the five setters, exec(), and only when exec() returned Accepted the five getters.
// GUI thread only.
class DialogPaperSelect : public QDialog {
    Q_OBJECT
public:
    explicit DialogPaperSelect(QWidget* parent = nullptr);
    ~DialogPaperSelect() override;

    // Takes effect at the next show: the texture with this absolute path is selected then.
    void SetPaperTexture(const QString& path);
    // Selects the first equal colour, or adds the colour to the list and selects it.
    void SetCanvasColor(const QColor& color);
    void SetTextureStrength(float value);
    void SetPaperScale(float value);
    void SetPaintStructureStrength(float value);

    // The chosen texture's absolute path; "" when none is current.
    QString GetPaperFileName() const;
    // Opaque white when no colour is selected.
    QColor GetPaperColor() const;
    float GetTextureStrength() const;
    float GetPaperScale() const;
    float GetPaintStructureStrength() const;

    // Re-reads the folder and the stored order at the list's icon size; row 0 becomes current.
    void ReloadPapers();

    // "<data folder>/Papers/Aquarelle.png", whether or not it exists.
    static QString GetDefaultPaperPath();
    // A width x height opaque picture of the canvas colour shifted by the texture's brightness (its
    // top-left corner, unscaled): canvas + gain * (r + g + b) / 765 - offset per channel. Falls back to
    // the default paper, then to the first file of the papers folder; null when nothing loads.
    static QPixmap CreatePaperPreview(const QString& path, const QColor& canvasColor, int width, int height,
                                      float gain, float offset);

    Ui_DialogPaperSelect* GetUi() const { return ui; }
    PaperListModel* GetPapersModel() const { return papersModel; }
    ColorsModel* GetColorsModel() const { return colorsModel; }

    // What the buttons ask the user; the toolkit's own boxes unless a test replaces them.
    std::function<QStringList(QWidget* parent)> askTextureFiles;
    std::function<QColor(const QColor& start, QWidget* parent)> askColor;
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> askQuestion;

public slots:
    void OnPaperItemDoubleClicked(QListWidgetItem* item);
    void on_buttonAddColor_clicked();
    void on_buttonRemoveColor_clicked();
    void on_buttonAddTexture_clicked();
    void on_buttonRemoveTexture_clicked();
    void ColorsViewItemClicked(const QModelIndex& index);
    void ColorsViewSelectionChanged(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SelectCurrentPaper();
    bool SelectPaperByPath(const QString& path);

    Ui_DialogPaperSelect* ui;
    ColorsModel* colorsModel = nullptr;
    PaperSelectionModel* paperSelectionModel = nullptr;
    PaperListModel* papersModel = nullptr;
    QString paperTexture;
};
