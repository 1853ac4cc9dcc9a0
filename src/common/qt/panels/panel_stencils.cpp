/*
 * Runs the stencil panel: a list of library stencils that a click puts on the canvas, with
 * commands to import a picture or to make a stencil from the current layer or selection. All three
 * sources end in ImageToStencilMask and the list model's AddImage, and the layer and selection
 * paths then also place the new stencil where its content came from. The stencils on the canvas
 * belong to the manager reached through the painter, and the panel mirrors its shown state in
 * buttonHide. The library is loaded once, from the DPI callback registered when the painter is
 * ready.
 */
#include "qt/panels/panel_stencils.h"

#include "core/affine_transform.h"
#include "core/dbg.h"
#include "core/exec_in_thread.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "model/image/image.h"
#include "model/image/image_qt_conversions.h"
#include "model/image/qimage_utils.h"
#include "model/layers/layer_bitmap.h"
#include "model/layers/layer_manager.h"
#include "model/painter_interface.h"
#include "model/stencils/stencil_files.h"
#include "painter/stencils_manager.h"
#include "qt/canvas/glwidget.h"
#include "qt/canvas/selection_overlay.h"
#include "qt/canvas/transform_overlay_interface.h"
#include "qt/keyboard/keyboard_action_manager.h"
#include "qt/presets/stencils_list_model.h"
#include "qt/widgets/dpi_manager.h"
#include "qt/widgets/list_view_drop_sort.h"
#include "qt/widgets/titlebar_widget.h"
#include "qt/widgets/widget_states.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Icon sizes of the two item kinds at 96 dpi.
constexpr int kLargeIconSide = 74;
// Used for the compact list, where StencilsSmallItemDelegate draws the items.
constexpr int kSmallIconSide = 51;
// The margin around a stencil made of a layer or a selection: the stencil covers beyond the content.
constexpr int kStencilMargin = 60;

// The object name matters beyond styling: on_buttonHide_clicked and its siblings are connected
// through it at the end of setupUi. Equal minimum and maximum hold the button at 24x24.
QPushButton* stencils_button(QWidget* parent, const char* name, const char* icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(QSize(24, 24));
    button->setMaximumSize(QSize(24, 24));
    button->setText(QString());
    QIcon image;
    image.addFile(QString::fromLatin1(icon), QSize(), QIcon::Normal, QIcon::Off);
    button->setIcon(image);
    return button;
}

} // namespace

// ------------------------------------------------------------------------------------- the form

void Ui_PanelStencils::setupUi(QWidget* PanelStencils)
{
    // Keeps a name that the caller has already set.
    if (PanelStencils->objectName().isEmpty())
        PanelStencils->setObjectName(QStringLiteral("PanelStencils"));
    PanelStencils->resize(326, 318);
    PanelStencils->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    verticalLayout_2 = new QVBoxLayout(PanelStencils);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    frame = new QWidget(PanelStencils);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    verticalLayout_5 = new QVBoxLayout(frame);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);

    listStencils = new ListViewDropSort(frame);
    listStencils->setObjectName(QStringLiteral("listStencils"));
    // Set through the Qt property, which has the same effect as calling
    // setDropIndicatorShown(false).
    listStencils->setProperty("showDropIndicator", QVariant(false));
    listStencils->setDragDropOverwriteMode(true);
    listStencils->setDragDropMode(QAbstractItemView::InternalMove);
    listStencils->setDefaultDropAction(Qt::MoveAction);
    listStencils->setSelectionMode(QAbstractItemView::SingleSelection);
    listStencils->setMovement(QListView::Snap);
    listStencils->setResizeMode(QListView::Adjust);
    listStencils->setLayoutMode(QListView::Batched);
    // Icon mode brings its own defaults for wrapping and flow, but leaves alone what was set
    // explicitly, such as the snapping movement and the resize mode above.
    listStencils->setViewMode(QListView::IconMode);
    // Lets the view measure one item and use that size for all, which holds because every item is
    // laid out with the same icon size.
    listStencils->setUniformItemSizes(true);
    listStencils->setWordWrap(true);
    verticalLayout_5->addWidget(listStencils);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(4, 4, 4, 4);
    buttonHide = stencils_button(frame, "buttonHide", ":/icons/final/hires/tav-eye-stencil.png");
    buttonHide->setCheckable(true);
    // Checked means that stencils are shown, in spite of the button's name. The clicked and
    // placing code below reads the state in that sense.
    buttonHide->setChecked(true);
    horizontalLayout->addWidget(buttonHide);
    horizontalSpacer = new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    buttonImport = stencils_button(frame, "buttonImport", ":/icons/final/hires/layer-import.png");
    horizontalLayout->addWidget(buttonImport);
    buttonRemove = stencils_button(frame, "buttonRemove", ":/icons/final/hires/layer-remove-2.png");
    horizontalLayout->addWidget(buttonRemove);
    verticalLayout_5->addLayout(horizontalLayout);
    verticalLayout_2->addWidget(frame);

    retranslateUi(PanelStencils);
    // Needs the finished children and their names, so it stays at the end. The list is not
    // connected here, since its slot does not follow the naming pattern; the panel's constructor
    // does that.
    QMetaObject::connectSlotsByName(PanelStencils);
}

