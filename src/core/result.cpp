/*
 * Forms the message of an undefined result only when it is read, and deep-copies a result so that
 * it owns the text it cites instead of pointing into the program.
 */
#include "core/result.hpp"

#include <utility>

namespace solvane {

std::optional<std::string> ResultView::message() const {
    if (is_value_) return std::nullopt;
    const std::string text(cited_text_);
    switch (reason_) {
    case UndefinedReason::Unexplained: return std::nullopt;
    case UndefinedReason::Titled: return text;
    case UndefinedReason::MissingAttribute: return "Missing attribute " + text;
    case UndefinedReason::AttributeWrongType: return "Attribute " + text + " had the wrong type";
    case UndefinedReason::EngineError: return "An error occurred";
    case UndefinedReason::NoBranchMatched: return "No branch matched";
    case UndefinedReason::NoMatchingBranch: return "No matching branch";
    case UndefinedReason::NoMatrixRowMatched: return "Not matched row in matrix";
    case UndefinedReason::MissingVariable: return "Varible " + text + " is missing";
    case UndefinedReason::SubstepOutOfRange: return "IndexError " + std::to_string(cited_number_);
    }
    // Reached only for a reason value outside the enumeration, since the switch returns for every
    // named reason.
    return std::nullopt;
}

std::variant<double, std::optional<std::string>> ProcessResult::map_result() && {
    if (is_value()) return number();
    return message();
}

ProcessResult ProcessResult::clone() const {
    const std::string_view cited = view_.cited_text();
    // With no cited text there is nothing to own, so the view is copied as it is.
    if (cited.empty()) return ProcessResult(view_);
    ProcessResult copy(view_);
    copy.owned_text_ = std::make_unique<const std::string>(cited);
    // Re-pointing the view at the owned heap string, which moves with the result, makes the copy
    // outlive the program's text.
    copy.view_.cite(*copy.owned_text_);
    return copy;
}

}  // namespace solvane
