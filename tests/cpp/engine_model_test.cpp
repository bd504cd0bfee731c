// Random programs of every kind of procedure, built and priced by the engine
// and by the reference model side by side: the same refusals, and the same
// outcomes bit for bit (any NaN matching any NaN), messages included.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine_reference_model.hpp"
#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

// NaN and the infinities are among the drawn numbers, bounds and values, so special floating-point
// cases reach every kind of procedure.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Draws procedures, predicates, matrices, formulas and demands over a few
// names and small numbers, so that bindings, attributes and ranges collide often.
class RandomPrograms {
public:
    // The seed fixes every draw, so a failure printed with its seed can be rerun exactly.
    explicit RandomPrograms(std::uint64_t seed) : generator_(seed) {}

    // `bound` must be positive, since the draw takes the generator output modulo it.
    int below(int bound) { return static_cast<int>(generator_() % static_cast<unsigned>(bound)); }
    bool one_in(int chances) { return below(chances) == 0; }

    // A procedure naming indexes below `count`, mostly the latest ones so that
    // programs grow deep, now and then one the table lacks.
    P procedure(ProcedureIndex count) {
        // Decided once per procedure: in one procedure of eight, a third of the named indexes fall
        // 0 to 2 past `count`, where the table has nothing yet.
        const bool strays = one_in(8);
        auto named = [&]() -> ProcedureIndex {
            if (strays && one_in(3)) return count + below(3);
            if (one_in(3)) return below(static_cast<int>(count));
            // Picks among the last four indexes: for count = 10 this gives 9 - below(4), so 6 to
            // 9. For count = 2 it gives 0 or 1.
            return count - 1 - below(std::min<int>(static_cast<int>(count), 4));
        };
        // With an empty table, only kinds 0 to 3 are drawn, since those name no other procedure.
        switch (count == 0 ? below(4) : kind()) {
        case 0: return P{P::ReturnConstant{number()}};
        // The message is absent for a third of draws, otherwise "t" or the empty string.
        case 1: return P{P::ReturnUndefined{one_in(3) ? std::nullopt : std::optional<std::string>(one_in(2) ? "t" : "")}};
        case 2: return P{P::GetAttribute{attribute_name()}};
        case 3: return P{P::GetVariable{variable_name(), number()}};
        case 4: return P{P::Round{static_cast<std::uint8_t>(below(4)), static_cast<RoundingMethod>(below(3)), named()}};
        case 5: return P{P::Ceil{named()}};
        case 6: return P{P::Floor{named()}};
        case 7: return P{P::SetEnv{bindings(), named()}};
        case 8: return P{P::SetFallback{bindings(), named()}};
        case 9: return P::match_branch(branches(named));
        case 10: return P::match_backtracking_branch(branches(named));
        case 11: {
            // Draws 0 to 3 sub-procedures. The text may refer up to one past the list, so with 2
            // sub-procedures the references range over #1 to #3, and #3 gives an IndexError.
            std::vector<ProcedureIndex> sub_procedures(below(4));
            for (ProcedureIndex& sub_procedure : sub_procedures) sub_procedure = named();
            return P{P::Formula{formula(formula_text(3, sub_procedures.size() + 1)), std::move(sub_procedures)}};
        }
        case 12: return P{P::Identity{named()}};
        default: return matrix();
        }
    }

    Demand demand() {
        // The date and start day are each 0 to 5, and each of the attributes a, b and c is present
        // half the time.
        Demand demand = Demand().dated(below(6)).started_on(below(6)).of_quantity(quantity());
        for (const char* name : {"a", "b", "c"}) {
            if (one_in(2)) demand = std::move(demand).with(name, value());
        }
        return demand;
    }

private:
    // The case of `procedure` to draw: mostly those that scope, choose,
    // combine or signal, where an evaluator has the most to get wrong.
    int kind() {
        // Weight i is the chance of kind i in `procedure`, out of a total of 30. Kind 13 falls to
        // the default case and draws a matrix. Backtracking branches and formulas take 5 each.
        static constexpr int weights[] = {2, 1, 1, 2, 1, 1, 1, 3, 2, 2, 5, 5, 1, 3};
        int draw = below(std::accumulate(std::begin(weights), std::end(weights), 0));
        int kind = 0;
        while (draw >= weights[kind]) draw -= weights[kind++];
        return kind;
    }

