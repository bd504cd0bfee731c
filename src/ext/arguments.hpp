#pragma once
// Binding of call arguments to parameters, shared by every constructor, method
// and function of the module, for both the tuple-and-dict (`__new__`) and the
// vector call protocols; and the conversion of bound arguments to C++ values.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include "ext/errors.hpp"

namespace solvane::ext {

// The fixed description of one callable's parameters. Every parameter may be
// given by position; the first `positional_only` only by position; the first
// `required` must be given (the others default to None).
template <std::size_t N>
struct Signature {
    const char* class_name;  // null for a module-level function
    const char* callable_name;
    std::array<std::string_view, N> parameters;
    std::size_t positional_only = 0;
    std::size_t required = N;
};

// A signature with its parameter count erased, for the binding routines.
struct SignatureView {
    const char* class_name;
    const char* callable_name;
    std::span<const std::string_view> parameters;
    std::size_t positional_only;
    std::size_t required;

    template <std::size_t N>
    SignatureView(const Signature<N>& signature)
        : class_name(signature.class_name),
          callable_name(signature.callable_name),
          parameters(signature.parameters),
          positional_only(signature.positional_only),
          required(signature.required) {}
};

// Applies the conversion-error rule to the failure of converting `parameter`'s
// argument: an exact TypeError is replaced by one prefixed with
// "argument '<name>': " (keeping its cause); any other exception passes unchanged.
// Always throws.
[[noreturn]] void rethrow_conversion_error(std::string_view parameter);

// Converts one argument with `Converter` (a type with `value_type` and a static
// `convert(PyObject*)`), applying the conversion-error rule on failure.
template <class Converter>
typename Converter::value_type convert_argument(std::string_view parameter, PyObject* argument) {
    try {
        return Converter::convert(argument);
    } catch (const PythonErrorSet&) {
        rethrow_conversion_error(parameter);
    }
}

// The arguments of one call, bound to the parameters of a signature: borrowed
// references, None for an optional parameter that was not given.
template <std::size_t N>
class BoundArguments {
  public:
    BoundArguments(const Signature<N>& signature, std::array<PyObject*, N> values)
        : signature_(signature), values_(values) {}

    // The argument bound to parameter `index`, for a method that converts it itself.
    PyObject* get(std::size_t index) const noexcept { return values_[index]; }

    // Converts every argument in declaration order, one converter per parameter.
    template <class... Converters>
    std::tuple<typename Converters::value_type...> convert() const {
        static_assert(sizeof...(Converters) == N, "one converter per parameter");
        return convert_each<Converters...>(std::index_sequence_for<Converters...>{});
    }

  private:
    template <class... Converters, std::size_t... I>
    std::tuple<typename Converters::value_type...> convert_each(std::index_sequence<I...>) const {
        // Braced initialisation evaluates left to right: the first failure wins.
        return {convert_argument<Converters>(signature_.parameters[I], values_[I])...};
    }

    const Signature<N>& signature_;
    std::array<PyObject*, N> values_;
};

// Binds into `slots` (one per parameter, all null on entry); throws on a binding error.
void bind_vector(const SignatureView& signature, PyObject* const* args, Py_ssize_t nargsf,
                 PyObject* kwnames, std::span<PyObject*> slots);
void bind_tuple(const SignatureView& signature, PyObject* args, PyObject* kwargs,
                std::span<PyObject*> slots);

template <std::size_t N>
BoundArguments<N> bind(const Signature<N>& signature, PyObject* const* args, Py_ssize_t nargsf,
                       PyObject* kwnames) {
    std::array<PyObject*, N> slots{};
    bind_vector(signature, args, nargsf, kwnames, slots);
    return {signature, slots};
}

template <std::size_t N>
BoundArguments<N> bind(const Signature<N>& signature, PyObject* args, PyObject* kwargs) {
    std::array<PyObject*, N> slots{};
    bind_tuple(signature, args, kwargs, slots);
    return {signature, slots};
}

}  // namespace solvane::ext
