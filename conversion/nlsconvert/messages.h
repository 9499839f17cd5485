// What nlsconvert writes to standard error: the usage text, the converter list, the library error
// line, and the exit statuses that go with them.
#ifndef VQ_NLSCONVERT_MESSAGES_H
#define VQ_NLSCONVERT_MESSAGES_H

// Exit statuses. 1 stays reserved for a start without arguments; every reported failure (library
// error, refused or unopenable file, unreadable source form, missing encoding) gives 2.
enum NlsconvertExit { kExitSuccess = 0, kExitNoArguments = 1, kExitFailure = 2 };

// "ERROR: <context>, <status name>  (<status>)" for a failed library call.
void reportLibraryError(const char* context, long status);

// The converter list; false when it could not be made or counted.
bool printConverterList();

// The usage line for `program`, the option lines and the converter list.
void printUsage(const char* program);

#endif
