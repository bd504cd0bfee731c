#pragma once
// TEMPORARY STUB
#include <cstdint>
#include <optional>
#include <string_view>
namespace solvane::ext {
struct ReferenceParts { std::string_view name; std::uint64_t id; };
std::optional<ReferenceParts> find_reference(std::string_view text);
}
