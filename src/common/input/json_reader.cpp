/*
 * Turns JSON text into a tree of QVariants without recursion. The byte version of Parse picks a
 * text codec and passes the decoded string to the other, which pulls tokens from JsonLexer and
 * runs a state machine over a stack of open containers. Lex moves mPos past each token it accepts
 * and leaves a string's or number's value in mSymbol, while Parse holds one token of look-ahead. A
 * successful parse leaves the tree in mResult and clears mErrorString; a failed one leaves a null
 * mResult and a message with the position.
 */
#include "input/json_reader.h"

#include <QTextCodec>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <vector>

int JsonLexer::Lex()
{
    // Cleared for each token, so GetSymbol must be read before the next call of Lex.
    mSymbol = QVariant();
    const int n = mText.size();
    while (mPos < n) {
        const QChar c = mText.at(mPos);
        switch (c.unicode()) {
        case ',':
            ++mPos;
            return COMMA;
        case ']':
            ++mPos;
            return RBRACKET;
        case '{':
            ++mPos;
            return LBRACE;
        case '}':
            ++mPos;
            return RBRACE;
        case ':':
            ++mPos;
            return COLON;
        case '[':
            ++mPos;
            return LBRACKET;
        case ' ':
        case '\t':
        case '\r':
            ++mPos;
            continue;
        // Only the line feed counts, so "\r\n" is one line.
        case '\n':
            ++mLineNumber;
            ++mPos;
            continue;
        case '"':
            return LexString();
        default:
            break;
        }
        if (c == QLatin1Char('+') || c == QLatin1Char('-') ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return LexNumber();
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            return LexWord();
        // mPos is not moved, so the error message points at the offending character.
        return ERROR;
    }
    return END;
}

int JsonLexer::LexString()
{
    const int n = mText.size();
    ++mPos;
    if (mPos >= n)
        return ERROR;
    // Most strings hold no escapes: one copy of the span.
    int i = mPos;
    while (i < n && mText.at(i) != QLatin1Char('"') && mText.at(i) != QLatin1Char('\\'))
        ++i;
    if (i < n && mText.at(i) == QLatin1Char('"')) {
        mSymbol = mText.mid(mPos, i - mPos);
        mPos = i + 1;
        return STRING;
    }
    // The loop below resumes at the first backslash, with the plain text before it already copied.
    // If the text ended instead, the loop does not run and the string is an error.
    QString out = mText.mid(mPos, i - mPos);
    bool escaped = false;
    for (; i < n; ++i) {
        const QChar c = mText.at(i);
        if (escaped) {
            escaped = false;
            switch (c.unicode()) {
            case 'b':
                out += QChar(0x08);
                break;
            case 'f':
                out += QChar(0x0C);
                break;
            case 'n':
                out += QChar(0x0A);
                break;
            case 'r':
                out += QChar(0x0D);
                break;
            case 't':
                out += QChar(0x09);
                break;
            case 'u':
                if (i + 4 < n - 1) {
                    out += QChar(mText.mid(i + 1, 4).toUShort(nullptr, 16));
                    i += 4;
                } else {
                    out += c;
                }
                break;
            default:
                // The quote, backslash and slash stand for themselves.
                out += c;
                break;
            }
        } else if (c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('"')) {
            mSymbol = out;
            mPos = i + 1;
            return STRING;
        } else {
            out += c;
        }
    }
    // No closing quote was found; the error position becomes the end of the text.
    mPos = n;
    return ERROR;
}

// Whole numbers become qlonglong, those with a point or exponent double: 2 and 2.0 differ in type.
// VectorFromVariant accepts exactly these two types, so changing them here would make it reject
// its coordinates.
int JsonLexer::LexNumber()
{
    const int n = mText.size();
    const int start = mPos;
    bool negative = false;
    if (mText.at(mPos) == QLatin1Char('-') || mText.at(mPos) == QLatin1Char('+')) {
        negative = mText.at(mPos) == QLatin1Char('-');
        ++mPos;
    }
    // Unsigned: a literal beyond 64 bits wraps (defined) instead of overflowing (undefined).
    std::uint64_t accumulator = 0;
    bool floating = false;
    while (mPos < n) {
        const QChar c = mText.at(mPos);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (!floating)
                accumulator = accumulator * 10u + std::uint64_t(c.unicode() - '0');
        } else if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
            floating = true;
        } else if (c != QLatin1Char('+') && c != QLatin1Char('-')) {
            break;
        }
        ++mPos;
    }
    if (floating) {
        bool ok = false;
        const double d = mText.mid(start, mPos - start).toDouble(&ok);
        mSymbol = ok ? d : 0.0;
    } else {
        // Negating in unsigned arithmetic also covers the smallest value: for -9223372036854775808
        // the accumulator is 2^63, its negation is 2^63 again, and the signed reading of those
        // bits is the right number.
        const std::uint64_t bits = negative ? std::uint64_t(0) - accumulator : accumulator;
        mSymbol = qlonglong(static_cast<std::int64_t>(bits));
    }
    return NUMBER;
}

