#pragma once

#include "front/ChangedTiles.h"

// What a presenter's screen shows, as far as it knows: the lit-tile map of the frame it holds
// (every tile that map calls unlit is black on the screen), or nothing known. The next frame is
// brought up to date in the tiles lit in it or in this map (front/ChangedTiles); a screen whose
// picture is not known counts as lit everywhere, so its next plan covers the whole frame.
//
// The record is made for one tile grid and holds room for either plan of bands, allocated by
// StartShownFrame and nowhere else: presenting a frame allocates nothing.
struct ShownFrame {
    unsigned char* tiles; // columns x rows flags, the tile row of the top picture rows first
    int columns;
    int rows;
    bool known;      // tiles holds the map of the screen's picture
    TileBand* bands; // room for MostChangedRuns(columns, rows) bands, filled by the plans
};

// Makes the record for a grid of columns x rows tiles, the screen's picture not known. False,
// with the record empty, when the memory cannot be had (or for a negative size).
bool StartShownFrame(ShownFrame& shown, int columns, int rows);
// Frees what the record holds; it is empty after, and fits no grid.
void StopShownFrame(ShownFrame& shown);

// True when a map of columns x rows tiles is of the grid the record was made for.
bool ShownFrameFits(const ShownFrame& shown, int columns, int rows);

// The map of the screen's picture for the plans and TileLit: null (every tile lit) when the
// picture is not known.
const unsigned char* ShownTiles(const ShownFrame& shown);

// The screen now shows a frame whose map is litTiles, of the record's grid; a null map leaves
// the picture not known.
void NoteShownFrame(ShownFrame& shown, const unsigned char* litTiles);
// The screen is all black: known, with no tile lit.
void NoteBlackScreen(ShownFrame& shown);
// The screen's picture was lost (erased, or drawn by someone else): the next plan is the whole
// frame.
void LoseShownFrame(ShownFrame& shown);
// Something other than a frame was drawn over `area` (pixels of a picture cut into tiles of
// tileWidth x tileHeight from its top left corner): the tiles under it count as lit on the
// screen, so that the next plan brings them back. Parts of the area outside the grid are left
// out.
void ForgetShownArea(ShownFrame& shown, PixelArea area, int tileWidth, int tileHeight);

// The plans of front/ChangedTiles from the screen's picture to a frame whose map is litNow (of
// the record's grid), written into shown.bands; each returns the number of bands.
int PlanShownBands(ShownFrame& shown, const unsigned char* litNow);
int PlanShownRuns(ShownFrame& shown, const unsigned char* litNow);
