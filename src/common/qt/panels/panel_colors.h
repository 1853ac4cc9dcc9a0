#pragma once

#include <QColor>
#include <QModelIndex>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ColorSet;
class ColorSetListModel;
class ColorsModelPalette;
class ColorsModelRecent;
class ColorsView;
class Painter;
class PaletteColorItemDelegate;
class QAction;
class QFileDialog;
class QResizeEvent;
class Ui_PanelColors;

// The content of the Color Set dock: the basic-colour button and the recently used colours, the colours
// of the current colour set with Mix Color, Use Color Tracing, Order by Hue, Add Color and Remove Color,
// and the thumbnails of all colour sets with Add, Duplicate and Remove Color Set. Colour choices leave
// through signals; the main window connects them to the colour panel and the painter.
class PanelColors : public QWidget {
    Q_OBJECT

public:
    explicit PanelColors(QWidget* parent = nullptr);
    // Over the colour sets of another folder (tests); the settings are read and written as usual.
    PanelColors(const QString& colorsFolder, QWidget* parent);
    ~PanelColors() override;

    void SetPainter(Painter* painter) { mpPainter = painter; }
    Painter* GetPainter() const { return mpPainter; }
    void PainterInitializationFinished();
    void UpdateTooltips();
    // The colour of a stroke that a paint tool started: to the front of the recent colours.
    void AddRecentColor(const QColor& color);
    void SetUseColorTracingChecked(bool on);
    void SelectColorSet(int row);
    void ApplyIconSize();
    void UpdateRecentIconSize();
    // 0 hides the colour names, 1 shows them; other values only refresh the list.
    void SetColorNamesMode(int mode);
    // The entries of the dock's title-bar menu; none when the parent is not a dock with a title bar.
    void AddTitleBarActions(QWidget* parent);

    // The colour-set commands.
    void CreateEmptyColorSet(const QString& name);
    void CreateDefaultColorSet();
    // A set of the default set's name is in the list (made by an earlier start).
    bool HasDefaultColorSet() const;
    void DuplicateColorSet();
    void CreateColorSetFromRecentColors();
    // A set of the picture's main colours, named after the file; false (and an error shown) when the
    // picture gives none.
    bool CreateColorSetFromPicture(const QString& path);
    // At most 16 colours of the picture, in hue order; false with a user text in error when none.
    static bool CreateColorsFromPicture(const QString& path, std::vector<QColor>& colors, QString* error);
    QSize sizeHint() const override;

    ColorsModelPalette* GetColorsModel() const { return mpColorsModel; }
    ColorsModelRecent* GetRecentModel() const { return mpRecentModel; }
    ColorsView* GetColorsView() const { return mpColorsView; }
    ColorsView* GetRecentView() const { return mpRecentView; }
    ColorSetListModel* GetColorSetListModel() const { return mpColorSetListModel; }
    // The colour dialog of the basic-colour button; replaceable for runs without a person.
    using ColorDialog = std::function<QColor(const QColor& initial, QWidget* parent)>;
    void SetColorDialog(const ColorDialog& dialog) { mColorDialog = dialog; }
    // The yes/no question before a set is removed; replaceable for runs without a person.
    using Question = std::function<bool(QWidget* parent, const QString& title, const QString& text)>;
    void SetQuestion(const Question& question) { mQuestion = question; }
    QFileDialog* GetOpenPictureDialog() const { return mpOpenPictureDialog; }
    QAction* GetLargeIconsAction() const { return mpActionLargeIcons; }
    QAction* GetShowColorNamesAction() const { return mpActionShowColorNames; }
    int GetLayoutMode() const { return mLayoutMode; }

signals:
    void ColorClicked();
    void SetUseColorTracing(bool isUsedColorTracing);
    void ColorsViewClicked(QColor color);
    void SelectedColorChanged(QColor color);
    void SelectedColorRecentChanged(QColor color);
    void MixModeToggled(bool on);

public slots:
    void OnCColorChanged(QColor color);
    void OnDpiChanged(int dpi);
    void on_buttonBasicColor_clicked();
    void on_buttonRemoveColor_clicked();
    void on_buttonColorOrder_toggled(bool hueOrder);
    void ColorsViewItemClicked(const QModelIndex& index);
    void ColorsViewRecentItemClicked(const QModelIndex& index);
    void OnColorsViewIndexChanged(const QModelIndex& index);
    void OnColorsViewRecentIndexChanged(const QModelIndex& index);
    void on_buttonSaveColor_clicked();
    void on_buttonUseColorTracing_toggled(bool on);
    void on_buttonMixColor_clicked(bool on);
    void on_buttonColorSetCreate_clicked();
    void on_buttonColorSetRemove_clicked();
    void on_buttonColorSetDuplicate_clicked();
    void OnColorSetsView_currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnColorsModel_ColorsChanged();
    void OnOpenPictureDialogAccepted();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build(const QString& colorsFolder);
    void UpdateLayoutOrientation(bool force);
    void ApplyColorNames(bool shown);
    // The chosen set's name beside the sets' buttons, after a switch or a rename.
    void ShowColorSetName();
    int CurrentSetRow() const;
    int InsertAndSelect(const ColorSet& set);

    std::unique_ptr<Ui_PanelColors> ui;
    ColorsModelPalette* mpColorsModel = nullptr;
    ColorsView* mpColorsView = nullptr;
    ColorsModelRecent* mpRecentModel = nullptr;
    ColorsView* mpRecentView = nullptr;
    ColorSetListModel* mpColorSetListModel = nullptr;
    QAction* mpActionLargeIcons = nullptr;
    QAction* mpActionShowColorNames = nullptr;
    bool mColorClicked = false;
    Painter* mpPainter = nullptr;
    std::shared_ptr<PaletteColorItemDelegate> mpColorsDelegate;
    std::shared_ptr<PaletteColorItemDelegate> mpRecentDelegate;
    QFileDialog* mpOpenPictureDialog = nullptr;
    int mLayoutMode = 2;
    bool mLargeIcons = false;
    ColorDialog mColorDialog;
    Question mQuestion;
    QString mColorsFolder;
};