int JsonLexer::LexWord()
{
    const int n = mText.size();
    const int start = mPos;
    // The whole run of letters is taken, so "nullx" is an error and not null followed by something
    // else.
    while (mPos < n && mText.at(mPos) >= QLatin1Char('a') && mText.at(mPos) <= QLatin1Char('z'))
        ++mPos;
    const QStringRef word = mText.midRef(start, mPos - start);
    if (word == QLatin1String("true"))
        return TRUE_;
    if (word == QLatin1String("null"))
        return NULL_;
    if (word == QLatin1String("false"))
        return FALSE_;
    return ERROR;
}

namespace {

// Where the parser stands; each place expects its own tokens and names them in its error.
enum class JsonPlace { Value, ArrayFirst, ArrayNext, ObjectFirst, ObjectNext, ObjectKey, ObjectColon, End };

// One container still open. object tells which of map and list is in use; key holds a member's
// name until its value is complete.
struct JsonFrame {
    bool object = false;
    QVariantMap map;
    QVariantList list;
    QString key;
};

bool json_starts_value(int token)
{
    switch (token) {
    case JsonLexer::STRING:
    case JsonLexer::NUMBER:
    case JsonLexer::LBRACE:
    case JsonLexer::LBRACKET:
    case JsonLexer::FALSE_:
    case JsonLexer::TRUE_:
    case JsonLexer::NULL_:
        return true;
    default:
        return false;
    }
}

const char* json_expected(JsonPlace place)
{
    switch (place) {
    case JsonPlace::End:
        return "Expected 'end of file'";
    case JsonPlace::ArrayFirst:
    case JsonPlace::ArrayNext:
        return "Expected ']', ','";
    case JsonPlace::ObjectFirst:
    case JsonPlace::ObjectNext:
        return "Expected '}', ','";
    case JsonPlace::ObjectKey:
        return "Expected 'string'";
    case JsonPlace::ObjectColon:
        return "Expected ':'";
    case JsonPlace::Value:
        break;
    }
    return "";
}

} // namespace

bool JsonReader::Parse(const QByteArray& json)
{
    // A byte order mark decides the encoding; without one the result is null and the zero bytes
    // are examined.
    QTextCodec* codec = QTextCodec::codecForUtfText(json, nullptr);
    if (!codec) {
        int mib = 106;
        // JSON starts with an ASCII character, so zero bytes around it reveal the unit width and
        // byte order. For a leading brace, 7B 00 00 00 is a four-byte unit with the low byte
        // first, 7B 00 22 00 two-byte units in that order; a zero in front means the high byte
        // comes first. No zero in the first two bytes keeps the default.
        if (json.size() > 3) {
            if (json.at(0) == 0)
                mib = json.at(1) == 0 ? 1018 : 1013;
            else if (json.at(1) == 0)
                mib = json.at(2) == 0 ? 1019 : 1014;
        }
        codec = QTextCodec::codecForMib(mib);
    }
    return Parse(codec ? codec->toUnicode(json) : QString::fromUtf8(json));
}

