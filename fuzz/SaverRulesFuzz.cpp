// The saver's switch search and mouse rule over any input: the bytes up to the first NUL are a
// command line, the rest a run of mouse moves. Each result is held to a plain reading of the
// rules, written here with none of the library's code: a naive search in table order, a number
// read digit by digit modulo 2^32, distances taken in 64 bits.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzInput.h"
#include "shell/SaverRules.h"

namespace {

void Fault(const char* what, const std::string& commandLine)
{
    std::fprintf(stderr, "saver-rules: %s for \"%s\"\n", what, commandLine.c_str());
    std::abort();
}

// The position of the first occurrence of the two characters, or npos.
size_t Find(const std::string& text, char first, char second)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == first && text[i + 1] == second) {
            return i;
        }
    }
    return std::string::npos;
}

// Blanks, one optional sign, then digits up to the first other character; no digits give 0. The
// value wraps to 32 signed bits: "4294967295" reads as -1.
int32_t ReadNumber(const std::string& text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    unsigned long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Reduced at every digit, so the next multiplication by ten stays far inside 64 bits
        // however long the number is.
        value = (value * 10 + static_cast<unsigned long long>(text[at] - '0')) % 4294967296ull;
    }
    if (negative) {
        // The outer modulo matters for "-0", which would otherwise become 2^32 instead of 0.
        value = (4294967296ull - value) % 4294967296ull;
    }
    return static_cast<int32_t>(static_cast<long long>(value) -
                                (value >= 2147483648ull ? 4294967296ll : 0));
}

void CheckSwitch(const std::string& commandLine)
{
    // Letters and Modes run in parallel: the same index gives a switch's letter and its mode.
    static const char Letters[] = "cpsa";
    static const SaverMode Modes[] = {Configure, Preview, FullScreen, ChangePassword};
    bool found = false;
    SaverMode wantMode = Configure;
    int32_t wantNumber = 0;
    // An entry is four times the letter's index, plus 2 for a slash, plus 1 for a capital, so the
    // order is -c, -C, /c, /C, -p and so on; entry 6 is "/p". The order of the table decides, not
    // the place in the text: "/s -c" means Configure.
    for (int entry = 0; entry < 16 && !found; ++entry) {
        const char lead = (entry & 2) != 0 ? '/' : '-';
        const char letter = (entry & 1) != 0 ? static_cast<char>(Letters[entry / 4] - 'a' + 'A')
                                             : Letters[entry / 4];
        const size_t at = Find(commandLine, lead, letter);
        if (at != std::string::npos) {
            found = true;
            wantMode = Modes[entry / 4];
            // A switch at the very end puts the start at the text's length, which ReadNumber takes
            // as no digits and reads as 0.
            wantNumber = ReadNumber(commandLine, at + 2);
        }
    }
    // Marker values, so that a search that finds nothing can be seen to have left both outputs
    // alone.
    SaverMode mode = static_cast<SaverMode>(-7);
    int32_t number = 12345;
    const int result = FindSaverSwitch(commandLine.c_str(), mode, number);
    if (result != (found ? 0 : 1)) {
        Fault(found ? "a switch not found" : "a switch found where none is", commandLine);
    }
    if (!found && (mode != static_cast<SaverMode>(-7) || number != 12345)) {
        Fault("outputs written without a switch", commandLine);
    }
    if (found && (mode != wantMode || number != wantNumber)) {
        Fault("wrong mode or number", commandLine);
    }
}

// The low 16 bits of the distance, taken as a signed number, must be above 3. A distance of 4
// closes and 3 does not; 32768 counts as -32768 and does not, while 65540 counts as 4 and does.
bool Closes(int32_t saved, uint16_t pointer)
{
    long long distance = static_cast<long long>(saved) - pointer;
    distance = distance < 0 ? -distance : distance;
    const long long low = distance % 65536;
    return (low >= 32768 ? low - 65536 : low) > 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    // Without a NUL the whole input is the command line and no bytes are left for the mouse moves.
    const size_t length = end != nullptr ? static_cast<size_t>(end - data) : size;
    const std::string commandLine(reinterpret_cast<const char*>(data), length);
    CheckSwitch(commandLine);

    FuzzInput input{data + length, size - length};
    input.TakeByte(); // the NUL
    // The count starts from the input, so its wrap from 65535 to 0 can be reached in a few moves.
    uint16_t count = static_cast<uint16_t>(input.TakeByte() | input.TakeByte() << 8);
    while (!input.Empty()) {
        const int32_t savedX = input.TakeInt();
        const int32_t savedY = input.TakeInt();
        const auto pointerX = static_cast<uint16_t>(input.TakeByte() | input.TakeByte() << 8);
        const auto pointerY = static_cast<uint16_t>(input.TakeByte() | input.TakeByte() << 8);
        // The rule is judged on the count after this move: from 5 it becomes 6 and nothing closes,
        // from 6 it becomes 7 and a far enough move does. It is worked out before the call because
        // the call must update count itself, and that value carries into the next move.
        const auto wantCount = static_cast<uint16_t>((count + 1) % 65536);
        const int want = wantCount > 6 && Closes(savedX, pointerX) && Closes(savedY, pointerY);
        const int got = MouseMoveCloses(savedX, savedY, pointerX, pointerY, count);
        if (got != want || count != wantCount) {
            Fault("the mouse rule differs", std::to_string(savedX) + "," + std::to_string(savedY) +
                                                " to " + std::to_string(pointerX) + "," +
                                                std::to_string(pointerY));
        }
    }
    return 0;
}
