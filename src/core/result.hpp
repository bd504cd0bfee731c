#pragma once
// The outcome of pricing (a price, or no price and why) and the error of
// building a procedure table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace solvane {

// Names a procedure within one program; chosen by whoever builds the program.
using ProcedureIndex = std::size_t;

// Why no price could be computed. The engine's own reasons cite a text of the
// program (an attribute name, a variable name, a title) or a number and form
// their message only when it is read, so an undefined outcome costs no
// allocation while a program runs.
enum class UndefinedReason : std::uint8_t {
    Unexplained,         // no message at all
    Titled,              // the cited text is the message
    MissingAttribute,    // "Missing attribute <cited text>"
    AttributeWrongType,  // "Attribute <cited text> had the wrong type"
    EngineError,         // "An error occurred"
    NoBranchMatched,     // "No branch matched"
    NoMatchingBranch,    // "No matching branch"
    NoMatrixRowMatched,  // "Not matched row in matrix"
    MissingVariable,     // "Varible <cited text> is missing" (sic: callers match this text)
    SubstepOutOfRange,   // "IndexError <cited number>"
};

// A price (`Value`, any float) or `Undefined` with an optional message.
//
// A result the engine returns may cite texts of the program that produced it:
// read its message while that program is alive, or `clone` it first, which
// gives a result owning everything it cites.
class ProcessResult {
public:
    [[nodiscard]] static ProcessResult value(double number) noexcept {
        ProcessResult result;
        result.is_value_ = true;
        result.number_ = number;
        return result;
    }

    // `Undefined` whose message is a copy of `message`.
    [[nodiscard]] static ProcessResult annotated_undefined(std::string_view message) {
        return undefined(UndefinedReason::Titled, message).clone();
    }

    // `Undefined` for `reason`, citing `text` or `number` where the reason's
    // message has a place for them. `text` is not copied: it must outlive the
    // result (or the result must be cloned).
    [[nodiscard]] static ProcessResult undefined(UndefinedReason reason, std::string_view text = {},
                                                 std::size_t number = 0) noexcept {
        ProcessResult result;
        result.reason_ = reason;
        result.cited_text_ = text;
        result.cited_number_ = number;
        return result;
    }

    [[nodiscard]] bool is_value() const noexcept { return is_value_; }
    // The price of a `Value`.
    [[nodiscard]] double number() const noexcept { return number_; }
    // Why an `Undefined` has no price.
    [[nodiscard]] UndefinedReason reason() const noexcept { return reason_; }
    // The message of an `Undefined`, formed now; none for `Unexplained` and for a `Value`.
    [[nodiscard]] std::optional<std::string> message() const;

    // The price, or the message of an `Undefined` (possibly none).
    [[nodiscard]] std::variant<double, std::optional<std::string>> map_result() &&;

    // A deep copy that owns the text it cites.
    [[nodiscard]] ProcessResult clone() const;

    // Arithmetic on results: the first `Undefined` operand, left before right,
    // is the result, message included; otherwise IEEE 754 double arithmetic.
    // The compound forms work in place, which is how formulas evaluate.
    ProcessResult& operator+=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](double a, double b) { return a + b; });
    }
    ProcessResult& operator-=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](double a, double b) { return a - b; });
    }
    ProcessResult& operator*=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](double a, double b) { return a * b; });
    }
    ProcessResult& operator/=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](double a, double b) { return a / b; });
    }
    friend ProcessResult operator+(ProcessResult left, ProcessResult right) noexcept {
        return std::move(left += std::move(right));
    }
    friend ProcessResult operator-(ProcessResult left, ProcessResult right) noexcept {
        return std::move(left -= std::move(right));
    }
    friend ProcessResult operator*(ProcessResult left, ProcessResult right) noexcept {
        return std::move(left *= std::move(right));
    }
    friend ProcessResult operator/(ProcessResult left, ProcessResult right) noexcept {
        return std::move(left /= std::move(right));
    }
    // Flips the sign bit of a `Value` (0.0 becomes -0.0); an `Undefined` stays as it is.
    friend ProcessResult operator-(ProcessResult operand) noexcept {
        if (operand.is_value_) operand.number_ = -operand.number_;
        return operand;
    }

private:
    ProcessResult() noexcept = default;

    template <class Operation>
    ProcessResult& combine(ProcessResult&& right, Operation operation) noexcept {
        if (!is_value_) return *this;
        if (!right.is_value_) return *this = std::move(right);
        number_ = operation(number_, right.number_);
        return *this;
    }

    double number_ = 0.0;
    std::size_t cited_number_ = 0;
    std::string_view cited_text_;
    // Where `cited_text_` lives when this result owns it; heap-held so that
    // moving the result keeps the view valid.
    std::unique_ptr<const std::string> owned_text_;
    bool is_value_ = false;
    UndefinedReason reason_ = UndefinedReason::Unexplained;
};

// The error of adding a procedure to a table (or of asking for one it lacks).
struct VMError {
    enum class Kind : std::uint8_t { DuplicatedProcedure, MissingProcedure };

    Kind kind;
    ProcedureIndex index;

    static constexpr VMError duplicated_procedure(ProcedureIndex index) noexcept {
        return {Kind::DuplicatedProcedure, index};
    }
    static constexpr VMError missing_procedure(ProcedureIndex index) noexcept {
        return {Kind::MissingProcedure, index};
    }

    friend constexpr bool operator==(const VMError&, const VMError&) noexcept = default;
};

}  // namespace solvane
