// The property query job: a PostScript program that prints what the printer is and holds
// (interpreter, memory, disks, page count, its fonts, CIDFonts and CMaps), ended by "###", and the
// reader of that reply.
#include <string>

#include "printer/printer_jobs.h"
#include "ps_text.h"

namespace tessmer {
namespace {

// The printer reads any run of white space alike; the program is sent as these lines.
// clang-format off
const char kPropertyQuery[] =
    "%!PS-Adobe-3.0 printer properties\n"
    "/=scratch 1024 string def /brd {bind readonly def} bind readonly def /pp {=scratch cvs (\\()\n"
    "print print (\\)\\n) print } brd /m {mark} def /c {cleartomark} def /++ {dup load 1 add def} brd\n"
    "/+= {1 index load add def} brd /sa {([\\n) print} brd /ea {(]\\n) print} brd version pp m\n"
    "{statusdict /product get} stopped {()} if pp c languagelevel pp systemdict /resourcestatus\n"
    "known {42 /FontType resourcestatus {pop pop true} {false} ifelse} {/TrueDict where {pop true}\n"
    "{false} ifelse} ifelse pp languagelevel 2 lt {false} {systemdict /resourcestatus known {11\n"
    "/FontType resourcestatus {pop pop true} {false} ifelse} {false} ifelse} ifelse pp statusdict\n"
    "begin /ramsize where {pop ramsize} {currentsystemparams /RamSize get} ifelse pp vmstatus exch\n"
    "sub pp pop m /ndisks 0 def /disksize 0 def /availsize 0 def {{dup 0 5 getinterval (%disk) eq\n"
    "{currentdevparams dup /Writeable get {/ndisks ++ dup /LogicalSize get /disksize exch += /Free\n"
    "get /availsize exch +=} {pop} ifelse} {pop} ifelse} 256 string devforall}stopped pop ndisks pp\n"
    "disksize pp availsize pp c {statusdict /pagecount get exec pp} stopped {0 pp} if sa /sfont {([)\n"
    "print} brd /efont {(]\\n) print} brd /pstr {(\\() print =string cvs print (\\)) print} brd\n"
    "/GetFontType { dup (fonts/) search { pop pop exch /fonttype 3 def (r) file /sobj save def {\n"
    "{dup token {/FontType eq { dup token pop cvlit /fonttype exch def exit } if } {exit} ifelse }\n"
    "loop } stopped exch closefile { dup {findfont /FontType get} stopped not {/fonttype exch def}\n"
    "if } if fonttype dup (type42known) eq {pop 42} if sobj restore } if } brd FontDirectory { sfont\n"
    "exch dup pstr /name exch def dup /FontType get pstr /fd exch def fd /inRAM 2 copy known {get}\n"
    "{pop pop false} ifelse {9 pstr} { fd gcheck {10 pstr} {9 pstr} ifelse } ifelse efont } forall\n"
    "(%*%fonts/*) { sfont dup (%disk) anchorsearch {pop 0 get 48 sub /location exch def} { (fonts/)\n"
    "search { currentdevparams /Writable 2 copy known {get} {pop pop false} ifelse { pop cvn /Font\n"
    "resourcestatus { pop 0 eq {/location 9 def} {/location 8 def} ifelse } {/location 11 def}\n"
    "ifelse } {/location 10 def pop pop} ifelse } if } ifelse GetFontType exch pstr pstr location\n"
    "pstr efont } 128 string filenameforall ea sa {(*) {pp} 256 string /CIDFont resourceforall}\n"
    "stopped pop ea sa {(*) {pp} 256 string /CMap resourceforall} stopped pop ea (###) print flush\n";
// clang-format on

// A printer that never stops talking must not exhaust memory: no real reply comes near this.
constexpr size_t kMaximumReply = 16u << 20;

}  // namespace

string ReadUpToThreeHashes(RWDataStream* printer) {
    std::string reply;
    reply.reserve(2048);
    int hashes = 0;
    for (int c; hashes < 3 && (c = printer->read()) != -1;) {
        if (reply.size() == kMaximumReply)
            throw BasicDataStream::error(7, "the printer's reply is too long");
        reply += static_cast<char>(c);
        hashes = c == '#' ? hashes + 1 : 0;
    }
    return string(static_cast<unsigned>(reply.size()), reply.data());
}

string GetProperties(RWDataStream* printer, ProgressCallback progress) {
    pstext::report(progress, 0);
    printer->write(reinterpret_cast<const unsigned char*>(kPropertyQuery),
                   sizeof kPropertyQuery - 1);
    pstext::report(progress, 10);
    string reply = ReadUpToThreeHashes(printer);
    pstext::report(progress, 100);
    return reply;
}

}  // namespace tessmer
