#pragma once

// Small helpers the user interface and the file code share: reading values from text with a fallback,
// names that no existing item has, folder copies, file hashes, whole text files and the platform folders.
// None of them throws or shows a message; failures come back as a neutral result.

#include "core/bounding_box.h"

#include <QCryptographicHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

class QObject;
class QSaveFile;

float variant_to_float(const QVariant& value, float default_value);
int variant_to_int(const QVariant& value, int default_value);
float string_to_float(const QString& text, float default_value);
int string_to_int(const QString& text, int default_value);
// "1", "t", "true" give true, "0", "f", "false" false (letter case aside); anything else the default.
bool string_to_bool(const QString& text, bool default_value);
// The first "[a, b, c, d]" in the text (unsigned numbers); without one the default (empty) box.
BoundingBox<int> string_to_rect(const QString& text);
BoundingBox<float> string_to_rect_f(const QString& text);

// Takes a spin box's prefix and suffix off the edited text and trims it; moves the cursor with it.
void strip_prefix_suffix(const QString& prefix, const QString& suffix, QString& text, int* cursor_position);
// The angle brought into [-180, 180] degrees.
double normalize_angle(double angle);
// "QEvent::MouseButtonPress" and the like; empty for an unknown type.
const std::string& qevent_type_name(int type);
// "61 62 63 (3)".
std::string hex_dump(const std::string& bytes);
QString hex_dump_latin1(const QString& text);
// The object and its parents: "QWidget(0x..., name=\"a\") <- QObject(0x...)".
QString object_parent_chain(const QObject* object);

// The name itself, or base and the lowest free number from first_number on (format "%1 %2": base, number),
// so that no existing name (other than the excluded one) equals it under the case rule. The suffix
// pattern (anchored at the end) says what counts as a number suffix.
QString make_unique_name(const QString& name, const QStringList& existing_names,
                         const QString& suffix_pattern, const QString& format, int first_number,
                         Qt::CaseSensitivity case_rule, const QString& excluded_name = QString());
// The same for a file of a folder: compares base names (without the extension, or else without the last
// suffix) case-insensitively and adds the extension.
QString make_unique_file_name(const QString& name, const QStringList& existing_files,
                              const QString& suffix_pattern, const QString& format, int first_number,
                              const QString& extension, const QString& excluded_file = QString());

// Copies the source folder's tree into the target folder (made when missing). Existing files are kept
// unless overwrite is set. Links are neither followed nor copied, so a link cycle cannot recurse. True when
// every entry was copied or kept; a failure does not stop the walk.
bool copy_directory(const QString& source, const QString& target, bool overwrite);

// The digest of the file's bytes; a file that cannot be read gives the digest of no bytes.
QByteArray file_hash(const QString& path, QCryptographicHash::Algorithm algorithm);
QString file_hash_hex(const QString& path, QCryptographicHash::Algorithm algorithm);

// The whole text file ("\n" line ends); empty when it cannot be opened.
QString read_text_file(const QString& path);
// Writes the whole text file through a temporary file renamed over the old one; false when it failed.
bool write_text_file(const QString& text, const QString& path);
// Puts the save file's temporary file in place of the old file once every byte has reached it; otherwise
// drops it, leaves the old file as it was and returns false with the reason. QSaveFile::commit alone
// misses a failed write of the bytes the file still buffers, and would put a cut-off file in the old
// one's place.
bool commit_save_file(QSaveFile& file, QString* error = nullptr);
// The system's reason for the save file's failed write ("No space left on device"), empty when it names
// none. May write into the temporary file: only for one that is being given up.
QString write_refusal(QSaveFile& file);
// Writes the bytes as the whole file at path in the same way; false, with the reason, when any of it
// could not be written.
bool write_whole_file(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// True in the thread of the application object.
bool is_gui_thread();
// platform_pictures_path() is in core/platform_paths.h.
QString platform_home_path();
QString platform_temp_path();
QString platform_resources_path();
QString platform_application_path();
