#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace solvane::ext {

// The two parts of an external reference written as text, "(name, id)".
struct ReferenceParts {
    std::string_view name;  // points into the text that was read
    std::uint64_t id;
};

// The reference in `text` (UTF-8): one enclosing pair of parentheses is
// removed when the text both starts with "(" and ends with ")"; then the
// first match of the reference pattern is taken, that is the first maximal
// run of name characters (word characters, ".", "_", "-") followed by
// optional white space, one ",", optional white space and at least one
// decimal digit. The name is that whole run, the id all the digits that
// follow. None when there is no match, or when the matched id has a
// non-ASCII digit or exceeds 2^64-1.
//
// Any bytes are safe: a byte that does not begin well-formed UTF-8 counts as
// one character of no class.
std::optional<ReferenceParts> find_reference(std::string_view text);

}  // namespace solvane::ext
