#pragma once

#include <QString>
#include <QStringList>

// Answers typed questions about a "key = value" text by searching it anew each time. A key matches only
// as a whole key (Width never finds picMaxWidth) and is taken literally. Missing or malformed values give
// the caller's default.
class TextConfigReader {
public:
    explicit TextConfigReader(const QString& text = QString()) : mText(text) {}

    void SetText(const QString& text) { mText = text; }
    const QString& GetText() const { return mText; }
    // Replaces the text with the file's content, read as UTF-8. Throws std::runtime_error
    // "Can not open file '<path>'" and keeps the old text when the file cannot be opened.
    void LoadFile(const QString& path);

    // Digits with an optional fraction, no sign.
    float GetFloat(const QString& key, float default_value) const;
    // Optional sign and digits, read through float (beyond 2^24 the nearest float value).
    int GetInt(const QString& key, int default_value) const;
    // The rest of the line, trimmed, one leading and one trailing quote (' or ") removed.
    QString GetString(const QString& key, const QString& default_value) const;
    // 1, true, t / 0, false, f in any letter case; anything else gives the default.
    bool GetBool(const QString& key, bool default_value) const;
    // Every "key[] = value" in text order.
    QStringList GetStringList(const QString& key) const;

private:
    QString FindValue(const QString& key, const QString& value_pattern) const;

    QString mText;
};
