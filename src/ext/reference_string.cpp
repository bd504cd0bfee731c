// TEMPORARY STUB (ASCII only)
#include "ext/reference_string.hpp"
#include <cctype>
namespace solvane::ext {
std::optional<ReferenceParts> find_reference(std::string_view text) {
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    auto namechar = [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '.' || c == '-'; };
    auto space = [](char c) { return std::isspace((unsigned char)c); };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!namechar(text[i])) { ++i; continue; }
        std::size_t start = i;
        while (i < text.size() && namechar(text[i])) ++i;
        std::size_t end = i, j = i;
        while (j < text.size() && space(text[j])) ++j;
        if (j < text.size() && text[j] == ',') {
            ++j;
            while (j < text.size() && space(text[j])) ++j;
            std::size_t d = j;
            while (j < text.size() && std::isdigit((unsigned char)text[j])) ++j;
            if (j > d) {
                unsigned long long v = 0;
                for (std::size_t k = d; k < j; ++k) { if (v > (~0ULL - 9) / 10) return std::nullopt; v = v * 10 + (text[k] - '0'); }
                return ReferenceParts{text.substr(start, end - start), v};
            }
        }
    }
    return std::nullopt;
}
}