void Ui_PanelStencils::retranslateUi(QWidget*)
{
    buttonHide->setToolTip(QCoreApplication::translate("PanelStencils", "Show | Hide Stencils"));
    buttonImport->setToolTip(QCoreApplication::translate("PanelStencils", "Create Stencil from Image File"));
    buttonRemove->setToolTip(QCoreApplication::translate("PanelStencils", "Remove Stencil from the Library"));
}

// ------------------------------------------------------------------------------------- compact items

StencilsSmallItemDelegate::StencilsSmallItemDelegate(ListViewDropSort* view, const QString& name)
    : ListViewItemDelegateInterface(view, name), mpView(view)
{
    mProperties.mTightMargin = false;
}

StencilsSmallItemDelegate::~StencilsSmallItemDelegate() = default;

// Follows the view's icon size, which ApplyIconSize sets, so a DPI change reaches the compact
// items without any state in the delegate.
QSize StencilsSmallItemDelegate::ContentSize() const
{
    return mpView ? mpView->iconSize() : QSize();
}

// Draws just the thumbnail, and draws nothing if the view has no stencil model, the rectangle
// rounds to zero, or there is no thumbnail.
void StencilsSmallItemDelegate::PaintContent(const QRectF& rect, QPainter* painter,
                                             const QModelIndex& index) const
{
    auto* model = mpView ? qobject_cast<StencilsListModel*>(mpView->model()) : nullptr;
    if (!model)
        return;
    const int w = int(std::lround(rect.width()));
    const int h = int(std::lround(rect.height()));
    if (w <= 0 || h <= 0)
        return;
    const QImage thumbnail = model->GetThumbnail(index);
    if (thumbnail.isNull())
        return;
    painter->save();
    // Keeps the proportions: a 200x100 thumbnail in a 50x50 content area becomes 50x25 and leaves
    // the lower half free.
    const QImage scaled = thumbnail.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // At the scaled size in the content's top-left corner.
    painter->drawImage(QRectF(rect.topLeft(), QSizeF(scaled.size())), scaled, QRectF(scaled.rect()));
    painter->restore();
}

// ------------------------------------------------------------------------------------- the panel

PanelStencils::PanelStencils(QWidget* parent, const QString& libraryFolder) : QWidget(parent)
{
    // The order below matters. The model and both delegates must exist before SetListStencilsItems
    // uses them, and the menu must be built before its Large Icons state is read.
    ui = std::make_unique<Ui_PanelStencils>();
    ui->setupUi(this);
    mpListModel = new StencilsListModel(this, libraryFolder);
    ui->listStencils->setModel(mpListModel);
    mpLargeDelegate = new EditorPositionItemDelegate(ui->listStencils);
    mpSmallDelegate = new StencilsSmallItemDelegate(ui->listStencils, QString());
    connect(ui->listStencils, &QAbstractItemView::clicked, this, &PanelStencils::OnListStencilsClicked);

    // The dialog opens in the folder of the last session, which the destructor stores under the
    // same key.
    Settings settings;
    settings.beginGroup(QStringLiteral("stencils"));
    const QString importPath = settings.value(QStringLiteral("import_path")).toString();
    settings.endGroup();
    mpImportDialog = new QFileDialog(this, tr("Import stencil"), importPath,
                                     tr("Image Files") + QStringLiteral(" (") + picture_file_patterns() +
                                         QLatin1Char(')'));
    mpImportDialog->setObjectName(QStringLiteral("importStencilDialog"));
    mpImportDialog->setDefaultSuffix(QStringLiteral("png"));
    mpImportDialog->setAcceptMode(QFileDialog::AcceptOpen);
    mpImportDialog->setFileMode(QFileDialog::ExistingFile);
    connect(mpImportDialog, &QDialog::accepted, this, &PanelStencils::OnImportDialogAccepted);

    CreateTitleBarMenu(parent);
    // Without a title bar menu there is no action to ask, and the list then uses large icons.
    SetListStencilsItems(!mpActionLargeIcons || mpActionLargeIcons->isChecked());
    // Comes last because restoring the stored choice may toggle the action, and that runs
    // SetListStencilsItems on the finished panel.
    RegisterWidgetSettings();
}

