/*
 * Holds a fixed table of named RTF documents for the reader and writer tests, and looks entries up
 * by name. All builds the table once, on first use, and hands out a reference to it. ByName walks
 * that same table in order, so the two always agree on which samples exist. The first three
 * entries are whole documents with font tables, colour tables, style sheets, info groups and many
 * destination groups. The rest are short documents that each exercise one construct, and nothing
 * here changes any of them after construction.
 */
#include "RtfSamples.h"

#include <cstring>
#include <stdexcept>

namespace rtfsamples {

// Returns the one shared vector. The reference stays valid for the rest of the program because it
// names a function-local static, and every call returns the same object with its entries in the
// same order.
const std::vector<Sample>& All()
{
    static const std::vector<Sample> samples = {
        {"richedit",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
         "{\\f1\\fnil\\fcharset0 Arial;}}\r\n"
         "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green77\\blue187;}\r\n"
         "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
         "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Plain \\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone  "
         "\\cf1 red\\cf0\\par\r\n"
         "\\f1\\fs16 Arial eight \\u8364?\\par\r\n"
         "}\r\n"},
        {"wordprocessor",
         "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\stshfdbch31505\\stshfloch31506"
         "\\stshfhich31506\\stshfbi31507\\deflang1033\\deflangfe2052\\themelang1033\\themelangfe2052\\themelangcs0"
         "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
         "{\\f1\\fbidi \\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial;}\r\n"
         "{\\f37\\fbidi \\fswiss\\fcharset0\\fprq2{\\*\\panose 020f0502020204030204}Calibri;}}"
         "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red5\\green99\\blue193;}\r\n"
         "{\\stylesheet{\\ql \\li0\\ri0\\sa160\\sl259\\slmult1\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto"
         "\\adjustright\\rin0\\lin0\\itap0 \\rtlch\\fcs1 \\af31507\\afs22\\alang1025 \\ltrch\\fcs0 \\f31506\\fs22"
         "\\lang1033\\langfe2052\\cgrid\\langnp1033\\langfenp2052 \\snext0 \\sqformat \\spriority0 Normal;}"
         "{\\*\\cs10 \\additive \\ssemihidden \\sunhideused \\spriority1 Default Paragraph Font;}}\r\n"
         "{\\*\\rsidtbl \\rsid1193\\rsid8547810}{\\mmathPr\\mmathFont34\\mbrkBin0}{\\info{\\author Someone}"
         "{\\operator Someone}{\\creatim\\yr2024\\mo1\\dy2\\hr10\\min5}{\\version1}{\\edmins1}{\\nofpages1}"
         "{\\nofwords5}}\r\n"
         "{\\*\\xmlnstbl {\\xmlns1 http://schemas.example.com/office/word/2003/wordml}}\\paperw12240\\paperh15840"
         "\\margl1440\\margr1440\\margt1440\\margb1440\\gutter0\\ltrsect \r\n"
         "\\widowctrl\\ftnbj\\aenddoc\\trackmoves0\\trackformatting1\\donotembedsysfont1\\relyonvml0"
         "\\donotembedlingdata0\\grfdocevents0\\validatexml1\\showplaceholdtext0\\ignoremixedcontent0"
         "\\saveinvalidxml0\\showxmlerrors1\\noxlattoyen\r\n"
         "{\\*\\pgptbl {\\pgp\\ipgp0\\itap0\\li0\\ri0\\sb0\\sa0}}\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\sa160\\sl259"
         "\\slmult1\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0"
         "\\pararsid8547810 \\rtlch\\fcs1 \\af31507\\afs22\\alang1025 \\ltrch\\fcs0 \\f37\\fs22\\lang1033"
         "\\langfe2052\\cgrid\\langnp1033\\langfenp2052 {\\rtlch\\fcs1 \\af31507 \\ltrch\\fcs0 \\insrsid8547810 "
         "Caf\\'e9 }{\\rtlch\\fcs1 \\ab\\af31507 \\ltrch\\fcs0 \\b\\insrsid8547810 change}{\\rtlch\\fcs1 \\af31507 "
         "\\ltrch\\fcs0 \\insrsid8547810  see }{\\field{\\*\\fldinst {\\rtlch\\fcs1 \\af31507 \\ltrch\\fcs0 "
         "\\insrsid8547810  HYPERLINK \"https://example.com/plan\" }}{\\fldrslt {\\rtlch\\fcs1 \\af31507 "
         "\\ltrch\\fcs0 \\cs15\\ul\\cf2\\insrsid8547810 the plan}}}\\sectd \\ltrsect\\linex0\\endnhere"
         "\\sectlinegrid360\\sectdefaultcl\\sftnbj {\\rtlch\\fcs1 \\af31507 \\ltrch\\fcs0 \\insrsid8547810 \r\n"
         "\\par }{\\*\\themedata 504b030414000600080000002100e9de0fbfff0000001c020000130000005b436f6e74656e74}\r\n"
         "{\\*\\latentstyles\\lsdstimax376\\lsdlockeddef0\\lsdsemihiddendef0{\\lsdlockedexcept \\lsdqformat1 "
         "\\lsdpriority0 \\lsdlocked0 Normal;}}}"},
        {"officesuite",
         "{\\rtf1\\ansi\\deff4\\adeflang1025\r\n"
         "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f4\\fswiss\\fprq2\\fcharset0 Liberation Sans"
         "{\\*\\falt Arial};}{\\f5\\fnil\\fprq2\\fcharset134 SimSun;}}\r\n"
         "{\\colortbl;\\red0\\green0\\blue0;\\red201\\green33\\blue30;}\r\n"
         "{\\stylesheet{\\s0\\snext0\\hich\\af4\\dbch\\af5\\afs24\\loch\\f4\\fs24 Default Paragraph Style;}}\r\n"
         "{\\*\\generator OfficeSuite/7.4}{\\info{\\creatim\\yr2024\\mo3\\dy4\\hr12\\min0}{\\revtim\\yr0\\mo0\\dy0"
         "\\hr0\\min0}{\\printim\\yr0\\mo0\\dy0\\hr0\\min0}}{\\*\\userprops}\\deftab709\r\n"
         "\\hyphauto1\\viewscale100\r\n"
         "{\\*\\pgdsctbl\r\n"
         "{\\pgdsc0\\pgdscuse451\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\\margtsxn1134"
         "\\margbsxn1134\\pgdscnxt0 Default Page Style;}}\r\n"
         "\\formshade\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134\\sectd\\sbknone"
         "\\pgndec\\sftnnar\\saftnnrlc\\sectunlocked1\\pgwsxn11906\\pghsxn16838\\ftnbj\\ftnstart1\\ftnrstcont"
         "\\ftnnar\\aenddoc\\aftnrstcont\\aftnstart1\\aftnnrlc\r\n"
         "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain \\s0\\hich\\af4\\dbch\\af5\\langfe2052\\dbch\\af5\\afs24"
         "\\alang1081\\loch\\f4\\fs24\\lang1031\\ql{\\cf2\\b\\loch\r\n"
         "Gr\\u252\\'fc\\u223\\'df }{\\loch\r\n"
         "Router\\tab R1}\r\n"
         "\\par \\pard\\plain \\s0\\qc\\hich\\af4\\dbch\\af5\\afs24\\loch\\f4\\fs24{\\loch\r\n"
         "\\uc2 \\u20013\\'d6\\'d0\\u25991\\'ce\\'c4 done}\r\n"
         "\\par }"},
        {"cyrillic",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5"
         "\\'f2\\par}"},
        {"shiftjis", "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset128 Mincho;}}\\f0 \\'82\\'a0\\'82\\'a2}"},
        {"surrogates", "{\\rtf1\\ansi\\uc1 a\\u-10179?\\u-8704?b}"},
        {"binary", "{\\rtf1 a{\\pict\\wmetafile8\\bin4 }}}}}b}"},
        {"picture", "{\\rtf1 x{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}y{\\*\\shppict{\\pict 00}}"
                    "{\\nonshppict{\\pict 00}}z}"},
        {"specials", "{\\rtf1 a\\tab b\\line c\\emdash d\\~e\\{\\}\\\\\\lquote q\\rquote \\bullet\\par}"},
        {"hidden", "{\\rtf1 a{\\v hidden}b\\v x\\v0 c}"},
        {"upr", "{\\rtf1 {\\upr{x}{\\*\\ud{\\u26085?}}}}"},
        {"table", "{\\rtf1 \\trowd\\cellx1000\\cellx2000 \\intbl one\\cell two\\cell \\row last}"},
        {"formats",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
         "{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}"
         "\\f1\\fs40\\b big \\plain plain {\\b\\i both}after \\uld dotted\\ul0 off \\strike gone\\strike0  "
         "\\highlight2 marked\\highlight0  \\cf1 red}"},
        {"alignment", "{\\rtf1 \\pard\\qc centre\\par\\pard\\qr right\\par\\pard\\qj just\\par carried}"},
        {"field", "{\\rtf1 go {\\field{\\*\\fldinst HYPERLINK \"mailto:ops@example.com\"}{\\fldrslt ops}} "
                  "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} {\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\"}"
                  "{\\fldrslt here}}}"},
    };
    // Callers get a const reference, so samples can't be edited through it; to vary one, copy the
    // Sample first.
    return samples;
}

// Finds a sample by exact, case-sensitive name. The name must be a NUL-terminated string because
// it goes to strcmp.
const Sample& ByName(const char* name)
{
    // Linear search over All in table order. Every name in the table is distinct, so the first
    // match is the only one.
    for (const Sample& s : All()) {
        // strcmp gives 0 only on a byte-for-byte match, so "Table" does not find "table".
        if (std::strcmp(s.name, name) == 0)
            return s;
    }
    // An unknown name throws std::out_of_range with that name as its message, so a typo in a test
    // surfaces as an exception naming the sample rather than as a wrong document.
    throw std::out_of_range(name);
}

} // namespace rtfsamples
