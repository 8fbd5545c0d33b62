// The texts of the release screen, T01 to T32 in the order they are stored and
// first shown. Each is code page 437 bytes, written here as the glyphs it shows;
// leading and trailing spaces place a text on its row and draw colour bands.
#pragma once

#include "console/cp437.h"

namespace release_screen::texts {

using console::Cp437String;

// The title line.
inline constexpr Cp437String T01{"[.T A I R O . 8 U 8  /  V O R I L A N . P C / T E M I S O R . G A N T R O S.]  "};
// A blank yellow-on-black row under the title.
inline constexpr Cp437String T02{"                                                                               "};
// Logo, row 1: the top of the picture.
inline constexpr Cp437String T03{"                         ▄▄▄▄▄"};
// Logo, row 2, on the magenta band: the flag on top of the R's stem.
inline constexpr Cp437String T04{"                         ▀▀███                                               "};
// Logo, row 3: the tops of the letters and the dot of the i.
inline constexpr Cp437String T05{"  ███    ███   ▄███████▄   ████████▄   ███  ███        ▄██▄     ███▄   ███     "};
// Logo, row 4.
inline constexpr Cp437String T06{"  ███    ███  ▐██▀▀▀▀▀██▌  ███▀▀▀▀██▌  ▀▀▀  ███        ████     ████▄  ███     "};
// Logo, row 5.
inline constexpr Cp437String T07{"  ▐██▌  ▐██▌  ███     ███  ███    ███       ███       ▐████▌    █████▄ ███     "};
// Logo, row 6: the top of the i's stem.
inline constexpr Cp437String T08{"   ███  ███   ███     ███  ███▄▄▄▄██▌  ▄▄▄  ███       ██▌▐██    ███▀██▄███     "};
// Logo, row 7: the R's middle bar, where its leg starts.
inline constexpr Cp437String T09{"   ▐██▌▐██▌   ███     ███  ████████▀   ███  ███      ▐██  ██▌   ███ ▀█████     "};
// Logo, row 8: the crossbar of the A.
inline constexpr Cp437String T10{"    ██████    ███     ███  ███ ▀██▄    ███  ███      ████████   ███  ▀████     "};
// Logo, row 9.
inline constexpr Cp437String T11{"    ▐████▌    ▐██▄▄▄▄▄██▌  ███  ▀██▄   ███  ███▄▄▄  ▐██    ██▌  ███   ▀███     "};
// Logo, row 10: the feet of the letters.
inline constexpr Cp437String T12{"     ▀██▀      ▀███████▀   ███   ▀██▄  ███  ██████  ███    ███  ███    ███     "};
// Logo, row 11: the base line under the letters, crossed by the R's leg.
inline constexpr Cp437String T13{"  ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄███▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄     "};
// Logo, row 12: the R's leg sweeping out under the i, and the [T8u8] tag.
inline constexpr Cp437String T14{"                                   ▀██▄▄                       [T8u8]          "};
// Logo, row 13: the tail of the R's leg.
inline constexpr Cp437String T15{"                                      ▀▀▀▀                                     "};
// The empty magenta band under the logo.
inline constexpr Cp437String T16{"                                                                             "};
// The empty text of every blank line.
inline constexpr Cp437String T17{""};
// The crest of the wave above the messages.
inline constexpr Cp437String T18{"                                      ▄▄▄▄"};
// The wave.
inline constexpr Cp437String T19{"▄▄▄▀▀▀▀▀▀▄▄▄▄              ▄▄▄▄▄▀▀▀▀▀▀    ▀▀▀▀▄▄▄▄▀▀▀▀▀▄▄▄▄              ▄▄▄▀▀"};
// The trough of the wave.
inline constexpr Cp437String T20{"             ▀▀▀▀▀▀▄▄▄▄▄▀▀▀                                ▀▀▀▀▀▄▄▄▄▄▀▀▀▀"};
// Message.
inline constexpr Cp437String T21{"Uuaaah... Think i am too tired to write a proper .nfo file now..."};
// Message.
inline constexpr Cp437String T22{"...sorry for that... but you may check out the sample text & of courze"};
// Message.
inline constexpr Cp437String T23{"enjoy my song!"};
// Message.
inline constexpr Cp437String T24{"c ya in my next release... (it will be something like trance or hard trance...)"};
// Greeting.
inline constexpr Cp437String T25{"Ps.P.Sp.sPsps: ...& a HAPPY NEW YEAR!"};
// Greeting.
inline constexpr Cp437String T26{"               2 all my friends,fans(?!?),girl-friends,slaves,servants,foes,"};
// Greeting.
inline constexpr Cp437String T27{"               enemies,....erhm... almost 2 everyone still reading this"};
// Greeting.
inline constexpr Cp437String T28{"               crap here."};
// The group line.
inline constexpr Cp437String T29{"                               ...[.TAiRO.8u8_VORiLAN.PC_TEMiSOR.GANTROS.]..."};
// Ornament.
inline constexpr Cp437String T30{"                                           ──-──-·- · -·  ·-    ·"};
// The date.
inline constexpr Cp437String T31{"                                              <.3O.12.1994.>"};
// The credit.
inline constexpr Cp437String T32{"All coding(what coding?!?) done by T8u8..."};

}  // namespace release_screen::texts
