/*
 * Helpers that turn setup mistakes into non-fatal test failures and judge a ProcessResult against
 * an Expected. formula and add report through ADD_FAILURE and let the test go on. gives returns an
 * AssertionResult whose message names both the wanted and the received outcome.
 */
#include "engine_test_family.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace solvane::engine_test {

formulae::Formula formula(std::string_view code) {
    formulae::FormulaOrError parsed = formulae::Formula::from_code(code);
    if (auto* error = std::get_if<std::string>(&parsed)) {
        ADD_FAILURE() << "formula " << code << " does not parse: " << *error;
        // A parse failure still returns a usable formula, the constant 0, so the caller can keep
        // building its program.
        return std::get<formulae::Formula>(formulae::Formula::from_code("0"));
    }
    return std::get<formulae::Formula>(std::move(parsed));
}

void add(Program& program, ProcedureIndex index, P procedure) {
    auto added = program.add_procedure(index, std::move(procedure));
    if (const auto* error = std::get_if<VMError>(&added)) {
        // The error kind is printed as its underlying integer, next to the index the table
        // refused.
        ADD_FAILURE() << "procedure " << index << " refused: error kind " << static_cast<int>(error->kind)
                      << " for index " << error->index;
    }
}

std::string message_of(const ProcessResult& result) {
    if (result.is_value()) return "<value>";
    return result.message().value_or("<none>");
}

::testing::AssertionResult gives(const ProcessResult& result, const Expected& expected) {
    if (!expected.price) {
        if (!result.is_value() && message_of(result) == expected.message) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected undefined \"" << expected.message << "\", got "
                                             << (result.is_value() ? std::to_string(result.number())
                                                                   : "undefined \"" + message_of(result) + "\"");
    }
    if (!result.is_value()) {
        return ::testing::AssertionFailure() << "expected " << *expected.price << ", got undefined \""
                                             << message_of(result) << "\"";
    }
    const double got = result.number(), want = *expected.price;
    // Plain == treats -0.0 and 0.0 as equal and NaN as unequal to itself, hence the separate NaN
    // case and the sign-bit check.
    const bool same = (std::isnan(got) && std::isnan(want)) || (got == want && std::signbit(got) == std::signbit(want));
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << want << ", got " << got;
}

}  // namespace solvane::engine_test
