/*
 * Turns a layout document into a list of entries and such a list back into a document. Ids pass
 * through unchecked, and matching them to actions is left to the caller. Reading reports trouble
 * as a text in the result, while writing throws.
 */
#include "qt/keyboard/keyboard_layout_file.h"

#include "core/file_utils.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace {

constexpr int kMaxShortcutLength = 256;

std::runtime_error open_error(const QString& path)
{
    return std::runtime_error(
        QCoreApplication::translate("QObject", "Can not open file '%1'").arg(path).toUtf8().toStdString());
}

} // namespace

KeyboardLayoutReadResult read_keyboard_layout(QIODevice& device)
{
    KeyboardLayoutReadResult result;
    QXmlStreamReader reader(&device);
    // Moves past the declaration and any comments to the root element, or to the error that ends
    // an empty or broken document.
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (reader.hasError()) {
        // An empty document holds nothing to apply, and nothing worth a warning.
        if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || device.size() > 0)
            result.problem = reader.errorString();
        return result;
    }
    // The problem text stays empty for a foreign root, so the caller gets neither bindings nor a
    // warning.
    if (!reader.isStartElement() || reader.name() != QLatin1String("actions"))
        return result;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            break;
        if (!reader.isStartElement() || reader.name() != QLatin1String("action"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        KeyboardLayoutEntry entry;
        // A missing attribute reads as an empty string, so an element without "shortcut" gives an
        // entry with an empty binding.
        entry.id = attributes.value(QLatin1String("id")).toString();
        entry.shortcut = attributes.value(QLatin1String("shortcut")).toString();
        // A text of 256 characters passes, one of 257 drops the whole entry. It is not cut short,
        // since part of a binding could be a different binding.
        if (entry.shortcut.size() > kMaxShortcutLength)
            continue;
        result.entries.push_back(std::move(entry));
    }
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        result.problem = reader.errorString();
    else if (reader.hasError())
        result.problem = QCoreApplication::translate("QObject", "The file ends early.");
    return result;
}

void write_keyboard_layout_file(const QString& path, const std::vector<KeyboardLayoutEntry>& entries)
{
    // Until the commit, the output goes to a temporary file; leaving by an exception discards it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw open_error(path);
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("actions"));
    for (const KeyboardLayoutEntry& entry : entries) {
        writer.writeEmptyElement(QStringLiteral("action"));
        writer.writeAttribute(QStringLiteral("id"), entry.id);
        writer.writeAttribute(QStringLiteral("shortcut"), entry.shortcut);
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer's error is checked first, so a document that was not written completely is never
    // committed.
    if (writer.hasError() || !commit_save_file(file))
        throw open_error(path);
}
