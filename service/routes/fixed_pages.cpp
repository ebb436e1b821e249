#include "service/routes/fixed_pages.h"

namespace roomcard {

// The texts are Big5 bytes written as escapes, since the source files are UTF-8.
// 加中文 = A5 5B A4 A4 A4 E5; 現在時間 = B2 7B A6 62 AE C9 B6 A1; 灰色 = A6 C7 A6 E2.

std::string_view testPageText() {
    static constexpr std::string_view text =
        "this is my test string....\xA5\x5B\xA4\xA4\xA4\xE5\r\xB2\x7B\xA6\x62\xAE\xC9\xB6\xA1:";
    return text;
}

std::string_view tablePageText() {
    static constexpr std::string_view text =
        "<Table Border=\"1\" CellPadding=\"5\"><TR><TD HEIGHT=\"30\" WIDTH=\"30\">Black</TD>"
        "<TD HEIGHT=\"30\" WIDTH=\"30\">Navy</TD></TR><TR>"
        "<TD HEIGHT=\"30\" WIDTH=\"30\">#000000</TD>"
        "<TD HEIGHT=\"30\" WIDTH=\"30\">#000080</TD></TR><TR>"
        "<TD HEIGHT=\"30\" WIDTH=\"14%\" FGCOLOR=\"WHITE\" BGCOLOR=\"#000000\">"
        "<FONT COLOR=\"WHITE\">\xA6\xC7\xA6\xE2</TD><TD HEIGHT=\"30\" WIDTH=\"14%\" BGCOLOR=\"#000080\">"
        "<FONT COLOR=\"WHITE\">201</FONT></TD>"
        "<TD HEIGHT=\"30\" WIDTH=\"14%\" FGCOLOR=\"WHITE\" BGCOLOR=\"#000000\">"
        "<FONT COLOR=\"WHITE\">\xA6\xC7\xA6\xE2</TD><TD HEIGHT=\"30\" WIDTH=\"14%\" BGCOLOR=\"#000080\">"
        "<FONT COLOR=\"WHITE\">201</FONT></TD>"
        "<TD HEIGHT=\"30\" WIDTH=\"14%\" FGCOLOR=\"WHITE\" BGCOLOR=\"#000000\">"
        "<FONT COLOR=\"WHITE\">\xA6\xC7\xA6\xE2</TD><TD HEIGHT=\"30\" WIDTH=\"14%\" BGCOLOR=\"#000080\">"
        "<FONT COLOR=\"WHITE\">201</FONT></TD>"
        "<TD HEIGHT=\"30\" WIDTH=\"14%\" FGCOLOR=\"WHITE\" BGCOLOR=\"#000000\">"
        "<FONT COLOR=\"WHITE\">\xA6\xC7\xA6\xE2</TD></TR></TABLE>";
    return text;
}

}  // namespace roomcard