// The dialog and the list are children of this widget and are deleted by the base class after this
// body, so both can still be used here.
PanelStencils::~PanelStencils()
{
    Settings settings;
    settings.beginGroup(QStringLiteral("stencils"));
    settings.setValue(QStringLiteral("import_path"), mpImportDialog->directory().absolutePath());
    settings.endGroup();
    // The views hold the delegates by pointer.
    ui->listStencils->setItemDelegate(nullptr);
}

ListViewDropSort* PanelStencils::GetListView() const
{
    return ui->listStencils;
}
QPushButton* PanelStencils::GetHideButton() const
{
    return ui->buttonHide;
}
QPushButton* PanelStencils::GetImportButton() const
{
    return ui->buttonImport;
}
QPushButton* PanelStencils::GetRemoveButton() const
{
    return ui->buttonRemove;
}

// Returns null while no painter is set or when its stencil interface is not a StencilsManager.
// Callers must test the result, and the commands below do nothing in that case.
std::shared_ptr<StencilsManager> PanelStencils::GetManager() const
{
    // The painter hands the stencils out as the model's interface; the panel works with the whole manager.
    return mpPainter ? std::dynamic_pointer_cast<StencilsManager>(mpPainter->GetStencilsManagerInterface())
                     : nullptr;
}

// Looks up the dock around the given parent and adds the panel's entries to its title bar menu.
// Without a dock or a menu no action is created, which is why the other methods check the action
// pointers before use.
void PanelStencils::CreateTitleBarMenu(QWidget* parent)
{
    TitlebarWidget* titleBar = TitlebarWidget::OfDockAround(parent);
    QMenu* menu = titleBar ? titleBar->GetMenu() : nullptr;
    if (!menu)
        return;
    mpActionLargeIcons = menu->addAction(tr("Large Icons"));
    mpActionLargeIcons->setObjectName(QStringLiteral("actionLargeIcons"));
    mpActionLargeIcons->setCheckable(true);
    // Checked before the signal is connected, so building the menu does not run
    // SetListStencilsItems ahead of the constructor's own call.
    mpActionLargeIcons->setChecked(true);
    connect(mpActionLargeIcons, &QAction::toggled, this, &PanelStencils::SetListStencilsItems);
    menu->addSeparator();
    QAction* fromFile = menu->addAction(tr("Create Stencil from Image File"));
    fromFile->setObjectName(QStringLiteral("actionStencilFromFile"));
    connect(fromFile, &QAction::triggered, this, &PanelStencils::on_buttonImport_clicked);
    QAction* fromLayer = menu->addAction(tr("Create Stencil from Layer"));
    fromLayer->setObjectName(QStringLiteral("actionStencilFromLayer"));
    connect(fromLayer, &QAction::triggered, this, &PanelStencils::CreateStencilFromCurrentLayer);
    QAction* fromSelection = menu->addAction(tr("Create Stencil from Selection"));
    fromSelection->setObjectName(QStringLiteral("actionStencilFromSelection"));
    connect(fromSelection, &QAction::triggered, this, &PanelStencils::CreateStencilFromSelection);
    menu->addSeparator();
    mpActionKeepActive = menu->addAction(tr("Keep Stencils Active When Hidden"));
    mpActionKeepActive->setObjectName(QStringLiteral("actionKeepStencilsActive"));
    mpActionKeepActive->setCheckable(true);
    // Reacts to the user's choice only, since triggered is not emitted by setChecked.
    // PainterInitializationFinished passes the initial state to the manager.
    connect(mpActionKeepActive, &QAction::triggered, this,
            &PanelStencils::OnKeepHiddenStencilsActiveTriggered);
    menu->addSeparator();
    mpActionRemoveAll = menu->addAction(tr("Remove All Stencils from Canvas"));
    mpActionRemoveAll->setObjectName(QStringLiteral("actionRemoveAllStencils"));
    connect(mpActionRemoveAll, &QAction::triggered, this, [this](bool) { OnRemoveAllStencils(); });
}

