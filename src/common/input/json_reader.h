#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// JSON text into Qt values: objects as QVariantMap (a repeated name keeps its last value), arrays as
// QVariantList, numbers as qlonglong (no ".", "e" or "E") or double, null as an invalid variant. The
// parser keeps its own stacks, so nesting depth is bounded by memory, not by the call stack. Integer
// literals beyond 64 bits wrap modulo 2^64. Lenient where the hand tracker's frames never go: a list
// may begin with one comma ("[,1]"), and a number's digits may carry signs ("1-2" reads 12).
class JsonReader {
public:
    // Bytes in UTF-8, UTF-16 or UTF-32, by byte-order mark or by the zero bytes at the start.
    bool Parse(const QByteArray& json);
    bool Parse(const QString& json);

    // Refuses values nested deeper than depth (0: no limit). Outside input sets one: a value nested a
    // million levels deep parses here but would take the call stack with it when it is destroyed.
    void SetMaxDepth(int depth) { mMaxDepth = depth; }

    QVariant GetResult() const { return mResult; }
    // "<what was expected> at line <n> pos <code unit index>" after a failure; empty otherwise.
    QString GetErrorString() const { return mErrorString; }

private:
    QVariant mResult;
    QString mErrorString;
    int mMaxDepth = 0;
};

// The lexer of JsonReader, exposed for its tests.
class JsonLexer {
public:
    enum Token {
        END = 0,
        STRING = 1,
        NUMBER = 2,
        LBRACE = 3,
        RBRACE = 4,
        LBRACKET = 5,
        RBRACKET = 6,
        COLON = 7,
        COMMA = 8,
        FALSE_ = 9,
        TRUE_ = 10,
        NULL_ = 11,
        ERROR = 12,
    };

    explicit JsonLexer(const QString& text) : mText(text) {}
    int Lex();
    QVariant GetSymbol() const { return mSymbol; }
    int GetLineNumber() const { return mLineNumber; }
    int GetPos() const { return mPos; }

private:
    int LexString();
    int LexNumber();
    int LexWord();

    QString mText;
    int mLineNumber = 1;
    int mPos = 0;
    QVariant mSymbol;
};
