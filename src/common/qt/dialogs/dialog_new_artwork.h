#pragma once

#include "model/layers/canvas.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class DialogPaperSelect;
class QAbstractButton;
class QListWidgetItem;
class QShowEvent;
class Ui_DialogNewArtworkBase;

// The modal dialog in which the user sets a picture's size before it is made or resized: width and
// height in pixels, centimetres or inches at a DPI, an optional aspect lock, the canvas-size presets of
// "Presets/paper.presets" and the paper. Its values live in the settings group "new": read at every
// exec, written when it is accepted (before any outside receiver of accepted() runs). GUI thread only.
class DialogNewArtworkBase : public QDialog {
    Q_OBJECT

public:
    explicit DialogNewArtworkBase(QWidget* parent);
    ~DialogNewArtworkBase() override;

    // Presets the dialog from an existing picture (pixels, without the margin; the margin in pixels).
    void SetValues(float width, float height, Units::Enum units, int safeBoundaryPixels);
    // Checks the unit's button without converting the shown values.
    void SetUnits(Units::Enum units);

    float GetWidth() const { return mWidth; }
    float GetHeight() const { return mHeight; }
    // Whether the size, DPI and unit are those the last exec opened with: nothing was changed.
    bool IsAsOpened() const;
    // Puts back the size, unit and DPI stored before the last OK: for a size the set-up then refused.
    void RestoreStoredSize();
    // What OK and Return ask before the dialog closes: false (after saying why) keeps it open with what
    // was typed, for the user to correct. None: every size is taken.
    void SetAcceptCheck(std::function<bool(const DialogNewArtworkBase&)> check);
    int GetDpi() const;
    Units::Enum GetUnits() const;
    int GetSafeBoundary() const;
    int GetBackgroundIndex() const { return mBackgroundIndex; }
    QColor GetBackgroundColor() const;
    bool IsLoopAnimation() const;

    // The paper chosen for a new artwork.
    QString GetPaperFilename() const { return mBgPaperFilename; }
    QColor GetPaperColor() const { return mBgPaperColor; }
    float GetPaperTextureStrength() const { return mPaperTextureStrength; }
    float GetPaperScale() const { return mPaperScale; }
    float GetPaintStructureStrength() const { return mPaintStructureStrength; }

    // The paper of an artwork that exists (scene settings): shown and edited instead of the stored
    // paper of new artworks, which then stays as it is.
    void SetPaper(const QString& filename, const QColor& color, float textureStrength, float scale,
                  float structureStrength);

    // The paper dialog the paper button opens; none (the button does nothing) until one is attached.
    // The scene settings show no paper button without one.
    void SetDialogPaperSelect(DialogPaperSelect* dialog);

    // The form, for the owner's tests and for the subclasses.
    Ui_DialogNewArtworkBase* GetUi() const { return ui; }

    // The background colour of an index of the background box (opaque black for an unknown one).
    static QColor BackgroundColorOf(int index, const QColor& custom);

public slots:
    int exec() override;
    // Closes as accepted only when the accept check takes the values.
    void accept() override;
    void on_comboboxBgColor_activated(int index);
    void on_spinboxDpi_valueChanged(int value);
    void on_spinboxWidth_valueChanged(double value);
    void on_spinboxHeight_valueChanged(double value);
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_buttonBgColor_clicked();
    void on_buttonBgPaper_clicked();
    void on_buttonGroup_buttonToggled(int id, bool checked);
    void on_listWidgetPreset_itemClicked(QListWidgetItem* item);
    void on_buttonNewPreset_clicked();
    void on_buttonRemovePreset_clicked();
    void on_switchWidthHeight_clicked();
    void OnAccepted();
    void UpdateBgPaperPreview();

public:
    // Fills the dialog from the settings; the new-artwork variant also reads the stored size and unit.
    virtual void LoadSettings();

    // The presets file: the data folder's "/Presets/paper.presets".
    static QString PresetsFilePath();

protected:
    void showEvent(QShowEvent* event) override;
    // The DPI the dialog starts from; the stored one of the last new artwork unless a variant knows better.
    virtual int StartingDpi(int storedDpi) const { return storedDpi; }

    void LoadPresets();
    void UpdateUnitRanges();
    void UpdateSizeInfo(bool unitsToggled);
    void OnSizeEdited(bool unitsToggled);
    // No preset stays chosen in the list; the name field shows the name.
    void DropPresetChoice(const QString& name);
    void LoadPaperSettings();
    void SavePaperSettings();
    void PlaceOverMainWindow();

    Ui_DialogNewArtworkBase* ui;
    float mHeight = 0.0f;
    float mWidth = 0.0f;
    // The paper button shows only while a paper dialog stands behind it.
    bool mPaperButtonNeedsDialog = false;

private:
    std::function<bool(const DialogNewArtworkBase&)> mAcceptCheck;
    DialogPaperSelect* mpDialogPaperSelect = nullptr;
    bool mPaperFromOwner = false;
    int mBackgroundIndex = 3;
    QColor mCustomBgColor = QColor(0, 0, 0, 0);
    QString mBgPaperFilename;
    QColor mBgPaperColor;
    float mPaperTextureStrength = 1.0f;
    float mPaperScale = 1.0f;
    float mPaintStructureStrength = 0.02f;
    std::vector<QStringList> mPresets;
    int mUnitButtonId = -1;
    float mMaxHeight = 99999.0f;
    float mMaxWidth = 99999.0f;
    float mAspectRatio = 1.0f;
    bool mWidthChanging = false;
    bool mHeightChanging = false;
    // The pixels a size field was last filled from, with what it then showed: while it still shows that
    // at the same DPI and unit it stands for those pixels, so a size shown in cm or inches comes back
    // to the same pixels.
    struct FilledSide {
        double shown = -1.0;
        float pixels = 0.0f;
        int dpi = 0;
        int unitId = -2;
    };
    FilledSide mFilledWidth, mFilledHeight;
    void RememberFilled();
    // What the last exec opened with.
    float mOpenedWidth = -1.0f, mOpenedHeight = -1.0f;
    int mOpenedDpi = -1;
    Units::Enum mOpenedUnits = Units::PIXELS;
    // The stored "new" size, unit and DPI before the last OK wrote them (empty: none was stored).
    QVariant mStoredBefore[4];
};

// "New Artwork": starts from the size, unit and DPI used last time.
class DialogNewArtwork : public DialogNewArtworkBase {
    Q_OBJECT

public:
    explicit DialogNewArtwork(QWidget* parent);
    void LoadSettings() override;
};

// "Scene Settings": the owner fills it with the current picture's size (SetValues) and resolution
// (SetDpi) before exec; the aspect lock starts on.
class DialogResizeArtwork : public DialogNewArtworkBase {
    Q_OBJECT

public:
    explicit DialogResizeArtwork(QWidget* parent);
    // Whether corona fields are scaled with the picture.
    bool IsScaleMagnets() const;
    // The picture's own resolution, which the dialog shows instead of the last new artwork's.
    void SetDpi(float dpi);

protected:
    int StartingDpi(int storedDpi) const override { return mPictureDpi > 0 ? mPictureDpi : storedDpi; }

private:
    int mPictureDpi = 0;
};
