#pragma once

// Enumeration names and text conversion.
//
// to_string(v): the text that an output string stream (classic locale, default flags) writes for v; an
// enumeration is written as the int it holds.
//
// Enumerations with a name table are declared with DECLARE_ENUM_WITH_STRINGS(Scope, names...), which
// makes `Scope::Enum` (numbered from 0 in declaration order, no explicit values) and `Scope::EnumStrings`
// with BuildTable() and ToQString(int). The table is built once during static initialisation (and on first
// use, should a static initialiser ask earlier) and shared by every translation unit.

#include <QString>

#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

template <class T> std::string to_string(const T& value)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    if constexpr (std::is_enum<T>::value)
        os << static_cast<int>(value);
    else
        os << value;
    return os.str();
}

namespace enum_strings {

using Table = std::map<int, std::string>;

// Splits a name list at each comma (an empty piece between two commas counts, no piece after a final
// comma), trims blanks (0x20 only) and numbers the pieces 0, 1, 2, ...
Table build_table(const char* name_list);

// The name of value, or "[[[Enum to string not found. Programmer made an error]]]".
QString to_qstring(const Table& table, int value);

extern const char* const kNotFoundText;

} // namespace enum_strings

#define DECLARE_ENUM_WITH_STRINGS(Scope, ...)                                                                \
    struct Scope {                                                                                           \
        enum Enum { __VA_ARGS__ };                                                                           \
        struct EnumStrings {                                                                                 \
            static const char* NameList() { return #__VA_ARGS__; }                                           \
            static enum_strings::Table BuildTable() { return enum_strings::build_table(NameList()); }        \
            static const enum_strings::Table& GetTable()                                                     \
            {                                                                                                \
                static const enum_strings::Table table = BuildTable();                                       \
                return table;                                                                                \
            }                                                                                                \
            static QString ToQString(int value) { return enum_strings::to_qstring(GetTable(), value); }      \
            static inline const bool kBuilt = (GetTable(), true);                                            \
        };                                                                                                   \
    }
