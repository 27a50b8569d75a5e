/*
 * Turns the text of a numeric option into its ShowOptions field, chosen by the row's id.
 */
#include "front/ShowOptions.h"

#include "front/Numbers.h"
#include "front/OptionTable.h"

bool ReadShowNumber(const OptionRow& row, const char* value, ShowOptions& options)
{
    uint64_t number = 0;
    if (!ReadDecimal(value, row.high, number) || number < row.low) {
        return false;
    }
    // The casts check nothing, so each row's high must fit its field: a seed of 4294967296 would
    // become 0.
    switch (row.id) {
    case SeedOption:
        options.seed = static_cast<uint32_t>(number);
        options.seedGiven = true;
        break;
    case FramesOption:
        options.frames = static_cast<int>(number);
        break;
    case DelayOption:
        options.delay = static_cast<long>(number);
        break;
    case ScaleOption:
        options.scale = static_cast<int>(number);
        break;
    default:
        break;
    }
    return true;
}
