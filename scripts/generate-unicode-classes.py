#!/usr/bin/env python3
"""Writes src/ext/unicode_classes.cpp, the Unicode 15.0 character classes that
reading an external reference needs, as sorted code-point range tables.

The data comes from the Unicode Character Database as Debian's package
unicode-data installs it (/usr/share/unicode). That package is 15.0.0 on
Debian 12 (bookworm); on a machine with another version, bookworm's package is
downloaded into a temporary directory through a private apt setup, and the
system's own apt configuration is never touched. Builds never run this script:
its output is committed.

Usage: scripts/generate-unicode-classes.py
"""

import pathlib
import re
import subprocess
import sys
import tempfile

UNICODE_VERSION = "15.0.0"
INSTALLED_UCD = pathlib.Path("/usr/share/unicode")
REPO = pathlib.Path(__file__).resolve().parent.parent
OUTPUT = REPO / "src" / "ext" / "unicode_classes.cpp"

WORD_CATEGORIES = {"Mn", "Mc", "Me", "Nd", "Pc"}
# The bit of each class in the table of ASCII characters.
FLAGS = {"word": 1, "digit": 2, "space": 4}
LAST_CODE_POINT = 0x10FFFF


def ucd_version(directory):
    """The version named on the header line of DerivedCoreProperties.txt, or None."""
    path = directory / "DerivedCoreProperties.txt"
    if not path.is_file():
        return None
    with path.open(encoding="utf-8") as lines:
        match = re.match(r"# DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", lines.readline())
    return match.group(1) if match else None


