#include "core/formulae/parser.hpp"

#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>

#include "core/formulae/grammar.hpp"
#include "core/formulae/number_text.hpp"

namespace solvane::formulae {
namespace {

using grammar::Move;
using grammar::Semantic;
using grammar::Terminal;

// The column of each token kind, by lexer index.
constexpr std::array<Terminal, token_kind_count> terminal_of_kind = {
    Terminal::DoubleQuotedName, Terminal::HashReference, Terminal::SingleQuotedName,
    Terminal::Identifier,       Terminal::DollarReference, Terminal::Number,
    Terminal::LeftParen,        Terminal::RightParen,    Terminal::Star,
    Terminal::Plus,             Terminal::Minus,         Terminal::Slash,
};

// How `expected` lists name each terminal, by column: the character itself
// in double quotes, or the pattern of the token.
constexpr std::array<std::string_view, grammar::terminal_count> display_names = {
    R"~("(")~", R"~(")")~", R"~("*")~", R"~("+")~", R"~("-")~", R"~("/")~",
    R"~("[^"]+")~",
    R"~(#[1-9][0-9]*)~",
    R"~('[^']+')~",
    R"~([A-Za-z][A-Za-z0-9_]*)~",
    R"~($[1-9][0-9]*)~",
    R"~([0-9]+([.][0-9]+)?([Ee][+-]?[0-9]+)?)~",
};

std::size_t column_of(TokenKind kind) { return static_cast<std::size_t>(terminal_of_kind[static_cast<std::size_t>(kind)]); }

std::uint8_t goto_state(std::uint8_t from, grammar::Nonterminal produced) {
    const std::uint8_t to = grammar::gotos[from][static_cast<std::size_t>(produced)];
    assert(to != grammar::no_goto);
    return to;
}

bool is_reference(TokenKind kind) { return kind == TokenKind::HashReference || kind == TokenKind::DollarReference; }

// One entry of the parse stack. The trees themselves are built in the
// AST builder as reductions happen; a slot carries only what a later
// reduction still needs.
struct Slot {
    std::uint8_t state = 0;
    BinaryOperator op{};         // AddOperator, MulOperator
    std::size_t reference = 0;   // reference tokens, SubstepIndex
    std::string_view text;       // tokens
};

class Driver {
public:
    explicit Driver(std::string_view input) : lexer_(input) { stack_.emplace_back(); }

    std::variant<AST, FormulaParseError> run();

private:
    std::uint8_t top_state() const { return stack_.back().state; }
    // Settles the end of the input once every token has been shifted.
    std::variant<AST, FormulaParseError> finish(std::size_t last_end);
    // Gives false for the accepting production, which leaves the stack alone.
    bool reduce(std::size_t production_number);
    std::vector<std::string_view> expected() const;
    bool could_take(std::size_t column) const;

    Lexer lexer_;
    std::vector<Slot> stack_;
    AST::Builder builder_;
};

std::variant<AST, FormulaParseError> Driver::run() {
    std::size_t last_end = 0;
    for (;;) {
        const Lexeme lexeme = lexer_.next();
        if (const auto* unmatched = std::get_if<UnmatchedInput>(&lexeme)) return *unmatched;
        if (std::holds_alternative<EndOfInput>(lexeme)) return finish(last_end);

        const Token& token = std::get<Token>(lexeme);
        last_end = token.end;
        const std::size_t column = column_of(token.kind);
        grammar::Action action = grammar::actions[top_state()][column];
        for (; action.move == Move::Reduce; action = grammar::actions[top_state()][column]) {
            [[maybe_unused]] const bool reduced = reduce(action.target);
            assert(reduced);  // the generator puts "accept" in the end-of-input column only
        }
        if (action.move == Move::Error) return UnexpectedToken{token, expected()};

        Slot shifted{action.target, {}, 0, token.text};
        // Checked only once the grammar takes the token, so that a misplaced
        // reference is reported as the syntax error it is.
        if (is_reference(token.kind)) {
            const std::string_view digits = token.text.substr(1);
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), shifted.reference);
            if (result.ec == std::errc::result_out_of_range) return ReferenceOutOfRange{token};
        }
        stack_.push_back(shifted);
    }
}

std::variant<AST, FormulaParseError> Driver::finish(std::size_t last_end) {
    for (;;) {
        const grammar::Action action = grammar::actions[top_state()][grammar::end_of_input];
        if (action.move == Move::Error) return UnexpectedEnd{last_end, expected()};
        assert(action.move == Move::Reduce);
        if (!reduce(action.target)) return std::move(builder_).finish();
    }
}

bool Driver::reduce(std::size_t production_number) {
    const grammar::Production& production = grammar::productions[production_number];
    const std::size_t base = stack_.size() - production.pops;
    const Slot& first = stack_[base];
    Slot produced;
    switch (production.semantic) {
    case Semantic::Accept: return false;
    case Semantic::Keep: break;
    case Semantic::Add: produced.op = BinaryOperator::Add; break;
    case Semantic::Sub: produced.op = BinaryOperator::Sub; break;
    case Semantic::Mult: produced.op = BinaryOperator::Mult; break;
    case Semantic::Div: produced.op = BinaryOperator::Div; break;
    case Semantic::Negate: builder_.negate(); break;
    case Semantic::Literal: builder_.new_literal(number_from_text(first.text)); break;
    case Semantic::ReferenceNumber: produced.reference = first.reference; break;
    case Semantic::Substep: builder_.new_substep(first.reference); break;
    // Left operand, operator, right operand: the operator is the middle slot.
    case Semantic::BinaryOperation: builder_.new_binary_operation(stack_[base + 1].op); break;
    case Semantic::Variable: builder_.new_var(first.text); break;
    case Semantic::QuotedVariable: builder_.new_var(first.text.substr(1, first.text.size() - 2)); break;
    }
    stack_.resize(base);
    produced.state = goto_state(top_state(), production.produces);
    stack_.push_back(produced);
    return true;
}

std::vector<std::string_view> Driver::expected() const {
    std::vector<std::string_view> names;
    for (std::size_t column = 0; column < grammar::terminal_count; ++column) {
        if (could_take(column)) names.push_back(display_names[column]);
    }
    return names;
}

// Runs the reductions the terminal would cause until it is shifted or
// refused, on a view of the stack: its lower `kept` states as they stand
// and the states the simulated reductions pushed above them. Reductions
// pop at least one state each, so the pushed part stays short.
bool Driver::could_take(std::size_t column) const {
    std::size_t kept = stack_.size();
    std::vector<std::uint8_t> pushed;
    const auto top = [&] { return pushed.empty() ? stack_[kept - 1].state : pushed.back(); };
    for (;;) {
        const grammar::Action action = grammar::actions[top()][column];
        if (action.move != Move::Reduce) return action.move == Move::Shift;
        if (action.target == grammar::accept_production) return true;
        const grammar::Production& production = grammar::productions[action.target];
        for (std::size_t popped = 0; popped < production.pops; ++popped) {
            if (pushed.empty()) {
                --kept;
            } else {
                pushed.pop_back();
            }
        }
        pushed.push_back(goto_state(top(), production.produces));
    }
}

}  // namespace

std::variant<AST, FormulaParseError> parse_formula(std::string_view input) { return Driver(input).run(); }

}  // namespace solvane::formulae
