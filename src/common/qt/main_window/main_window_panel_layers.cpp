// The Layers dock's panel and the painter: set-up once the painter core exists, and the signals that
// keep the panel in step.
#include "qt/main_window/main_window.h"

#include "qt/dialogs/dialog_paper_select.h"
#include "qt/dialogs/dialog_preferences.h"

#include "painter/painter.h"
#include "qt/panels/layers_view.h"
#include "qt/panels/panel_layers.h"

#include <QApplication>
#include <QMenu>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace {

// Keeps the words of a refused press or command in the status line until the user's next press or key:
// with a timeout they were gone a few seconds later, and the hover of a menu's or a button's action (an
// empty status tip) wiped them as soon as the pointer moved on after the release. The refusals come
// queued from the painter thread, after the press or key they answer.
class RefusalKeeper : public QObject {
public:
    explicit RefusalKeeper(QMainWindow* window) : QObject(window), mWindow(window)
    {
        qApp->installEventFilter(this);
    }
    void Hold(const QString& text)
    {
        mText = text;
        mWindow->statusBar()->showMessage(text);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (mText.isEmpty())
            return false;
        switch (event->type()) {
        case QEvent::StatusTip:
            if (object == mWindow && static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) {
                if (mWindow->statusBar()->currentMessage() != mText)
                    mWindow->statusBar()->showMessage(mText);
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
        case QEvent::KeyPress:
            if (auto* widget = qobject_cast<QWidget*>(object); widget && Owns(widget))
                Release();
            return false;
        case QEvent::Shortcut:
            // A menu's key (Alt+L) or a command's shortcut is taken before any key press reaches a widget.
            if (QApplication::activeWindow() == mWindow)
                Release();
            return false;
        default:
            return false;
        }
    }

private:
    // The window's own widgets and its menus: a key or a click in an open menu is the next action too
    // (Layer > Show Layer after the words said the layer is hidden).
    bool Owns(QWidget* widget) const
    {
        QWidget* top = widget->window();
        while (qobject_cast<QMenu*>(top) && top->parentWidget())
            top = top->parentWidget()->window();
        return top == mWindow;
    }
    void Release()
    {
        if (mWindow->statusBar()->currentMessage() == mText)
            mWindow->statusBar()->clearMessage();
        mText.clear();
    }

    QMainWindow* mWindow;
    QString mText;
};

} // namespace

void MainWindow::ConnectPanelLayers()
{
    if (!mpPanelLayers || !mpPainter || mpPanelLayers->GetLayersModel())
        return;
    auto* painter = static_cast<Painter*>(mpPainter);
    PanelLayers* panel = mpPanelLayers;
    panel->SetPainter(painter);
    panel->PainterInitializationFinished();
    panel->ArtworkInitializationFinished();
    panel->UpdateTooltips();
    // Changed shortcuts and paper settings show at once.
    if (mpDialogPreferences)
        connect(mpDialogPreferences, &QDialog::accepted, panel, [panel] {
            panel->UpdateTooltips();
            panel->UpdatePaperButton();
        });
    connect(painter, &PainterQtInterface::LayerChanged, panel, &PanelLayers::LayerChanged);
    connect(painter, &PainterQtInterface::MouseClicked, panel, &PanelLayers::SelectCurrentLayer);
    // The layer keys move and step the rows selected in the list, not only the current layer.
    LayersView* view = panel->GetLayersView();
    connect(painter, &PainterQtInterface::MoveLayersUp, view, &LayersView::MoveUpSelectedLayers);
    connect(painter, &PainterQtInterface::MoveLayersDown, view, &LayersView::MoveDownSelectedLayers);
    connect(painter, &PainterQtInterface::SelectPrevLayer, view, &LayersView::SelectPreviousLayer);
    connect(painter, &PainterQtInterface::SelectNextLayer, view, &LayersView::SelectNextLayer);
    connect(painter, &PainterQtInterface::PainterArtworkInitialized, panel,
            &PanelLayers::ArtworkInitializationFinished);
    connect(panel, &PanelLayers::StatusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, 4000); });
    // A brush pressed on a layer kind it cannot paint on says so there too.
    auto* keeper = new RefusalKeeper(this);
    connect(painter, &PainterQtInterface::PressRefused, keeper, &RefusalKeeper::Hold);

    // The paper button opens the window's one paper dialog on the artwork's paper.
    panel->SetPaperDialog([this](PanelLayers::PaperChoice& choice) {
        DialogPaperSelect* dialog = mpDialogPaperSelect;
        if (!dialog)
            return false;
        dialog->SetPaperTexture(choice.file);
        dialog->SetCanvasColor(choice.colour);
        dialog->SetTextureStrength(choice.textureStrength);
        dialog->SetPaperScale(choice.scale);
        dialog->SetPaintStructureStrength(choice.structureStrength);
        if (dialog->exec() != QDialog::Accepted)
            return false;
        // With no texture listed the artwork keeps the one it has.
        const QString file = dialog->GetPaperFileName();
        if (!file.isEmpty())
            choice.file = file;
        choice.colour = dialog->GetPaperColor();
        choice.textureStrength = dialog->GetTextureStrength();
        choice.scale = dialog->GetPaperScale();
        choice.structureStrength = dialog->GetPaintStructureStrength();
        return true;
    });
    panel->SetPaperPreview(&DialogPaperSelect::CreatePaperPreview);
    panel->UpdatePaperButton();
}

void MainWindow::OnLayersCountChanged()
{
    // Nothing of the window follows the number of layers: every command that depends on it counts the
    // layers when it runs.
}
