// The short control jobs: reset, disk initialisation, deletion of printer files and
// undefinition of fonts and resources.
#include "printer/printer_jobs.h"
#include "ps_text.h"

namespace tessmer {
namespace {

// The shared body of the four deletion jobs. stopped catches an error from deletefile, such as a
// missing file, and pop drops the boolean it leaves. For the path fonts/Foo the printer gets
// {(fonts/Foo) deletefile} stopped pop.
void deleteJob(WODataStream* printer, const std::string& path, ProgressCallback progress) {
    pstext::report(progress, 0);
    pstext::send(printer, pstext::format("{(%s) deletefile} stopped pop\n",
                                         pstext::quoted(path.c_str()).c_str()));
    pstext::report(progress, 100);
}

}  // namespace

void Reset(WODataStream* printer, const string& password, ProgressCallback progress) {
    pstext::report(progress, 0);
    // The password appears twice because the printer picks the branch: below language level 2 it
    // runs exitserver, otherwise startjob, whose boolean result is popped. Taking quit from
    // systemdict bypasses a redefinition in another dictionary.
    pstext::send(printer, pstext::format("languagelevel 2 lt {serverdict begin %s exitserver} "
                                         "{true %s startjob pop} ifelse systemdict /quit get exec",
                                         password.c_str(), password.c_str()));
    pstext::report(progress, 100);
}

void InitializeDisk(WODataStream* printer, const string& password, ProgressCallback progress) {
    pstext::report(progress, 0);
    // startjob with true asks for changes that outlast the job. Its result is popped, so the
    // program goes on to initializedisk even if the password was refused.
    pstext::send(printer,
                 pstext::format("true %s startjob pop statusdict begin 0 1 initializedisk end",
                                password.c_str()));
    pstext::report(progress, 100);
}

void DeleteFile(WODataStream* printer, const string& path, ProgressCallback progress) {
    // The path goes out without a prefix, unlike in the three jobs below, so the caller gives the
    // full printer file name.
    deleteJob(printer, path.c_str(), progress);
}

void DiskDelete(WODataStream* printer, const string& name, ProgressCallback progress) {
    deleteJob(printer, std::string("fonts/") + name.c_str(), progress);
}

void CIDDelete(WODataStream* printer, const string& name, ProgressCallback progress) {
    deleteJob(printer, std::string("Resource/CIDFont/") + name.c_str(), progress);
}

void CMapDelete(WODataStream* printer, const string& name, ProgressCallback progress) {
    deleteJob(printer, std::string("Resource/CMap/") + name.c_str(), progress);
}

void UndefineFont(WODataStream* printer, const string& fontName, const string& password,
                  ProgressCallback progress) {
    pstext::report(progress, 0);
    // Has to come before undefinefont: a change made inside an ordinary job is undone when the
    // server restores memory at its end.
    pstext::send(printer, pstext::exitserver(password));
    pstext::send(printer, pstext::literalName(fontName.c_str()) + " undefinefont\n");
    pstext::report(progress, 100);
}

void UndefineResource(WODataStream* printer, const string& key, const string& password,
                      const string& category, ProgressCallback progress) {
    pstext::report(progress, 0);
    pstext::send(printer, pstext::exitserver(password));
    // The operator takes the key first and the category second, as in /Foo /CIDFont
    // undefineresource, although the parameters here have the password between them.
    pstext::send(printer, pstext::literalName(key.c_str()) + " " +
                              pstext::literalName(category.c_str()) + " undefineresource\n");
    pstext::report(progress, 100);
}

}  // namespace tessmer
