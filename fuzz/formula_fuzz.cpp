// Feeds arbitrary bytes to Formula::from_code. Every input must give either
// a one-line error text or a formula whose tree, written back as text,
// parses again to the same tree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/formulae/ast.hpp"
#include "formula_text.hpp"

namespace {

using solvane::formulae::Formula;
using solvane::formulae::FormulaOrError;

// Prints the message to stderr and aborts, which the fuzzer reports as a crash with that text.
[[noreturn]] void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// Besides the ASCII line and page breaks, this searches for the encoded byte sequences of NEL,
// LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool breaks_line(std::string_view text) {
    if (text.find_first_of("\n\r\v\f") != std::string_view::npos) return true;
    for (std::string_view wide_break : {"\u0085", "\u2028", "\u2029"}) {
        if (text.find(wide_break) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view code(reinterpret_cast<const char*>(data), size);
    const FormulaOrError outcome = Formula::from_code(code);
    if (const auto* error = std::get_if<std::string>(&outcome)) {
        // An empty error text fails as well, since it gives no message.
        if (error->empty() || breaks_line(*error)) fail("error text is not one line", *error);
        return 0;
    }
    const Formula& formula = std::get<Formula>(outcome);
    // The parsed formula must keep its source exactly as given, byte for byte.
    if (formula.code() != code) fail("code not kept as written", formula.code());

    // Round trip: the tree is printed back to text and parsed again. That text must parse, and
    // must give a tree equal to the first.
    const std::string printed = solvane::formulae::test_support::formula_text(formula.ast());
    const FormulaOrError reparsed = Formula::from_code(printed);
    if (const auto* error = std::get_if<std::string>(&reparsed)) fail("printed tree does not parse", *error);
    if (!solvane::formulae::test_support::same_tree(formula.ast(), std::get<Formula>(reparsed).ast())) {
        fail("printed tree parses to another tree", printed);
    }
    return 0;
}
