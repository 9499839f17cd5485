// The pages the printer prints for the user: the list of its fonts, and a sample page showing
// every code from 32 to 255 of one font.
#include "base/version.h"
#include "printer/printer_jobs.h"
#include "ps_text.h"

namespace tessmer {

// Both printing functions build a whole PostScript program as text, hand it to pstext::send in one
// piece and read nothing back, so a progress of 100 means the program was written, not that paper
// came out. The font list leaves the work to the printer, which finds its own fonts and breaks the
// pages; the sample page has every position worked out here. Texts from the caller are quoted
// first.
void PrintFontList(WODataStream* printer, const string& title, int width, int height,
                   ProgressCallback progress) {
    pstext::report(progress, 0);
    // needsp is 1 only while the current page holds a font line, so the last showpage is skipped
    // when a page has just been ejected or no font was found. With height 792 the header leaves y
    // at 739; lines step down by 20 to 19, and the next step, to -1, is not above bm (15) and
    // starts a new page: 37 fonts a page.
    pstext::send(
        printer,
        pstext::format(
            "/=scratch 1024 string def\n"
            "/height %d def /width %d def /lm 20 def /tm 25 def /bm 15 def\n"
            "/fontheight 16 def /linespacing 20 def\n"
            "/ystart height tm sub def /y ystart def /needsp 0 def /pageno 1 def\n"
            "/header {/Helvetica findfont 10 scalefont setfont\n"
            "lm y moveto (Font Samples for ) show\n"
            "/Helvetica-BoldItalic findfont 10 scalefont setfont (%s ) show\n"
            "/Helvetica findfont 10 scalefont setfont\n"
            "(\\(page ) show pageno =string cvs show (\\)) show /y y 3 sub def\n"
            "lm y moveto width lm dup add sub y lineto stroke\n"
            "/y y 25 sub def} def\n"
            "/nextline {y linespacing sub dup bm le\n"
            "{showpage pop /y ystart def /needsp 0 def /pageno pageno 1 add def header}\n"
            "{/y exch def /needsp 1 def} ifelse} def\n"
            "/printfont {findfont dup /FontName get exch fontheight scalefont setfont\n"
            "=scratch cvs lm y moveto show nextline} def\n"
            "header (*) {printfont} =string /Font resourceforall needsp 1 eq {showpage} if\n",
            height, width, pstext::quoted(title.c_str()).c_str()));
    pstext::report(progress, 100);
}

void PrintFontSampleSB(WODataStream* printer, const string& fontName, bool hexadecimal, int width,
                       int height, ProgressCallback progress) {
    pstext::report(progress, 0);
    std::string page =
        "%%Creator: Vandrel Corvalen\n"
        "%%Title: Resident Font Dump\n"
        "%%EndComments\n"
        "/brd {bind readonly def} bind readonly def\n"
        "/Radius 10 def\n"
        "/graybox {\n"
        "4 1 roll 2 index add exch dup 5 -1 roll sub\n"
        "3 1 roll 3 index exch 3 -1 roll 4 copy exch pop\n"
        "2 index exch 6 3 roll 3 copy 9 3 roll\n"
        "10 -3 roll 3 copy 13 3 roll 1 index 3 index 5 index\n"
        "Radius add moveto\n"
        "Radius arcto pop pop pop pop\n"
        "Radius arcto pop pop pop pop\n"
        "Radius arcto pop pop pop pop\n"
        "Radius arcto pop pop pop pop\n"
        "closepath gsave setgray fill grestore 0 setgray stroke\n"
        "} brd\n"
        "106 45 {dup mul exch dup mul add 1.0 exch sub} setscreen\n";
    // The font name is needed in two forms: as the inside of a string for the title, and as a name
    // object for findfont.
    std::string shown = pstext::quoted(fontName.c_str());
    std::string name = pstext::literalName(fontName.c_str());
    // graybox takes the gray level, left edge, top edge, width and height, and draws downwards
    // from the top. A 612 by 792 page gives a box from x 20 to 582 and y 732 to 772.
    page += pstext::format(".88 %d %d %d %d graybox\n", 20, height - 20, width - 50, 40);
    page += pstext::format("%d %d moveto\n", 40, height - 49);
    page += "/Helvetica-BoldOblique findfont 22 scalefont setfont\n";
    page += pstext::format("(%s) show\n", shown.c_str());
    page += pstext::format("%d %d moveto\n", width - 162, height - 58);
    page += "/Helvetica findfont 6 scalefont setfont\n";
    page += pstext::format("(Created with Vandrel Corvalen %s) show\n", version::v_full);
    // The 14 rows are 48 apart, so a height of 792 puts the first at 652 and the last at 28.
    int y = height - 140;
    for (int row = 2; row <= 15; ++row, y -= 48) {
        page += "/Courier findfont 6 scalefont setfont\n";
        for (int column = 0; column < 16; ++column) {
            int code = 16 * row + column;
            page += pstext::format("%d %d moveto\n", 30 + 35 * column, y);
            page += pstext::format(hexadecimal ? "(%02X) show\n" : "(%d) show\n", code);
        }
        page += pstext::format("%s findfont 28 scalefont setfont\n", name.c_str());
        for (int column = 0; column < 16; ++column) {
            page += pstext::format("%d %d moveto\n", 20 + 35 * column, y + 10);
            // The hex form needs no escaping, even for parentheses and the backslash: row 4,
            // column 1 is code 65, sent as <41>.
            page += pstext::format("<%02X> show\n", 16 * row + column);
        }
    }
    page += "showpage\n";
    pstext::send(printer, page);
    pstext::report(progress, 100);
}

}  // namespace tessmer
