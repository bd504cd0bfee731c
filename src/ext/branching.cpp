// The builder methods of Program that add a branching procedure: a list of
// (test, procedure) branch tuples of one kind, an optional fallback, and
// whether the branches backtrack.
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ext/containers.hpp"
#include "ext/datetimes.hpp"
#include "ext/program_methods.hpp"
#include "ext/typed_values.hpp"

namespace solvane::ext {
namespace {

using P = PyProcedure;
using Pred = Predicate<SolvanePyTypes>;
using convert::Optional;
using convert::OwnedText;
using convert::Typed;
using convert::UInt64;

using DateBound = Optional<convert::DateTime>;
using QuantityBound = Optional<convert::Float>;
using ValueBound = Optional<Typed>;

// The first `count` items of `tuple`.
template <std::size_t count, class Tuple>
auto leading_items(Tuple&& tuple) {
    // An immediately invoked template lambda expands the indices 0..count-1; each std::get on the
    // moved tuple moves out one item, and the items from `count` on are left unused.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::make_tuple(std::get<I>(std::move(tuple))...);
    }(std::make_index_sequence<count>{});
}

// Adds the branching procedure whose branch tuples hold the arguments of
// `predicate` followed by a procedure index.
template <class... PredicateArguments, std::size_t N, class MakePredicate>
PyObject* add_branching(PyObject* self, const Signature<N>& signature, VectorCall call, MakePredicate predicate) {
    using BranchTuple = convert::Tuple<PredicateArguments..., UInt64>;
    // The three converters match the last three parameters: a sequence of branch tuples, an
    // optional fallback index and the backtrack flag.
    return add_procedure<convert::Sequence<BranchTuple>, Optional<UInt64>, convert::Bool>(
        self, signature, call,
        [&](std::vector<typename BranchTuple::value_type> tuples, std::optional<ProcedureIndex> otherwise,
            bool backtrack) {
            std::vector<Branch<SolvanePyTypes>> branches;
            // One extra slot for the fallback, so the pushes below never reallocate.
            branches.reserve(tuples.size() + (otherwise ? 1 : 0));
            for (auto& tuple : tuples) {
                // The procedure index is the tuple's last item, read before the leading items are
                // moved out.
                const ProcedureIndex target = std::get<sizeof...(PredicateArguments)>(tuple);
                // The leading items go to `predicate` in tuple order; e.g. a tuple ("region",
                // value, 3) calls Pred::matches_attributes("region", value) and targets procedure
                // 3.
                branches.push_back({std::apply([&](auto&&... leading) { return predicate(std::move(leading)...); },
                                               leading_items<sizeof...(PredicateArguments)>(std::move(tuple))),
                                    target});
            }
            // The fallback branch goes last, after every given branch, with the predicate made by
            // Pred::otherwise().
            if (otherwise) branches.push_back({Pred::otherwise(), *otherwise});
            // The flag only chooses between the two procedure kinds; the branch list passed to
            // each is the same.
            return backtrack ? P::match_backtracking_branch(std::move(branches)) : P::match_branch(std::move(branches));
        });
}

// Every argument is positional-only.
constexpr Signature<4> branching_signature(const char* name) {
    // positional_only is 4 and required defaults to N, so all four arguments must be given and
    // none can be given by keyword.
    return {"Program", name, {"index", "branches", "otherwise_procedure", "backtrack"}, 4};
}

// Each name appears in that method's binding error messages.
constexpr Signature<4> validity_signature = branching_signature("add_branching_procedure_with_validity_pred");
constexpr Signature<4> execution_signature = branching_signature("add_branching_procedure_with_execution_pred");
constexpr Signature<4> quantity_signature = branching_signature("add_branching_procedure_with_quantity_pred");
constexpr Signature<4> match_attr_signature = branching_signature("add_branching_procedure_with_match_attr_pred");
constexpr Signature<4> attr_in_range_signature = branching_signature("add_branching_procedure_with_attr_in_range_pred");

}  // namespace

PyObject* add_branching_procedure_with_validity_pred(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                                     PyObject* kwnames) {
    // Each branch tuple is (optional datetime, optional datetime, procedure index).
    return add_branching<DateBound, DateBound>(self, validity_signature, {args, nargsf, kwnames}, Pred::validity);
}

PyObject* add_branching_procedure_with_execution_pred(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                                      PyObject* kwnames) {
    return add_branching<DateBound, DateBound>(self, execution_signature, {args, nargsf, kwnames}, Pred::execution);
}

PyObject* add_branching_procedure_with_quantity_pred(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                                     PyObject* kwnames) {
    // Each branch tuple is (optional float, optional float, procedure index).
    return add_branching<QuantityBound, QuantityBound>(self, quantity_signature, {args, nargsf, kwnames},
                                                       Pred::quantity);
}

PyObject* add_branching_procedure_with_match_attr_pred(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                                       PyObject* kwnames) {
    // Each branch tuple is (attribute name, typed value, procedure index).
    return add_branching<OwnedText, Typed>(self, match_attr_signature, {args, nargsf, kwnames},
                                           Pred::matches_attributes);
}

PyObject* add_branching_procedure_with_attr_in_range_pred(PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                                                          PyObject* kwnames) {
    // Each branch tuple is (attribute name, optional typed value, optional typed value, procedure
    // index).
    return add_branching<OwnedText, ValueBound, ValueBound>(self, attr_in_range_signature, {args, nargsf, kwnames},
                                                            Pred::attribute_in_range);
}

}  // namespace solvane::ext
