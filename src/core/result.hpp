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

// A price (`Value`, any float) or `Undefined` with an optional message, citing
// texts it does not own: what a running program passes around. Plain data, so
// that evaluating costs no more than copying a few words.
class ResultView {
public:
    [[nodiscard]] static constexpr ResultView value(double number) noexcept {
        ResultView result;
        result.is_value_ = true;
        result.number_ = number;
        return result;
    }

    // `Undefined` for `reason`, citing `text` or `number` where the reason's
    // message has a place for them. `text` must outlive the result.
    [[nodiscard]] static constexpr ResultView undefined(UndefinedReason reason, std::string_view text = {},
                                                        std::size_t number = 0) noexcept {
        ResultView result;
        result.reason_ = reason;
        result.cited_text_ = text;
        result.cited_number_ = number;
        return result;
    }

    [[nodiscard]] constexpr bool is_value() const noexcept { return is_value_; }
    // The price of a `Value`.
    [[nodiscard]] constexpr double number() const noexcept { return number_; }
    // Why an `Undefined` has no price.
    [[nodiscard]] constexpr UndefinedReason reason() const noexcept { return reason_; }
    [[nodiscard]] constexpr std::string_view cited_text() const noexcept { return cited_text_; }
    // The message of an `Undefined`, formed now; none for `Unexplained` and for a `Value`.
    [[nodiscard]] std::optional<std::string> message() const;

    // Arithmetic on results: the first `Undefined` operand, left before right,
    // is the result, message included; otherwise IEEE 754 double arithmetic.
    constexpr ResultView& operator+=(const ResultView& right) noexcept {
        return combine(right, [](double a, double b) { return a + b; });
    }
    constexpr ResultView& operator-=(const ResultView& right) noexcept {
        return combine(right, [](double a, double b) { return a - b; });
    }
    constexpr ResultView& operator*=(const ResultView& right) noexcept {
        return combine(right, [](double a, double b) { return a * b; });
    }
    constexpr ResultView& operator/=(const ResultView& right) noexcept {
        return combine(right, [](double a, double b) { return a / b; });
    }
    // Flips the sign bit of a `Value` (0.0 becomes -0.0); an `Undefined` stays as it is.
    constexpr ResultView operator-() const noexcept {
        ResultView result = *this;
        if (is_value_) result.number_ = -number_;
        return result;
    }

private:
    friend class ProcessResult;

    constexpr ResultView() noexcept = default;

    // Cites `text` instead: the same characters, kept elsewhere.
    constexpr void cite(std::string_view text) noexcept { cited_text_ = text; }

    template <class Operation>
    constexpr ResultView& combine(const ResultView& right, Operation operation) noexcept {
        if (!is_value_) return *this;
        if (!right.is_value_) return *this = right;
        number_ = operation(number_, right.number_);
        return *this;
    }

    double number_ = 0.0;
    std::size_t cited_number_ = 0;
    std::string_view cited_text_;
    bool is_value_ = false;
    UndefinedReason reason_ = UndefinedReason::Unexplained;
};

// A result as the engine hands it out. One that `VM::execute` returns cites
// texts of the program that produced it: read its message while that program
// is alive, or `clone` it first, which gives a result owning what it cites.
class ProcessResult {
public:
    explicit ProcessResult(ResultView view) noexcept : view_(view) {}

    [[nodiscard]] static ProcessResult value(double number) noexcept {
        return ProcessResult(ResultView::value(number));
    }
    // `Undefined` whose message is a copy of `message`.
    [[nodiscard]] static ProcessResult annotated_undefined(std::string_view message) {
        return ProcessResult(ResultView::undefined(UndefinedReason::Titled, message)).clone();
    }

    [[nodiscard]] bool is_value() const noexcept { return view_.is_value(); }
    [[nodiscard]] double number() const noexcept { return view_.number(); }
    [[nodiscard]] UndefinedReason reason() const noexcept { return view_.reason(); }
    [[nodiscard]] std::optional<std::string> message() const { return view_.message(); }

    // The price, or the message of an `Undefined` (possibly none).
    [[nodiscard]] std::variant<double, std::optional<std::string>> map_result() &&;

    // A deep copy that owns the text it cites.
    [[nodiscard]] ProcessResult clone() const;

    // The arithmetic of `ResultView`; the result keeps the text of the operand it came from.
    ProcessResult& operator+=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](ResultView& l, const ResultView& r) { l += r; });
    }
    ProcessResult& operator-=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](ResultView& l, const ResultView& r) { l -= r; });
    }
    ProcessResult& operator*=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](ResultView& l, const ResultView& r) { l *= r; });
    }
    ProcessResult& operator/=(ProcessResult&& right) noexcept {
        return combine(std::move(right), [](ResultView& l, const ResultView& r) { l /= r; });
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
    friend ProcessResult operator-(ProcessResult operand) noexcept {
        operand.view_ = -operand.view_;
        return operand;
    }

private:
    template <class Operation>
    ProcessResult& combine(ProcessResult&& right, Operation operation) noexcept {
        const bool right_wins = view_.is_value() && !right.view_.is_value();
        operation(view_, right.view_);
        if (right_wins) owned_text_ = std::move(right.owned_text_);
        return *this;
    }

    ResultView view_;
    // Where the cited text lives when this result owns it; heap-held so that
    // moving the result keeps the view valid.
    std::unique_ptr<const std::string> owned_text_;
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
