#pragma once

#include <QByteArray>
#include <QString>

// Pictures cut short. Some readers decode a file that ends early without a word (a JPEG's lower part
// comes grey, a GIF's or a BMP's missing rows plain); the file's own structure tells it: each format
// below says where its data end. A format the check does not know, and a file it cannot read, pass.

// Whether the bytes stop before the end their format marks: a JPEG without its end marker, a GIF without
// its trailer, a PNG without its end chunk, a BMP or a WebP shorter than its header declares.
bool picture_bytes_cut_short(const QByteArray& bytes);
// The same for a file by its name (mapped, not copied); only a plain file is looked into.
bool picture_file_cut_short(const QString& path);

// The reason told for a picture that does not decode whole, or that ends early:
// "The file is damaged or incomplete."
QString picture_damaged_reason();
// What opening or importing a picture cut short says when the rest did decode:
// "The file '%1' is damaged or incomplete: the part of its picture that could not be read is left plain."
QString picture_cut_short_text(const QString& path);