void PanelStencils::RegisterWidgetSettings()
{
    // Not resettable, as every top-level entry: a reset to defaults leaves the user's choice here alone.
    auto entry = ApplicationSettings::Instance().AddWidget(this, false);
    if (!entry || !mpActionLargeIcons)
        return;
    entry->AddAction(mpActionLargeIcons, mpActionLargeIcons->isChecked());
    entry->Load();
}

// Switches delegate, editing and style together. In the large view a double click starts editing,
// while the compact view allows none. The itemSize property is also what ApplyIconSize reads, so
// it has to be set before that call.
void PanelStencils::SetListStencilsItems(bool large)
{
    ListViewDropSort* list = ui->listStencils;
    if (large) {
        list->setItemDelegate(mpLargeDelegate);
        list->setEditTriggers(QAbstractItemView::DoubleClicked);
        list->setProperty("itemSize", QStringLiteral("normal"));
    } else {
        list->setItemDelegate(mpSmallDelegate);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setProperty("itemSize", QStringLiteral("small"));
    }
    // Qt does not evaluate style sheet rules again when a dynamic property changes. Removing and
    // applying the style makes rules that depend on itemSize take effect.
    list->style()->unpolish(list);
    list->style()->polish(list);
    ApplyIconSize();
    list->update();
}

// Brings view and model to one scaled icon size. It runs after a change of item kind and after a
// change of DPI, and reads the kind from the itemSize property; anything other than "small" counts
// as large.
void PanelStencils::ApplyIconSize()
{
    ListViewDropSort* list = ui->listStencils;
    const bool large = list->property("itemSize").toString() != QLatin1String("small");
    const int side = DpiManager::Scale(large ? kLargeIconSide : kSmallIconSide);
    list->setIconSize(QSize(side, side));
    mpListModel->SetIconSize(list->iconSize());
    // The cells follow the new size.
    list->doItemsLayout();
}

// Connects the panel to the parts that need a ready painter. The DPI callback is registered even
// without a manager, because it is also what leads to the loading of the library.
void PanelStencils::PainterInitializationFinished()
{
    DpiManager::Instance().AddCallback(
        this, [this](int, int dpi) { OnDpiChanged(dpi); }, true);
    if (auto manager = GetManager()) {
        // The manager is shared and may live longer than this panel. The guarded pointer makes the
        // lookup return an empty path once the model is gone.
        QPointer<StencilsListModel> model(mpListModel);
        manager->SetLibraryLookup(
            [model](const QString& hash) { return model ? model->GetPathByHash(hash) : QString(); });
        // A repeated call of this method adds no second connection.
        connect(manager.get(), &StencilsManager::StencilsShown, this, &PanelStencils::OnStencilsShown,
                Qt::UniqueConnection);
        manager->SetKeepActiveWhenHidden(mpActionKeepActive && mpActionKeepActive->isChecked());
    }
}

// Sets the icon size first, so the model already has it when the library is loaded on the first
// call. Later calls change only the size.
void PanelStencils::OnDpiChanged(int)
{
    ApplyIconSize();
    LoadStencilsOnce();
}

// Returns true just for the call that did the loading. The list starts without a current item
// afterwards.
bool PanelStencils::LoadStencilsOnce()
{
    if (mLibraryLoaded)
        return false;
    mpListModel->Load();
    ui->listStencils->setCurrentIndex(QModelIndex());
    // Set before the warning below, so another DPI callback that arrives while the message is open
    // does not load the library again.
    mLibraryLoaded = true;
    const QStringList skipped = mpListModel->GetSkippedFiles();
    if (!skipped.isEmpty())
        show_warning(tr("Some files of the stencil library could not be read and are not listed:\n%1")
                         .arg(skipped.join(QLatin1Char('\n'))));
    return true;
}

// Replaces the tooltip from retranslateUi by one with the shortcut. If the action is not
// registered, the plain tooltip stays.
void PanelStencils::UpdateShortcutTooltips()
{
    const auto action = KeyboardActionManager::Instance().GetAction(QStringLiteral("show_stencils"));
    if (action)
        ui->buttonHide->setToolTip(tr("Show | Hide Stencils %1").arg(action->GetShortcutHint()));
}