    double number() {
        // 1.005 and 2.675 are not exact in binary, so rounding them to few digits depends on the
        // exact double. 1e300 overflows to infinity when multiplied by itself.
        static constexpr double numbers[] = {0.0, -0.0, 1.0, 2.5, -3.0, 1.005, 2.675, -0.5, 1e300, nan, inf, -inf};
        return numbers[below(std::size(numbers))];
    }
    double quantity() {
        // The values 2 ± 5e-10 sit just around the integer bounds that ranges and QuantityIs draw.
        static constexpr double quantities[] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 2.0 + 5e-10, 2.0 - 5e-10, nan, inf};
        return quantities[below(std::size(quantities))];
    }
    std::optional<double> bound() {
        if (one_in(3)) return std::nullopt;
        // A bound is absent a third of the time. Otherwise it is NaN 1 time in 15, else 0 to 5.
        return one_in(15) ? nan : below(6);
    }
    std::optional<Day> day() {
        if (one_in(3)) return std::nullopt;
        return Day{below(6)};
    }
    Value value() {
        switch (below(6)) {
        case 0: return text("t");
        case 1: return text("u");
        case 2: return engine_test::number(nan);
        default: return engine_test::number(below(5));
        }
    }
    std::optional<Value> optional_value() {
        if (one_in(3)) return std::nullopt;
        return value();
    }
    std::string attribute_name() { return std::string(1, static_cast<char>('a' + below(3))); }
    std::string variable_name() { return std::string(1, static_cast<char>('x' + below(2))); }

    VariableMap bindings() {
        VariableMap map;
        // Up to two draws over only x and y. A repeated name keeps the later number, so the map
        // may hold fewer entries than draws.
        for (int count = below(3); count > 0; --count) map[variable_name()] = number();
        return map;
    }

    Pred predicate() {
        switch (below(7)) {
        case 0: return Pred::validity(day(), day());
        case 1: return Pred::execution(day(), day());
        case 2: return Pred::quantity(bound(), bound());
        case 3: return Pred::attribute_in_range(attribute_name(), optional_value(), optional_value());
        case 4: return Pred::matches_attributes(attribute_name(), value());
        default: return Pred::otherwise();
        }
    }

    template <class Named>
    std::vector<Branch<Family>> branches(Named& named) {
        std::vector<Branch<Family>> branches;
        // 0 to 3 branches, so an empty branch list can be drawn.
        for (int count = below(4); count > 0; --count) branches.push_back({predicate(), named()});
        return branches;
    }

    Cond condition() {
        switch (below(8)) {
        // The two days are drawn independently, so a range's start may fall after its end.
        case 0: return Cond{Cond::DemandDateInRange{Day{below(6)}, Day{below(6)}}};
        case 1: return Cond{Cond::DemandDateIs{Day{below(6)}}};
        case 2: return Cond{Cond::ExecutionDateInRange{Day{below(6)}, Day{below(6)}}};
        case 3: return Cond{Cond::ExecutionDateIs{Day{below(6)}}};
        // An absent bound becomes 0.0 here, while a NaN bound stays NaN.
        case 4: return Cond{Cond::QuantityInRange{bound().value_or(0.0), static_cast<double>(below(7))}};
        case 5: return Cond{Cond::QuantityIs{static_cast<double>(below(6))}};
        case 6: return Cond{Cond::AttributeInRange{attribute_name(), value(), value()}};
        default: return Cond{Cond::AttributeIs{attribute_name(), value()}};
        }
    }

    P matrix() {
        std::vector<Row> rows;
        // 0 to 3 rows, each with 0 to 4 cells, so empty matrices and rows without conditions both
        // occur.
        for (int count = below(4); count > 0; --count) {
            Row row{{}, number()};
            for (int cells = below(5); cells > 0; --cells) {
                switch (below(3)) {
                case 0: row.cells.push_back(Cell{Cell::Condition{condition()}}); break;
                case 1: row.cells.push_back(Cell{Cell::Variable{variable_name(), number()}}); break;
                default: row.cells.push_back(Cell{Cell::Default{variable_name(), number()}}); break;
                }
            }
            // Now and then a reference, which a row formula has nothing for.
            if (one_in(2)) row.result = formula(formula_text(2, one_in(8) ? 1 : 0));
            rows.push_back(std::move(row));
        }
        return P{P::Matrix{std::move(rows)}};
    }

    // Formula text up to `depth` operators deep, with references #1 to #`references`.
    std::string formula_text(int depth, std::size_t references) {
        // A third of inner calls stop early, so the texts vary in depth as well as in shape.
        if (depth == 0 || one_in(3)) {
            switch (below(4)) {
            case 0: return variable_name();
            case 1: return "'" + variable_name() + "'";
            case 2: return std::to_string(below(5));
            // With no references allowed, this leaf is the literal 2.
            default: return references == 0 ? "2" : "#" + std::to_string(1 + below(static_cast<int>(references)));
            }
        }
        switch (below(6)) {
        case 0: return "-" + formula_text(depth - 1, references);
        case 1: return "(" + formula_text(depth - 1, references) + ")";
        default: {
            static constexpr const char* operators[] = {" + ", " - ", " * ", " / "};
            std::string left = formula_text(depth - 1, references);
            return left + operators[below(4)] + formula_text(depth - 1, references);
        }
        }
    }

    std::mt19937_64 generator_;
};

