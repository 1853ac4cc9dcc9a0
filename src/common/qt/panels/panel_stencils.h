#pragma once

#include "core/bounding_box.h"
#include "qt/widgets/item_delegates.h"

#include <QImage>
#include <QModelIndex>
#include <QWidget>

#include <memory>

class AffineTransform;
class EditorPositionItemDelegate;
class ListViewDropSort;
class PainterInterface;
class QAction;
class QFileDialog;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class StencilsListModel;
class StencilsManager;

// The stencils panel's widget tree, written by hand in the way a Designer form is generated: setupUi
// builds it on the panel and connects the on_<object>_<signal> slots by name.
class Ui_PanelStencils {
public:
    QVBoxLayout* verticalLayout_2;
    QWidget* frame;
    QVBoxLayout* verticalLayout_5;
    ListViewDropSort* listStencils;
    QHBoxLayout* horizontalLayout;
    QPushButton* buttonHide;
    QSpacerItem* horizontalSpacer;
    QPushButton* buttonImport;
    QPushButton* buttonRemove;

    void setupUi(QWidget* PanelStencils);
    void retranslateUi(QWidget* PanelStencils);
};

// The library list's compact items: the thumbnail alone, at the view's icon size, in the tile frame all
// library lists share.
class StencilsSmallItemDelegate : public ListViewItemDelegateInterface {
public:
    StencilsSmallItemDelegate(ListViewDropSort* view, const QString& name);
    ~StencilsSmallItemDelegate() override;
    void PaintContent(const QRectF& rect, QPainter* painter, const QModelIndex& index) const override;
    QSize ContentSize() const override;

private:
    ListViewDropSort* mpView;
};

// The content of the Stencils dock: the stencil library as thumbnails. A click puts the stencil on the
// canvas through the painter's stencils manager; an image file, the current layer or the selection
// becomes a new library stencil (the last two also land on the canvas over what they were made of); a
// library stencil can be removed; the stencils on the canvas are shown or hidden, kept active while
// hidden, or all removed. Whether the stencils count as shown is read from the hide button.
class PanelStencils : public QWidget {
    Q_OBJECT
public:
    // The library folder defaults to "<data folder>/Stencils".
    explicit PanelStencils(QWidget* parent, const QString& libraryFolder = QString());
    ~PanelStencils() override;

    // Stored by the main window before PainterInitializationFinished; null releases it.
    void SetPainter(PainterInterface* painter) { mpPainter = painter; }
    PainterInterface* GetPainter() const { return mpPainter; }
    // Loads the library and joins the stencils manager to it.
    void PainterInitializationFinished();
    void UpdateShortcutTooltips();
    // The process's folder of removed stencils goes at exit.
    static bool RemoveTempStencilsFolder();
    bool LoadStencilsOnce();

    // A picture file as an 8-bit grey coverage mask; false when it cannot be read.
    static bool LoadStencilMask(const QString& path, QImage* mask);
    // Brightness for a picture of one alpha throughout, 255 - alpha otherwise.
    static void ImageToStencilMask(const QImage& source, QImage* mask);
    // Puts the library stencil of a row on the canvas; with a placement, there.
    bool PutStencilOnCanvas(int row, const AffineTransform* placement);
    // Step 2 of the stencil from the layer: in the GUI thread with the captured copy.
    void FinishStencilFromLayer(const QImage& copy, const QString& name, const BoundingBox<int>& box,
                                bool layerEmpty);
    // The stencil from a selection mask (8-bit, 255 fully selected).
    void FinishStencilFromSelection(const QImage& selection);

    StencilsListModel* GetListModel() const { return mpListModel; }
    ListViewDropSort* GetListView() const;
    QPushButton* GetHideButton() const;
    QPushButton* GetImportButton() const;
    QPushButton* GetRemoveButton() const;
    QFileDialog* GetImportDialog() const { return mpImportDialog; }
    QAction* GetLargeIconsAction() const { return mpActionLargeIcons; }
    QAction* GetRemoveAllAction() const { return mpActionRemoveAll; }
    QAction* GetKeepActiveAction() const { return mpActionKeepActive; }

public slots:
    void OnStencilsShown(bool shown);
    void OnDpiChanged(int dpi);
    void OnListStencilsClicked(const QModelIndex& index);
    void OnImportDialogAccepted();
    void on_buttonHide_clicked();
    void on_buttonImport_clicked();
    void on_buttonRemove_clicked();
    void CreateStencilFromCurrentLayer();
    void CreateStencilFromSelection();
    void SetListStencilsItems(bool large);
    void OnKeepHiddenStencilsActiveTriggered(bool keep);

private:
    std::shared_ptr<StencilsManager> GetManager() const;
    void CreateTitleBarMenu(QWidget* parent);
    void RegisterWidgetSettings();
    void OnRemoveAllStencils();
    void ApplyIconSize();

    std::unique_ptr<Ui_PanelStencils> ui;
    StencilsListModel* mpListModel = nullptr;
    PainterInterface* mpPainter = nullptr;
    EditorPositionItemDelegate* mpLargeDelegate = nullptr;
    StencilsSmallItemDelegate* mpSmallDelegate = nullptr;
    QFileDialog* mpImportDialog = nullptr;
    QAction* mpActionLargeIcons = nullptr;
    QAction* mpActionRemoveAll = nullptr;
    QAction* mpActionKeepActive = nullptr;
    bool mLibraryLoaded = false;
};
