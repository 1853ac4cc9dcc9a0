#include "core/enum_strings.h"

#include <cstring>
#include <utility>
#include <vector>

namespace enum_strings {

const char* const kNotFoundText = "[[[Enum to string not found. Programmer made an error]]]";

namespace {
std::string trim_blanks(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}
} // namespace

Table build_table(const char* name_list)
{
    std::vector<std::pair<int, std::string>> pairs;
    const std::string text = name_list ? name_list : "";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        pairs.emplace_back(int(pairs.size()), trim_blanks(text.substr(start, end - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    Table table;
    for (auto& p : pairs)
        table[p.first] = p.second;
    return table;
}

QString to_qstring(const Table& table, int value)
{
    const auto it = table.find(value);
    if (it == table.end())
        return QString::fromUtf8(kNotFoundText);
    return QString::fromUtf8(it->second.c_str());
}

} // namespace enum_strings
