#pragma once

class QByteArray;
class QString;

// Whether the bytes are a compiled translation catalogue that a QTranslator can read without reading
// outside them: QTranslator checks only the block lengths when it loads and trusts every offset and
// length inside the blocks when it translates. A catalogue naming other catalogues it depends on is
// refused too: those would be loaded unchecked.
bool is_sound_translation_catalogue(const QByteArray& bytes);
// The same for a file; false when it cannot be read.
bool is_sound_translation_file(const QString& path);