// For {"a": [1]}: the brace pushes an object, the string becomes its key, and the bracket after
// the colon pushes a list. 1 is completed and appended; the closing bracket pops the list, which
// is inserted under "a"; the closing brace pops the object, which becomes the result as the stack
// is empty. The stack lives on the heap, so deep nesting does not use up the call stack while
// parsing.
bool JsonReader::Parse(const QString& json)
{
    JsonLexer lexer(json);
    std::vector<JsonFrame> stack;
    JsonPlace place = JsonPlace::Value;
    QVariant done;
    bool haveDone = false;
    int token = lexer.Lex();
    for (;;) {
        // A finished value, simple or container, is handed to its parent here, and only then is
        // the next token read. This also sets place, so the branches that finish a value need not.
        if (haveDone) {
            haveDone = false;
            if (stack.empty()) {
                mResult = done;
                place = JsonPlace::End;
            } else if (stack.back().object) {
                // A repeated key replaces the earlier value.
                stack.back().map.insert(stack.back().key, done);
                place = JsonPlace::ObjectNext;
            } else {
                stack.back().list.append(done);
                place = JsonPlace::ArrayNext;
            }
            token = lexer.Lex();
            continue;
        }
        bool ok = false;
        switch (place) {
        // Only looks at the token without consuming it: a value goes to Value, while the bracket
        // of an empty array is left for ArrayNext to close.
        case JsonPlace::ArrayFirst:
            ok = true;
            place = json_starts_value(token) ? JsonPlace::Value : JsonPlace::ArrayNext;
            break;
        case JsonPlace::ObjectFirst:
            ok = true;
            place = token == JsonLexer::STRING ? JsonPlace::ObjectKey : JsonPlace::ObjectNext;
            break;
        case JsonPlace::Value:
            ok = true;
            switch (token) {
            case JsonLexer::STRING:
            case JsonLexer::NUMBER:
                done = lexer.GetSymbol();
                haveDone = true;
                break;
            case JsonLexer::TRUE_:
            case JsonLexer::FALSE_:
                done = token == JsonLexer::TRUE_;
                haveDone = true;
                break;
            case JsonLexer::NULL_:
                done = QVariant();
                haveDone = true;
                break;
            case JsonLexer::LBRACE:
            case JsonLexer::LBRACKET:
                // Tested before the push: with a limit of 32, the 33rd container open at once is
                // refused. A limit of 0 or less means none.
                if (mMaxDepth > 0 && int(stack.size()) >= mMaxDepth) {
                    mErrorString = QStringLiteral("Nested too deeply at line %1 pos %2")
                                       .arg(lexer.GetLineNumber())
                                       .arg(lexer.GetPos());
                    mResult = QVariant();
                    return false;
                }
                stack.emplace_back();
                stack.back().object = token == JsonLexer::LBRACE;
                place = token == JsonLexer::LBRACE ? JsonPlace::ObjectFirst : JsonPlace::ArrayFirst;
                token = lexer.Lex();
                break;
            default:
                ok = false;
                break;
            }
            break;
        case JsonPlace::ArrayNext:
            if (token == JsonLexer::RBRACKET) {
                ok = true;
                // Taken before pop_back destroys the frame that holds it.
                done = stack.back().list;
                stack.pop_back();
                haveDone = true;
            } else if (token == JsonLexer::COMMA) {
                ok = true;
                // After a comma a value must follow, so "[1,]" fails in Value.
                place = JsonPlace::Value;
                token = lexer.Lex();
            }
            break;
        case JsonPlace::ObjectNext:
            if (token == JsonLexer::RBRACE) {
                ok = true;
                done = stack.back().map;
                stack.pop_back();
                haveDone = true;
            } else if (token == JsonLexer::COMMA) {
                ok = true;
                // After a comma only a key will do, so a closing brace there is an error.
                place = JsonPlace::ObjectKey;
                token = lexer.Lex();
            }
            break;
        case JsonPlace::ObjectKey:
            if (token == JsonLexer::STRING) {
                ok = true;
                stack.back().key = lexer.GetSymbol().toString();
                place = JsonPlace::ObjectColon;
                token = lexer.Lex();
            }
            break;
        case JsonPlace::ObjectColon:
            if (token == JsonLexer::COLON) {
                ok = true;
                place = JsonPlace::Value;
                token = lexer.Lex();
            }
            break;
        case JsonPlace::End:
            // Text after the outermost value, as in "1 2", is an error even though mResult is
            // already set.
            if (token == JsonLexer::END) {
                mErrorString.clear();
                return true;
            }
            break;
        }
        if (!ok) {
            mErrorString = QStringLiteral("%1 at line %2 pos %3")
                               .arg(QLatin1String(json_expected(place)))
                               .arg(lexer.GetLineNumber())
                               .arg(lexer.GetPos());
            // Drops a result stored before the trailing text was found, and one left from an
            // earlier Parse.
            mResult = QVariant();
            return false;
        }
    }
}
