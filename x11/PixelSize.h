#pragma once

// The pixel size the display picks by itself when --scale does not fix it: the screen's dots
// per inch over 96, rounded to the nearest whole number as the Windows saver rounds it
// (front/PixelScale.h), from 1 to MaxScale. The dots per inch are the desktop's own setting,
// the Xft.dpi resource, where it is set; otherwise they follow from the monitor's width in
// pixels and in millimetres, as XRandR reports them.

// The dots per inch of an Xft.dpi resource value, read as the desktop's own readers read a
// number: blanks (spaces, tabs) around it, a sign, a decimal fraction and an exponent allowed
// ("96", " 144.5", "192 ", "+192", "1.92e2", "96."), rounded half up to a whole number. False
// for anything else (another word after it, a hexadecimal or "inf" form), and for a value that
// is negative, rounds to 0 or passes 100000, which no screen has.
bool ReadDpiResource(const char* text, int& dpi);

// The dots per inch of a monitor `pixels` wide and `millimetres` wide, rounded; 0 when either
// is not positive (a monitor that does not say its size).
int MonitorDpi(int pixels, int millimetres);

// The pixel size from the Xft.dpi value (null where it is not set) or else the monitor's
// width; 1 where neither says anything.
int AutoPixelSize(const char* xftDpi, int monitorPixels, int monitorMillimetres);
