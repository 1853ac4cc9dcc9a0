#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The small pictures of the layer rows and the layer buttons: the resource picture scaled smoothly into
// size, keeping its aspect (the padlocks are taller than wide), and kept for the next call.
QPixmap layer_row_icon(const QString& resourcePath, QSize size);
