// What murvane writes on standard error: the catalogue keys of its usage, warning and error texts,
// the fixed frames around them, and the exits that go with them. Only these texts are translated;
// nothing written on standard output ever is.
#ifndef MURVANE_MESSAGES_H
#define MURVANE_MESSAGES_H

#include <string>

// Catalogue keys. The English texts are the keys, typos included, so they must not be corrected.
namespace msg {
constexpr const char kUsage[] = "USAGE: murvane command [command arguments]\n";
constexpr const char kUnknownCommand[] = "USAGE: Unknown command %s\n";
constexpr const char kError[] = "ERROR: ";
constexpr const char kWarning[] = "WARNING: ";
constexpr const char kComparison[] = "Error during file comparsion";
constexpr const char kCannotOpenInput[] = "Cannot open input %s";
constexpr const char kScriptFailure[] = "Customization script failure";
constexpr const char kOutOfMemory[] = "Out of memory.";
constexpr const char kDuplicateEntry[] = "Ignoring duplicate filter entry. Choosen entry will be";
constexpr const char kRegistered[] =
    "ERROR: File %s registred in package database - can not be excluded.\n";
constexpr const char kCannotCheckName[] = "WARNING:Cannot check name %s.\n";
constexpr const char kCannotOpenDirectory[] = "WARNING:Cannot open directory %s.\n";
}  // namespace msg

// Exit statuses of every command.
enum MurvaneExit { kExitOk = 0, kExitUsage = 1, kExitError = 2 };

// Sets the locale from the environment and selects the text domain, bound to the directory named
// by MURVANE_LOCALEDIR when that is set, else to the system's catalogue directory.
void initCatalogue();

// The translation of a catalogue key (the key itself when the catalogue has none).
const char* tr(const char* key);

// `text` with its first "%s" replaced by `value`. Translations are never used as printf formats,
// so a catalogue cannot make the program read arguments it was not given.
std::string fill(const char* text, const std::string& value);

// "\nmurvane: ERROR: <message>.\n" on standard error, then status 2. `message` is already
// translated and filled.
[[noreturn]] void error_exit(const std::string& message);

// The line for an input that cannot be opened or read: "ERROR:  murvane: Cannot open input NAME:
// NAME", then status 2.
[[noreturn]] void failInput(const std::string& name);

// The usage text (status 1) and the unknown-command text (status 1).
[[noreturn]] void usageExit();
[[noreturn]] void unknownCommandExit(const char* word);

// A translated text with one placeholder, filled, on standard error.
void warn(const char* key, const std::string& value);

// Flushes standard output; a write that failed (a full disk, a closed pipe) ends the run with
// status 2 instead of passing a cut list off as complete.
void finishOutput();

#endif
