#pragma once

#include <QString>
#include <QVariant>

// Qt values into JSON text, the counterpart of JsonReader: maps as objects (ascending keys), lists as
// arrays, the invalid variant and non-finite numbers as null. Characters from U+0080 up and control
// characters are written as \u escapes, so the text is plain ASCII any strict reader takes.
class JsonWriter {
public:
    // True when every value had a JSON form; the text is there either way, with null in the gaps.
    bool Write(const QVariant& value);
    QString GetResult() const { return mResult; }
    // One "Unsupported type <name> (id: <n>)" per line.
    QString GetErrorString() const { return mErrorString; }

    // Objects over several lines, each level indented.
    void SetAutoFormatting(bool on) { mAutoFormatting = on; }
    bool IsAutoFormatting() const { return mAutoFormatting; }
    // n blanks for n >= 0, |n| tabs for n < 0.
    void SetAutoFormattingIndent(int n);
    int GetAutoFormattingIndent() const;

private:
    void WriteValue(const QVariant& value, int depth);
    void WriteString(const QString& text);

    QString mResult;
    QString mErrorString;
    bool mAutoFormatting = false;
    QString mIndent = QStringLiteral("    ");
};