TEST(ModelComparison, RandomProgramsBuildAndPriceAsTheReferenceModelSays) {
    constexpr std::uint64_t programs = 50000;
    constexpr int demands_per_program = 6;
    for (std::uint64_t seed = 0; seed < programs; ++seed) {
        RandomPrograms random(seed);
        Program program;
        ReferenceModel model;
        ProcedureIndex count = 0;
        // 1 to 30 attempts. `count` grows only on an accepted add, so accepted indexes stay dense
        // from 0 to `count - 1`.
        for (int attempt = 1 + random.below(30); attempt > 0; --attempt) {
            // Now and then an index already taken.
            const ProcedureIndex index = count > 0 && random.one_in(10) ? random.below(static_cast<int>(count)) : count;
            P procedure = random.procedure(count);
            // The model is given the procedure before it is moved into the program. The program's
            // answer is then checked against the model's refusal or acceptance.
            const std::optional<VMError> refusal = model.add_procedure(index, procedure);
            auto added = program.add_procedure(index, std::move(procedure));
            if (refusal) {
                ASSERT_TRUE(std::holds_alternative<VMError>(added)) << "seed " << seed;
                ASSERT_EQ(std::get<VMError>(added), *refusal) << "seed " << seed;
            } else {
                ASSERT_TRUE(std::holds_alternative<ProcedureIndex>(added)) << "seed " << seed;
                ++count;
            }
        }
        for (int run = 0; run < demands_per_program; ++run) {
            const Demand demand = random.demand();
            // Mostly the latest procedures, which have the most below them.
            const ProcedureIndex entry = count > 0 && run % 2 == 0 ? count - 1 - random.below(std::min<int>(count, 3))
                                                                    : random.below(static_cast<int>(count) + 1);
            ASSERT_TRUE(same_outcome(program.execute(demand, entry), model.execute(demand, entry)))
                << "seed " << seed << ", entry " << entry;
        }
    }
}

}  // namespace
}  // namespace solvane::engine_test
