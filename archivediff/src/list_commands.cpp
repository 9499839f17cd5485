// Commands that turn plain lists into filter entries: package contents (volatile files become
// exclusions) and name lists (every line becomes an inclusion or an exclusion).
#include "commands.h"
#include "fields.h"
#include "line_reader.h"
#include "messages.h"
#include "output.h"

namespace {

int prefixEveryLine(const Args& args, std::string_view prefix) {
    Input input = Input::optional(args.empty() ? nullptr : args[0]);
    LineReader& lines = input.lines();
    while (lines.next()) writeLine(prefix, lines.line());
    return kExitOk;
}

}  // namespace

int contents_to_filter(const Args& args) {
    Input input = Input::optional(args.empty() ? nullptr : args[0]);
    LineReader& lines = input.lines();
    while (lines.next()) {
        std::vector<std::string_view> fields = splitFields(lines.line(), " \t", 2);
        if (fields.size() < 2 || fields[0][0] == '#' || fields[1][0] != 'v') continue;
        writeLine("- ", fields[0]);
    }
    return kExitOk;
}

int do_file_list(const Args& args) {
    return prefixEveryLine(args, "+ ");
}

int do_x_list(const Args& args) {
    return prefixEveryLine(args, "- ");
}