def fetch_bookworm_ucd(scratch):
    """Downloads and unpacks bookworm's unicode-data below `scratch`; returns its UCD directory."""
    apt_dir = scratch / "apt"
    for sub in ("lists/partial", "archives/partial", "parts", "prefs"):
        (apt_dir / sub).mkdir(parents=True)
    (apt_dir / "sources.list").write_text(
        "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
        "http://deb.debian.org/debian bookworm main\n")
    apt_options = []
    for option, value in (("Dir::Etc::SourceList", apt_dir / "sources.list"),
                          ("Dir::Etc::SourceParts", apt_dir / "parts"),
                          ("Dir::Etc::PreferencesParts", apt_dir / "prefs"),
                          ("Dir::State::Lists", apt_dir / "lists"),
                          ("Dir::Cache", apt_dir),
                          ("Dir::Cache::Archives", apt_dir / "archives"),
                          ("APT::Sandbox::User", "root")):
        apt_options += ["-o", f"{option}={value}"]
    subprocess.run(["apt-get", *apt_options, "-qq", "update"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["apt-get", *apt_options, "-qq", "download", "unicode-data"], check=True, cwd=scratch,
                   stdout=subprocess.DEVNULL)
    (package,) = scratch.glob("unicode-data_*.deb")
    root = scratch / "root"
    subprocess.run(["dpkg-deb", "-x", str(package), str(root)], check=True)
    return root / "usr" / "share" / "unicode"


def data_lines(path):
    """The fields of each data line of a UCD file, comments and blank lines left out."""
    with path.open(encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_points(field):
    """The code points of a field like "0041" or "0041..005A"."""
    first, _, last = field.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def with_property(path, name):
    """The code points that a property file (PropList.txt and its kind) gives the property `name`."""
    found = set()
    for fields in data_lines(path):
        if fields[1] == name:
            found.update(code_points(fields[0]))
    return found


def general_categories(path):
    """The general category of every assigned code point in UnicodeData.txt. Large
    blocks are given by a pair of lines named "<..., First>" and "<..., Last>"."""
    categories = {}
    block_start = None
    for fields in data_lines(path):
        code_point, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            block_start = code_point
        elif name.endswith(", Last>"):
            categories.update(dict.fromkeys(range(block_start, code_point + 1), category))
            block_start = None
        else:
            categories[code_point] = category
    return categories


def ranges(members):
    """The sorted, maximal ranges of consecutive code points in `members`."""
    result = []
    for code_point in sorted(members):
        if result and result[-1][1] == code_point - 1:
            result[-1][1] = code_point
        else:
            result.append([code_point, code_point])
    return result


def character_classes(ucd):
    categories = general_categories(ucd / "UnicodeData.txt")
    digits = {code_point for code_point, category in categories.items() if category == "Nd"}
    words = (with_property(ucd / "DerivedCoreProperties.txt", "Alphabetic")
             | {code_point for code_point, category in categories.items() if category in WORD_CATEGORIES}
             | with_property(ucd / "PropList.txt", "Join_Control"))
    spaces = with_property(ucd / "PropList.txt", "White_Space")
    # The matcher scans a name, the white space after it and the comma
    # without looking back, which is right only while these never overlap.
    if words & spaces or {ord(",")} & (words | spaces):
        sys.exit("word characters, white space and the comma overlap: the matcher's scan needs them apart")
    return {"word": words, "digit": digits, "space": spaces}


def wrapped(entries):
    """The entries of a C++ initializer, indented and filled into lines of at most 120 columns."""
    lines, line = [], "   "
    for entry in entries:
        if len(line) + 1 + len(entry) > 120:
            lines.append(line)
            line = "   "
        line += " " + entry
    lines.append(line)
    return "\n".join(lines)


def ascii_table(classes):
    """The C++ initializer of the class flags of the 128 ASCII characters, sixteen to a line."""
    lines = []
    for start in range(0, 128, 16):
        flags = [sum(FLAGS[name] for name, members in classes.items() if code_point in members)
                 for code_point in range(start, start + 16)]
        lines.append("    " + " ".join(f"{flag}," for flag in flags) + f"  // U+{start:04X}..U+{start + 15:04X}")
    return "\n".join(lines)


def range_table(name, members):
    """A C++ table of the ranges of `members` beyond ASCII, which the fast path answers."""
    entries = [f"{{0x{first:04X}, 0x{last:04X}}}," for first, last in ranges(m for m in members if m >= 0x80)]
    return (f"constexpr std::array<CodePointRange, {len(entries)}> {name}_ranges = {{{{\n{wrapped(entries)}\n}}}};\n"
            f"static_assert(sorted_and_apart({name}_ranges));\n")


def cpp_source(classes):
    tables = "\n".join(range_table(name, members) for name, members in classes.items())
    # The header spells the flags out for its inline ASCII path; they must be these.
    flag_checks = "\n".join(f"static_assert({name}_flag == {bit});" for name, bit in FLAGS.items())
    return f"""\
// Generated by scripts/generate-unicode-classes.py from the Unicode
// {UNICODE_VERSION} character database. Do not edit: run the script instead.

#include "ext/unicode_classes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace solvane::ext::unicode_tables {{
namespace {{

struct CodePointRange {{
    char32_t first;
    char32_t last;
}};

// The binary search below needs each table sorted, its ranges apart.
template <std::size_t size>
constexpr bool sorted_and_apart(const std::array<CodePointRange, size>& table) {{
    for (std::size_t at = 0; at < size; ++at) {{
        if (table[at].first > table[at].last) return false;
        if (at > 0 && table[at - 1].last + 1 >= table[at].first) return false;
    }}
    return true;
}}

{flag_checks}

// Beyond ASCII, each class is a table of the inclusive ranges of its code points.
{tables}
template <std::size_t size>
bool in_table(const std::array<CodePointRange, size>& table, char32_t c) {{
    const auto after = std::upper_bound(table.begin(), table.end(), c, [](char32_t value, const CodePointRange& range) {{
        return value < range.first;
    }});
    return after != table.begin() && c <= (after - 1)->last;
}}

}}  // namespace

constinit const std::array<std::uint8_t, 128> ascii_classes = {{
{ascii_table(classes)}
}};

bool is_word_beyond_ascii(char32_t c) {{ return in_table(word_ranges, c); }}

bool is_digit_beyond_ascii(char32_t c) {{ return in_table(digit_ranges, c); }}

bool is_space_beyond_ascii(char32_t c) {{ return in_table(space_ranges, c); }}

}}  // namespace solvane::ext::unicode_tables
"""


def main():
    with tempfile.TemporaryDirectory() as scratch:
        ucd = INSTALLED_UCD
        if ucd_version(ucd) != UNICODE_VERSION:
            print(f"{ucd} is not Unicode {UNICODE_VERSION}: fetching bookworm's unicode-data", file=sys.stderr)
            ucd = fetch_bookworm_ucd(pathlib.Path(scratch))
        if ucd_version(ucd) != UNICODE_VERSION:
            sys.exit(f"{ucd} holds Unicode {ucd_version(ucd)}, not {UNICODE_VERSION}")
        OUTPUT.write_text(cpp_source(character_classes(ucd)), encoding="utf-8")


if __name__ == "__main__":
    main()