// The result is always true and says nothing about whether a folder was there.
bool PanelStencils::RemoveTempStencilsFolder()
{
    // Never made just to be removed.
    StencilCacheFolder::Remove();
    return true;
}

// ------------------------------------------------------------------------------------- commands

void PanelStencils::OnStencilsShown(bool shown)
{
    ui->buttonHide->setChecked(shown);
    if (mpActionRemoveAll)
        mpActionRemoveAll->setEnabled(shown);
}

// Adds the library stencil of the given row to the canvas, using its file path and hash. The
// placement may be null, as it is for a click in the list; the layer and selection commands pass
// the position of their content. Returns false without a manager or for a row that does not exist.
bool PanelStencils::PutStencilOnCanvas(int row, const AffineTransform* placement)
{
    const auto manager = GetManager();
    const QModelIndex index = mpListModel->index(row, 0);
    if (!manager || !index.isValid())
        return false;
    const QString path = index.data(Qt::UserRole).toString();
    const QString hash = mpListModel->GetHash(index);
    // buttonHide tells whether stencils are visible now. If they are hidden, the other call is
    // used, so the new stencil does not join them unseen.
    if (ui->buttonHide->isChecked())
        return manager->AddStencil(path, hash, placement);
    return manager->AddStencilShowingHidden(path, hash, placement);
}

void PanelStencils::OnListStencilsClicked(const QModelIndex& index)
{
    if (index.isValid())
        PutStencilOnCanvas(index.row(), nullptr);
}

// Qt has already flipped the checked state when clicked arrives, so the button holds the new
// state. The manager takes the opposite sense, hence the negation.
void PanelStencils::on_buttonHide_clicked()
{
    const bool shown = ui->buttonHide->isChecked();
    if (mpActionRemoveAll)
        mpActionRemoveAll->setEnabled(shown);
    if (const auto manager = GetManager())
        manager->HideStencils(!shown);
}

void PanelStencils::on_buttonImport_clicked()
{
    // The rest happens in OnImportDialogAccepted through the accepted signal; cancelling leaves
    // everything as it was.
    mpImportDialog->exec();
}

// Adds the chosen picture to the library and makes it current, but does not put it on the canvas,
// unlike the layer and selection commands.
void PanelStencils::OnImportDialogAccepted()
{
    const QStringList files = mpImportDialog->selectedFiles();
    if (files.isEmpty())
        return;
    const QFileInfo file(files.first());
    // Remembers the folder even if the picture then fails to load; the destructor stores it for
    // the next session.
    mpImportDialog->setDirectory(file.absolutePath());
    QImage mask;
    if (!LoadStencilMask(file.absoluteFilePath(), &mask)) {
        show_error(tr("Cannot create stencil from file: %1").arg(file.absoluteFilePath()));
        return;
    }
    // baseName stops at the first dot, so "leaf.v2.png" is listed as "leaf".
    if (!mpListModel->AddImage(file.baseName(), mask)) {
        show_error(tr("Cannot add stencil from file: %1").arg(file.absoluteFilePath()));
        return;
    }
    // AddImage puts the new stencil at the top of the list, so row 0 is the one just added.
    ui->listStencils->setCurrentIndex(mpListModel->index(0, 0));
}

void PanelStencils::on_buttonRemove_clicked()
{
    // Acts on the list's current item. Stencils on the canvas are not addressed here;
    // OnRemoveAllStencils is the command for those.
    mpListModel->RemoveWithQuestion(ui->listStencils->currentIndex());
}

void PanelStencils::OnKeepHiddenStencilsActiveTriggered(bool keep)
{
    if (const auto manager = GetManager())
        manager->SetKeepActiveWhenHidden(keep);
}

void PanelStencils::OnRemoveAllStencils()
{
    if (const auto manager = GetManager())
        manager->RemoveAllStencils();
}

// load_image reports a failure by exception, which is turned into a log entry and a false result
// here. The caller shows the message to the user. An empty mask after conversion counts as failure
// too.
bool PanelStencils::LoadStencilMask(const QString& path, QImage* mask)
{
    QImage picture;
    try {
        load_image(picture, path);
    } catch (const std::exception& e) {
        print_warning(
            QStringLiteral("Stencil picture '%1' not read: %2").arg(path, QString::fromUtf8(e.what())));
        return false;
    }
    ImageToStencilMask(picture, mask);
    return !mask->isNull();
}

