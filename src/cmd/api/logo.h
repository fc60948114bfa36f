// The start banner: the word quoril in large letters.
#pragma once

#include <string_view>

namespace cmd::api {

// The adjacent literals join into one string at compile time, so each row must carry its own line
// end. The leading one starts the logo on a fresh line, and PrintBanner adds one more after it.
// Strokes are two characters wide and two rows high: a change to one row needs the same change in
// its twin, and the spaces keep the letters' columns aligned.
inline constexpr std::string_view LogoContent =
    "\n"
    "                                                                    ####         ######\n"
    "                                                                    ####         ######\n"
    "                                                                                   ####\n"
    "                                                                                   ####\n"
    "      ##########   ##        ##     ########     ##  ######       ######           ####\n"
    "      ##########   ##        ##     ########     ##  ######       ######           ####\n"
    "    ##        ##   ##        ##   ##        ##   ####      ##       ####           ####\n"
    "    ##        ##   ##        ##   ##        ##   ####      ##       ####           ####\n"
    "    ##        ##   ##        ##   ##        ##   ##                 ####           ####\n"
    "    ##        ##   ##        ##   ##        ##   ##                 ####           ####\n"
    "      ##########     ##########     ########     ##               ########       ########\n"
    "      ##########     ##########     ########     ##               ########       ########\n"
    "              ##\n"
    "              ##    admin console\n";

}  // namespace cmd::api
