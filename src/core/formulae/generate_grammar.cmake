# Turns the grammar description into a C++ header holding its LR parse
# tables as constant arrays, so the tables live as data in one reviewable
# file and the build needs nothing beyond CMake to produce the parser.
#
#   cmake -DGRAMMAR=<grammar.lr> -DOUTPUT=<grammar.hpp> -P generate_grammar.cmake
cmake_minimum_required(VERSION 3.24)

foreach(required GRAMMAR OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "generate_grammar.cmake needs -D${required}=<path>")
  endif()
endforeach()

function(refuse what)
  message(FATAL_ERROR "${GRAMMAR}: ${what}")
endfunction()

# Appends `item` to the list named `list_name` unless it is there already.
macro(append_once list_name item)
  if(NOT "${item}" IN_LIST ${list_name})
    list(APPEND ${list_name} "${item}")
  endif()
endmacro()

set(terminals)
set(nonterminals)
set(semantics)
set(production_rows)
set(production_count 0)
set(state_count 0)
set(goto_lines)

file(STRINGS "${GRAMMAR}" lines)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*$" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  separate_arguments(fields UNIX_COMMAND "${line}")
  list(POP_FRONT fields keyword)
  list(LENGTH fields field_count)

  if(keyword STREQUAL "terminals")
    set(terminals ${fields})
  elseif(keyword STREQUAL "production")
    if(NOT field_count EQUAL 4)
      refuse("a production needs a number, a nonterminal, a pop count and an action: ${line}")
    endif()
    list(GET fields 0 number)
    list(GET fields 1 produces)
    list(GET fields 2 pops)
    list(GET fields 3 semantic)
    if(NOT number EQUAL production_count)
      refuse("production ${number} is out of order, expected ${production_count}")
    endif()
    append_once(nonterminals ${produces})
    append_once(semantics ${semantic})
    list(APPEND production_rows "    {Nonterminal::${produces}, ${pops}, Semantic::${semantic}},  // ${number}")
    math(EXPR production_count "${production_count} + 1")
  elseif(keyword STREQUAL "state")
    list(POP_FRONT fields number)
    if(NOT number EQUAL state_count)
      refuse("state ${number} is out of order, expected ${state_count}")
    endif()
    set(state_cells_${number} ${fields})
    math(EXPR state_count "${state_count} + 1")
  elseif(keyword STREQUAL "goto")
    list(APPEND goto_lines "${line}")
  else()
    refuse("unknown keyword '${keyword}'")
  endif()
endforeach()

list(LENGTH terminals terminal_count)
math(EXPR column_count "${terminal_count} + 1")
list(LENGTH nonterminals nonterminal_count)
math(EXPR accept_production "${production_count} - 1")

# The action table: one row per state, one column per terminal, then the
# column for the end of the input.
set(action_rows)
math(EXPR last_state "${state_count} - 1")
foreach(state RANGE ${last_state})
  list(LENGTH state_cells_${state} cell_count)
  if(NOT cell_count EQUAL column_count)
    refuse("state ${state} has ${cell_count} actions, expected ${column_count}")
  endif()
  set(row)
  set(column 0)
  foreach(cell IN LISTS state_cells_${state})
    math(EXPR column "${column} + 1")
    if(cell STREQUAL ".")
      list(APPEND row "{Move::Error, 0}")
    elseif(cell STREQUAL "accept" AND column EQUAL column_count)
      list(APPEND row "{Move::Reduce, ${accept_production}}")
    elseif(cell MATCHES "^s([0-9]+)$" AND CMAKE_MATCH_1 LESS state_count)
      list(APPEND row "{Move::Shift, ${CMAKE_MATCH_1}}")
    elseif(cell MATCHES "^r([0-9]+)$" AND CMAKE_MATCH_1 LESS production_count)
      list(APPEND row "{Move::Reduce, ${CMAKE_MATCH_1}}")
    else()
      refuse("state ${state} has the invalid action '${cell}'")
    endif()
  endforeach()
  list(JOIN row ", " row)
  list(APPEND action_rows "    {${row}},  // ${state}")
endforeach()

# The goto table, dense: gotos[state][nonterminal].
foreach(nonterminal IN LISTS nonterminals)
  set(goto_${nonterminal})
  foreach(state RANGE ${last_state})
    list(APPEND goto_${nonterminal} "no_goto")
  endforeach()
endforeach()
foreach(line IN LISTS goto_lines)
  separate_arguments(fields UNIX_COMMAND "${line}")
  list(POP_FRONT fields keyword nonterminal default_target)
  if(NOT nonterminal IN_LIST nonterminals)
    refuse("goto for the unknown nonterminal '${nonterminal}'")
  endif()
  set(targets)
  foreach(state RANGE ${last_state})
    list(APPEND targets ${default_target})
  endforeach()
  foreach(exception IN LISTS fields)
    if(NOT exception MATCHES "^([0-9]+):([0-9]+)$" OR NOT CMAKE_MATCH_1 LESS state_count)
      refuse("invalid goto exception '${exception}' for ${nonterminal}")
    endif()
    list(REMOVE_AT targets ${CMAKE_MATCH_1})
    list(INSERT targets ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endforeach()
  set(goto_${nonterminal} ${targets})
endforeach()
set(goto_rows)
foreach(state RANGE ${last_state})
  set(row)
  foreach(nonterminal IN LISTS nonterminals)
    list(GET goto_${nonterminal} ${state} target)
    list(APPEND row ${target})
  endforeach()
  list(JOIN row ", " row)
  list(APPEND goto_rows "    {${row}},  // ${state}")
endforeach()

list(JOIN terminals ", " terminal_enum)
list(JOIN nonterminals ", " nonterminal_enum)
list(JOIN semantics ", " semantic_enum)
list(JOIN production_rows "\n" production_rows)
list(JOIN action_rows "\n" action_rows)
list(JOIN goto_rows "\n" goto_rows)
get_filename_component(grammar_name "${GRAMMAR}" NAME)

file(WRITE "${OUTPUT}.tmp" "\
// Generated from ${grammar_name} by generate_grammar.cmake. Do not edit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace solvane::formulae::grammar {

inline constexpr std::size_t terminal_count = ${terminal_count};
inline constexpr std::size_t state_count = ${state_count};
inline constexpr std::size_t production_count = ${production_count};

// Terminals in column order of the action table.
enum class Terminal : std::uint8_t { ${terminal_enum} };
enum class Nonterminal : std::uint8_t { ${nonterminal_enum} };
// What a reduction does with the values of the symbols it pops.
enum class Semantic : std::uint8_t { ${semantic_enum} };

enum class Move : std::uint8_t { Error, Shift, Reduce };

struct Action {
    Move move;
    // The state shifted to, or the production reduced by.
    std::uint8_t target;
};

struct Production {
    Nonterminal produces;
    std::uint8_t pops;
    Semantic semantic;
};

// The last production reduces to the whole formula and ends the parse.
inline constexpr std::size_t accept_production = ${accept_production};
inline constexpr Production productions[production_count] = {
${production_rows}
};

// actions[state][terminal]; the last column is the end of the input.
inline constexpr std::size_t end_of_input = terminal_count;
inline constexpr Action actions[state_count][terminal_count + 1] = {
${action_rows}
};

inline constexpr std::uint8_t no_goto = 0xFF;
// gotos[state][nonterminal]: the state entered after a reduction.
inline constexpr std::uint8_t gotos[state_count][${nonterminal_count}] = {
${goto_rows}
};

}  // namespace solvane::formulae::grammar
")
# Leave an unchanged header untouched so that nothing recompiles needlessly.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
