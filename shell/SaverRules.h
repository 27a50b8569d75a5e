#pragma once

#include <cstdint>

#include "front/MouseRule.h"  // the full-screen mouse rule, shared with the browser page
#include "front/PixelScale.h" // the pixel scale of the screen's DPI, shared with the X11 display

// The saver's decisions that are plain computation over plain values: which switch the command
// line gives and the number after it, whether the password setting asks for a password and the
// surface size on each axis, and (from front/) whether a mouse move ends the full-screen saver
// and the whole pixel scale of a scaled screen. No platform header, so that every build (and a
// fuzzer) can drive them; the Windows shell calls them.

// The run mode chosen by the command line.
enum SaverMode : int16_t {
    Configure = 0,      // the about box, then the end
    Preview = 1,        // drawing in a child window of the parent window
    FullScreen = 2,     // drawing in a topmost window over the whole screen
    ChangePassword = 3, // the system's screen-saver password change, then the end
};

// The first entry of the switch table found anywhere in the text (table order, not text order)
// and the number that follows it, read by ReadSwitchNumber. Returns 0 when a switch was found
// (both outputs written), 1 when none occurs (outputs untouched). The text must end with a NUL.
int FindSaverSwitch(const char* commandLine, SaverMode& modeOut, int32_t& numberOut);

// Reads a decimal number as the 32-bit system's atol reads it: white space (blank, tab, line
// feed, vertical tab, form feed, carriage return) is skipped, then an optional sign, then digits
// up to the first other character; no digits read as 0. A value beyond 32 bits wraps around
// modulo 2^32, as that atol's does, so every text has one result.
int32_t ReadSwitchNumber(const char* text);

// Whether the screen-saver password setting, all `size` bytes of `data`, says that a password
// is in use. Windows NT keeps its desktop settings as text, so a text value (isText: the
// registry's string types, a list of strings among them, whose first string counts) is read by
// the number it spells, up to its first NUL or its end: blanks, an optional sign, then digits;
// "0", an empty text or one without digits is off, any other number is on. Any other value is
// read as a number of its own length (4 bytes, 8 for a 64-bit one, or any other count): on
// whenever one of its bytes is not 0. A value that may say "on" asks for the password.
int PasswordSettingInUse(int isText, const unsigned char* data, uint32_t size);

// The size of the drawing surface on one axis, from the window or screen size in pixels: the
// surface is held in 16 bits, so a larger size is cut to 32767 (never wrapped to a negative
// one), and a negative size, which no window has, counts as 0.
int16_t SurfaceDimension(int64_t pixels);
