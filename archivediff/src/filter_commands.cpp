// The commands that merge, query and apply filter lists: sort_list, check_name, filter_names
// and integrity_check. Each one has its own rule for ancestors, which the archive tools rely on.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "commands.h"
#include "fields.h"
#include "filter_list.h"
#include "messages.h"
#include "output.h"

namespace {

[[noreturn]] void failComparison(const std::string&) {
    error_exit(tr(msg::kComparison));
}

[[noreturn]] void failCannotOpen(const std::string& name) {
    error_exit(fill(tr(msg::kCannotOpenInput), name));
}

}  // namespace

// Merges duplicate names into one entry. "+" wins over the other types wherever it stands; between
// "-" and "." the first one read stays. "- /a" followed by "+ /a" gives "+ /a" and a warning,
// while "- /a" followed by ". /a" stays "- /a", also with a warning.
int sort_list(const Args& args) {
    Input input = Input::optional(args.size() > 1 ? args[1] : nullptr);
    LineReader& lines = input.lines();
    FilterTable table;
    while (lines.next()) {
        std::optional<FilterEntry> entry = parseFilterEntry(lines.line());
        if (!entry) continue;
        size_t pos = table.find(entry->name);
        if (pos == FilterTable::kNotFound) {
            table.insert(entry->name, entry->type);
            continue;
        }
        // A plain repetition changes nothing and is dropped without a warning.
        if (table.type(pos) == entry->type) continue;
        // Done before the warning is built, so the warning shows the type that was kept.
        if (entry->type == '+') table.setType(pos, '+');
        fflush(stdout);
        std::string warning = std::string(tr(msg::kWarning)) +
                              " murvane: " + tr(msg::kDuplicateEntry) + ": " +
                              std::string(entry->name) + " " + table.type(pos) + "\n";
        fputs(warning.c_str(), stderr);
    }
    // Table order puts longer names first, so every listed name is printed before its listed
    // ancestors.
    for (size_t pos = 0; pos < table.size(); ++pos) {
        putchar(table.type(pos));
        writeLine(" ", table.name(pos));
    }
    return kExitOk;
}

int check_name(const Args& args) {
    FilterTable table;
    // The name is the last argument in both forms; with a single argument there is no list file.
    const char* name = args.back();
    if (args.size() == 2) {
        Input input = Input::file(args[0], failComparison);
        readFilterList(input.lines(), table, kAllTypes);
    } else {
        Input input = Input::optional(nullptr);
        readFilterList(input.lines(), table, kAllTypes);
    }
    FilterTable::Decision decision = table.decide(name);
    char answer = '+';
    if (decision.found()) {
        char type = table.type(decision.pos);
        // A "." entry answers "." only for its own name; below it the answer is "-". With ".
        // /proc" listed, "/proc" gives "." and "/proc/1" gives "-". A name with no listed ancestor
        // keeps the "+" set above.
        answer = decision.own || type == '+' ? type : '-';
    }
    printf("%c\n", answer);
    return kExitOk;
}

int filter_names(const Args& args) {
    FilterTable table;
    {
        Input list = Input::file(args[0], failCannotOpen);
        // "." entries are left out, so they decide nothing here: the search goes past them to the
        // next listed ancestor.
        readFilterList(list.lines(), table, "+-");
    }
    Input input = Input::optional(args.size() > 1 ? args[1] : nullptr);
    LineReader& lines = input.lines();
    while (lines.next()) {
        std::string_view line = lines.line();
        // "./usr/bin" is looked up as "/usr/bin", but the line is printed as it was read.
        std::string_view name = line.substr(0, 2) == "./" ? line.substr(1) : line;
        FilterTable::Decision decision = table.decide(name);
        bool keep;
        if (decision.found()) {
            keep = table.type(decision.pos) == '+';
            // Neighbouring lines often share the deciding ancestor, so the next search finds it
            // sooner. The type must be read before this swap, since decision.pos may name another
            // entry afterwards.
            table.moveToFront(decision.pos);
        } else {
            // An unlisted one-character name is printed neither way; the tools expect that.
            keep = name.size() != 1;
        }
        if (keep) writeLine("", line);
    }
    return kExitOk;
}

int integrity_check(const Args& args) {
    FilterTable table;
    {
        Input list = Input::file(args[0], failCannotOpen);
        readFilterList(list.lines(), table, kAllTypes);
    }
    Input input = Input::optional(args.size() > 1 ? args[1] : nullptr);
    LineReader& lines = input.lines();
    while (lines.next()) {
        // Since "=" also separates, "/a=/b s" gives "/a" and "/b": the second field is then not
        // the type letter. Fields are never empty, which makes reading fields[0][0] below valid.
        std::vector<std::string_view> fields = splitFields(lines.line(), " \t=", 2);
        if (fields.size() < 2 || fields[0][0] == '#') continue;
        // Volatile and editable files may change, so excluding them is allowed.
        if (fields[1] == "v" || fields[1] == "e") continue;
        FilterTable::Decision decision = table.decide(fields[0]);
        // Both "-" and "." count as excluded, whether the entry is the name's own or an
        // ancestor's.
        if (!decision.found() || table.type(decision.pos) == '+') continue;
        fflush(stdout);
        // Names the deciding entry, not the line's own name: with "- /usr" listed, "/usr/bin/x f"
        // reports "/usr". The first such line ends the run.
        std::string message = fill(tr(msg::kRegistered), std::string(table.name(decision.pos)));
        fputs(message.c_str(), stderr);
        exit(kExitError);
    }
    return kExitOk;
}