// The single conversion for imported files, layers and selections, so that a change to it affects
// all three alike.
void PanelStencils::ImageToStencilMask(const QImage& source, QImage* mask)
{
    qimage_to_mask(source, *mask);
}

// ------------------------------------------------------------------------------------- from the layer

void PanelStencils::CreateStencilFromCurrentLayer()
{
    if (!mpPainter)
        return;
    auto* canvas = dynamic_cast<GLWidget*>(mpPainter->GetCanvasWidget());
    if (TransformOverlayInterface* overlay = canvas ? canvas->GetTransformOverlay() : nullptr)
        overlay->Confirm();
    PainterInterface* painter = mpPainter;
    // The panel may be closed while the work is queued. The guarded pointer is tested only back in
    // the application's thread, where widgets are created and deleted.
    QPointer<PanelStencils> self(this);
    painter->ExecuteInPainterThread(
        [painter, self] {
            LayerManager* layers = painter->GetLayerManager();
            // A layer that is not a LayerBitmap, or has no image, ends the command without a
            // message.
            auto* layer = layers ? dynamic_cast<LayerBitmap*>(layers->GetCurrentLayer()) : nullptr;
            const Image* image = layer ? layer->GetImage() : nullptr;
            if (!image)
                return;
            BoundingBox<int> box = image->GetContentBox();
            const bool empty = box.IsEmpty();
            // An empty layer gives a blank stencil of the full image size. The flag travels along
            // so that the copy is not drawn later.
            if (empty)
                box = BoundingBox<int>(0, 0, image->GetWidth() - 1, image->GetHeight() - 1);
            QImage copy;
            if (!box.IsEmpty()) {
                // The box includes both its edges, hence the + 1: x from 100 to 299 is 200 pixels
                // wide.
                copy = QImage(box.x1 - box.x0 + 1, box.y1 - box.y0 + 1, QImage::Format_ARGB32);
                if (copy.isNull())
                    return;
                // A new QImage has undefined contents, so it is cleared before the layer's pixels
                // are copied in.
                copy.fill(Qt::transparent);
                copy_image_to_qimage(*image, copy, box);
            }
            const QString name = QString::fromStdString(layer->GetName());
            exec_in_thread(
                QCoreApplication::instance()->thread(),
                [self, copy, name, box, empty] {
                    if (self)
                        self->FinishStencilFromLayer(copy, name, box, empty);
                },
                false, "");
        },
        "stencil from layer");
}

// Frames the copy with a margin, adds it to the library and places it over its source. A content
// box of 100..299 by 50..149 gives a 320x220 picture at position 40, -10, so the content lies
// exactly where it was in the layer.
void PanelStencils::FinishStencilFromLayer(const QImage& copy, const QString& name,
                                           const BoundingBox<int>& box, bool layerEmpty)
{
    if (box.IsEmpty())
        return;
    const int w = box.x1 - box.x0 + 1 + 2 * kStencilMargin;
    const int h = box.y1 - box.y0 + 1 + 2 * kStencilMargin;
    QImage framed(w, h, QImage::Format_ARGB32);
    if (framed.isNull()) {
        show_error(tr("Cannot create stencil from current layer"));
        return;
    }
    // White with zero alpha, so the margin and the empty parts of the layer carry no paint.
    framed.fill(QColor(255, 255, 255, 0));
    // The inner block ends the painter before framed is read for the conversion.
    if (!layerEmpty && !copy.isNull()) {
        QPainter p(&framed);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(QPoint(kStencilMargin, kStencilMargin), copy);
    }
    QImage mask;
    ImageToStencilMask(framed, &mask);
    if (!mpListModel->AddImage(name, mask)) {
        show_error(tr("Cannot create stencil from current layer"));
        return;
    }
    ui->listStencils->setCurrentIndex(mpListModel->index(0, 0));
    // The last two arguments are the position; it is moved back by the margin that was added
    // around the content.
    const AffineTransform placement(0, 1, 1, 1, 1, box.x0 - kStencilMargin, box.y0 - kStencilMargin);
    PutStencilOnCanvas(0, &placement);
}

// ------------------------------------------------------------------------------------- from the selection

