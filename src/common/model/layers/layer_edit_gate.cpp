/*
 * Decides whether a command may change a layer and puts a refusal into translated words. closed_by
 * folds the lock and the visibility into one Closed value, which picks the entry in the word
 * tables for edits and transforms. Locked transparency is tested apart from these, by
 * holds_transparency, and the water commands have their own test, which looks at the kind of layer
 * first. Nothing here changes a layer: a refused edit goes out through the painter's signal, the
 * other texts through strings.
 */
#include "model/layers/layer_edit_gate.h"

#include "model/layers/layer.h"
#include "model/painter_interface.h"

#include <QCoreApplication>

namespace {

// The values index the text tables below by number, so their order and the order of the tables
// must change together.
enum class Closed { EITHER, LOCKED, HIDDEN, BOTH };

// An open layer gives EITHER too, so words asked for a layer that is neither locked nor hidden
// name both causes.
Closed closed_by(const Layer* layer)
{
    if (!layer)
        return Closed::EITHER;
    const bool locked = layer->IsLocked(), hidden = !layer->IsVisible();
    if (locked && hidden)
        return Closed::BOTH;
    if (locked)
        return Closed::LOCKED;
    return hidden ? Closed::HIDDEN : Closed::EITHER;
}

} // namespace

// A missing layer is not refused here, unlike in refuses_water, so the caller has to deal with it.
// Without a painter the answer is the same, only unreported.
bool refuses_edits(PainterQtInterface* painter, const Layer* layer)
{
    if (!layer || (layer->IsVisible() && !layer->IsLocked()))
        return false;
    if (painter)
        emit painter->PressRefused(refused_edit_text(layer));
    return true;
}

QString refused_edit_text(const Layer* layer)
{
    // By Closed: either (no layer), locked, hidden, both.
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("PainterQtInterface",
                          "The current layer is locked or hidden and cannot be changed."),
        QT_TRANSLATE_NOOP("PainterQtInterface", "The current layer is locked and cannot be changed."),
        QT_TRANSLATE_NOOP("PainterQtInterface", "The current layer is hidden and cannot be changed."),
        QT_TRANSLATE_NOOP("PainterQtInterface",
                          "The current layer is locked and hidden and cannot be changed."),
    };
    return QCoreApplication::translate("PainterQtInterface", texts[int(closed_by(layer))]);
}

// The lock and the visibility come before locked transparency: a hidden layer with locked alpha
// gets the words for hidden.
QString refused_transform_text(const Layer* layer)
{
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("GLWidget", "The current layer is locked or hidden and cannot be transformed."),
        QT_TRANSLATE_NOOP("GLWidget", "The current layer is locked and cannot be transformed."),
        QT_TRANSLATE_NOOP("GLWidget", "The current layer is hidden and cannot be transformed."),
        QT_TRANSLATE_NOOP("GLWidget", "The current layer is locked and hidden and cannot be transformed."),
    };
    // An open layer the frame refuses holds its transparent parts.
    if (closed_by(layer) == Closed::EITHER && holds_transparency(layer))
        return transparency_transform_text();
    return QCoreApplication::translate("GLWidget", texts[int(closed_by(layer))]);
}

bool holds_transparency(const Layer* layer)
{
    return layer && (layer->GetType() == LayerType::BITMAP || layer->GetType() == LayerType::FLUID) &&
           layer->IsLockedAlpha();
}

QString transparency_transform_text()
{
    return QCoreApplication::translate(
        "GLWidget", "The current layer's transparency is locked and it cannot be transformed.");
}

QString transparency_filter_text()
{
    return QCoreApplication::translate(
        "MainWindow",
        "The current layer's transparency is locked, and a filter would paint its transparent parts.");
}

bool refuses_water(const Layer* layer, QString* why)
{
    // Cleared before the first return, so no older message stays in the caller's string when the
    // command is allowed or there is no layer.
    if (why)
        why->clear();
    if (!layer)
        return true;
    // The kind first: a lock or an eye would not be the reason on another kind of layer.
    const char* text = nullptr;
    if (layer->GetType() != LayerType::FLUID)
        text = QT_TRANSLATE_NOOP("PanelLayers", "Wetting and drying work on fluid layers only.");
    else if (layer->IsLocked())
        text = QT_TRANSLATE_NOOP("PanelLayers", "The layer is locked.");
    else if (!layer->IsVisible())
        text = QT_TRANSLATE_NOOP("PanelLayers", "The layer is hidden.");
    if (!text)
        return false;
    if (why)
        *why = QCoreApplication::translate("PanelLayers", text);
    return true;
}
