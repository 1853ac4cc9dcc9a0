#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The small pictures of the layer rows and the layer buttons. A picture is read from the resource path;
// while the program ships without that file, a plain drawing of the same meaning stands in, chosen by
// the file's name (eye, padlock, play, pause, add, remove, ...). Always size x size device pixels.
QPixmap layer_row_icon(const QString& resourcePath, QSize size);