void PanelStencils::CreateStencilFromSelection()
{
    // Any missing link, from the painter to the overlay, leaves selection null and ends the
    // command below.
    auto* canvas = mpPainter ? dynamic_cast<GLWidget*>(mpPainter->GetCanvasWidget()) : nullptr;
    SelectionOverlay* selection = canvas ? canvas->GetSelectionOverlay() : nullptr;
    // Not while a shape is being drawn: its press has emptied the selection, which then reads as the
    // whole canvas.
    if (!selection || !selection->TakeShapeInHand())
        return;
    FinishStencilFromSelection(selection->GetSelectionMask());
}

// Turns a selection mask into a stencil, cropped to the part that matters. For a selected island
// that part is the island; for a selection with a hole it is the hole, since everything around it
// is selected anyway.
void PanelStencils::FinishStencilFromSelection(const QImage& selection)
{
    if (selection.isNull())
        return;
    const QImage mask8 = selection.format() == QImage::Format_Grayscale8
                             ? selection
                             : selection.convertToFormat(QImage::Format_Grayscale8);
    // A: anything selected; B: anything not fully selected.
    const int mw = mask8.width(), mh = mask8.height();
    QRect a, b;
    // The minimums start past the far edge and the maximums at 0, so the first matching pixel sets
    // the box. A partly selected pixel, such as one of value 128, counts for both boxes.
    int ax0 = mw, ay0 = mh, ax1 = 0, ay1 = 0, bx0 = mw, by0 = mh, bx1 = 0, by1 = 0;
    for (int y = 0; y < mh; ++y) {
        const uchar* line = mask8.constScanLine(y);
        for (int x = 0; x < mw; ++x) {
            if (line[x] > 0) {
                ax0 = std::min(ax0, x), ay0 = std::min(ay0, y), ax1 = std::max(ax1, x),
                ay1 = std::max(ay1, y);
            }
            if (line[x] < 255) {
                bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x),
                by1 = std::max(by1, y);
            }
        }
    }
    // A box that grew over no pixel spans the whole mask once its edges are put in order.
    a = QRect(QPoint(ax0, ay0), QPoint(ax1, ay1)).normalized();
    b = QRect(QPoint(bx0, by0), QPoint(bx1, by1)).normalized();
    // In a 100x80 mask with x 10..29 and y 20..39 selected, B spans the whole mask and contains A,
    // so A is used. If all but x 40..49 and y 30..39 is selected, A is the whole mask and B the
    // hole, so B is used.
    const bool islandOfSelection = a == b || b.contains(a, false);
    const QRect region = (islandOfSelection ? a : b) & mask8.rect();
    // Continues what lies outside the region: beyond A every pixel is 0, beyond B every pixel is
    // 255. The crop therefore loses nothing.
    const uchar margin = islandOfSelection ? 0 : 255;
    if (region.isEmpty())
        return;
    // Room for the margin on all four sides: the 20x20 island from the example becomes 140x140.
    QImage framed(region.width() + 2 * kStencilMargin, region.height() + 2 * kStencilMargin,
                  QImage::Format_Grayscale8);
    if (framed.isNull()) {
        show_error(tr("Cannot create stencil from selection"));
        return;
    }
    framed.fill(QColor(margin, margin, margin));
    // Both images have one byte per pixel, so a row is region.width() bytes. Copying goes row by
    // row because QImage may pad its lines, and the two widths differ.
    for (int y = 0; y < region.height(); ++y)
        memcpy(framed.scanLine(y + kStencilMargin) + kStencilMargin,
               mask8.constScanLine(region.top() + y) + region.left(), size_t(region.width()));
    // Selected areas become dark and unselected ones light, so the selection reaches the
    // conversion like dark content on a white ground. The margin is inverted with it.
    framed.invertPixels();
    QImage mask;
    ImageToStencilMask(framed, &mask);
    if (!mpListModel->AddImage(QStringLiteral("Selection"), mask)) {
        show_error(tr("Cannot create stencil from selection"));
        return;
    }
    ui->listStencils->setCurrentIndex(mpListModel->index(0, 0));
    // For the island at 10, 20 this gives the position -50, -40, which puts the cropped region
    // back over the selected area.
    const AffineTransform placement(0, 1, 1, 1, 1, region.left() - kStencilMargin,
                                    region.top() - kStencilMargin);
    PutStencilOnCanvas(0, &placement);
}
