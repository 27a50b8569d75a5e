#include "tools/RenderArgs.h"

#include <cstdio>
#include <cstring>

#include "front/Numbers.h"
#include "front/ShownText.h"

namespace {

bool SameLetters(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char la = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (la != *b) {
            return false;
        }
    }
    return *a == *b;
}

// The format follows the file's ending, in any letter case.
bool FormatOfPath(const char* path, OutputFormat& format)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') {
            name = c + 1;
        }
    }
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        return false;
    }
    if (SameLetters(dot, ".ppm")) {
        format = PpmFile;
    } else if (SameLetters(dot, ".png")) {
        format = PngFile;
    } else if (SameLetters(dot, ".y4m")) {
        format = Y4mFile;
    } else {
        return false;
    }
    return true;
}

bool IsOption(const char* word, const char* name, const char*& inlineValue)
{
    const size_t length = std::strlen(name);
    if (std::strncmp(word, name, length) != 0) {
        return false;
    }
    if (word[length] == '\0') {
        inlineValue = nullptr;
        return true;
    }
    if (word[length] == '=') {
        inlineValue = word + length + 1;
        return true;
    }
    return false;
}

} // namespace

bool ParseRenderArgs(int argc, char** argv, RenderArgs& args, char* error, size_t errorSize)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            args.help = true;
            return true;
        }
    }

    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const char* value = nullptr;
        const char* name = nullptr;
        static const char* const ValueOptions[] = {"--seed", "--size", "--frames", "--fps",
                                                   "--out"};
        for (const char* option : ValueOptions) {
            if (IsOption(word, option, value)) {
                name = option;
                break;
            }
        }
        if (name == nullptr) {
            std::snprintf(error, errorSize, "unknown option '%s' (see --help)",
                          ShowText(word).text);
            return false;
        }
        if (value == nullptr) {
            if (i + 1 == argc) {
                std::snprintf(error, errorSize, "%s needs a value (see --help)", name);
                return false;
            }
            value = argv[++i];
        }

        uint64_t number = 0;
        if (std::strcmp(name, "--seed") == 0) {
            if (!ReadDecimal(value, UINT32_MAX, number)) {
                std::snprintf(error, errorSize,
                              "--seed wants a whole number from 0 to 4294967295, not '%s'",
                              ShowText(value).text);
                return false;
            }
            args.seed = static_cast<uint32_t>(number);
        } else if (std::strcmp(name, "--size") == 0) {
            if (!ReadSize(value, args.width, args.height)) {
                std::snprintf(error, errorSize,
                              "--size wants WxH with W and H from 1 to %d, not '%s'",
                              MaxSurfaceSide, ShowText(value).text);
                return false;
            }
        } else if (std::strcmp(name, "--frames") == 0) {
            if (!ReadDecimal(value, INT32_MAX, number)) {
                std::snprintf(error, errorSize,
                              "--frames wants a whole number from 0 to 2147483647, not '%s'",
                              ShowText(value).text);
                return false;
            }
            args.frames = static_cast<int>(number);
        } else if (std::strcmp(name, "--fps") == 0) {
            if (!ReadDecimal(value, MaxFps, number) || number == 0) {
                std::snprintf(error, errorSize, "--fps wants a whole number from 1 to %d, not '%s'",
                              MaxFps, ShowText(value).text);
                return false;
            }
            args.fps = static_cast<int>(number);
        } else {
            args.outPath = value;
        }
    }

    if (args.outPath == nullptr) {
        std::snprintf(error, errorSize, "no output file: give --out FILE (see --help)");
        return false;
    }
    if (!FormatOfPath(args.outPath, args.format)) {
        std::snprintf(error, errorSize,
                      "cannot tell the format of '%s': the file must end in .ppm, .png or .y4m",
                      ShowText(args.outPath).text);
        return false;
    }
    if (args.format == Y4mFile && args.frames == 0) {
        std::snprintf(error, errorSize, "a .y4m video needs at least one frame, not --frames 0");
        return false;
    }
    return true;
}
