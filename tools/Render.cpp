// skyvale-render: runs the firework display without a window and writes the last frame as a
// picture, or every frame as a video. It starts the display the way the saver window's
// creation does, with the seed in place of the millisecond clock, so any seed's display can be
// previewed, compared between builds and pinned in tests.

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "show/Display.h"
#include "tools/OutputFile.h"
#include "tools/PictureFiles.h"
#include "tools/RenderArgs.h"

namespace {

const char UsageText[] =
    "usage: skyvale-render [--seed S] [--size WxH] [--frames N] [--fps F] --out FILE\n"
    "\n"
    "Runs N ticks of the firework display on a W x H surface whose random source is seeded\n"
    "with S, and writes the result to FILE, whose ending chooses the format:\n"
    "  .ppm  the last frame as binary PPM (P6)\n"
    "  .png  the last frame as PNG\n"
    "  .y4m  every frame as a YUV4MPEG2 video at F frames per second\n"
    "\n"
    "  --seed S     seed of the random source, 0 to 4294967295 (default 1)\n"
    "  --size WxH   surface size, each side 1 to 32767 (default 800x600)\n"
    "  --frames N   number of ticks, 0 or more; 0 gives a black picture (default 300)\n"
    "  --fps F      frame rate written into a .y4m video, 1 to 1000 (default 60)\n"
    "  --out FILE   the file to write; an existing one is replaced only by a complete file\n"
    "  --help       this text\n"
    "\n"
    "Bad input ends with one line on stderr and exit status 2. On a terminal, a render that\n"
    "takes more than a second shows its progress on stderr.\n";

// Exit status for bad input or a file that cannot be made; 130 is the shell's for an interrupt.
constexpr int BadInput = 2;
constexpr int Interrupted = 130;

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void RequestStop(int)
{
    g_stopRequested = 1;
}

int Fail(const char* message)
{
    std::fprintf(stderr, "skyvale-render: %s\n", message);
    return BadInput;
}

bool StderrIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// A one-line bar redrawn in place. It appears only on a terminal and only once the render has
// run for a second, so short renders and redirected output stay silent.
struct Progress {
    bool enabled = false;
    bool shown = false;
    int lineLength = 0; // characters of the last bar drawn, for wiping it
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastDrawn;
};

void StartProgress(Progress& progress)
{
    progress.enabled = StderrIsTerminal();
    progress.start = std::chrono::steady_clock::now();
}

void ShowProgress(Progress& progress, int done, int total)
{
    if (!progress.enabled) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - progress.start < std::chrono::seconds(1) ||
        (progress.shown && now - progress.lastDrawn < std::chrono::milliseconds(200))) {
        return;
    }
    constexpr int BarWidth = 30;
    const int filled = static_cast<int>(static_cast<long long>(done) * BarWidth / total);
    char bar[BarWidth + 1];
    for (int i = 0; i < BarWidth; ++i) {
        bar[i] = i < filled ? '#' : '-';
    }
    bar[BarWidth] = '\0';
    const int length =
        std::fprintf(stderr, "\rskyvale-render [%s] %3d%%  frame %d of %d", bar,
                     static_cast<int>(static_cast<long long>(done) * 100 / total), done, total);
    progress.lineLength = length > 1 ? length - 1 : 0;
    std::fflush(stderr);
    progress.shown = true;
    progress.lastDrawn = now;
}

// Wipes the bar so that the terminal line is free again.
void EndProgress(const Progress& progress)
{
    if (progress.shown) {
        std::fprintf(stderr, "\r%*s\r", progress.lineLength, "");
        std::fflush(stderr);
    }
}

bool WriteStill(const RenderArgs& args, FILE* stream)
{
    return args.format == PngFile ? WritePng(stream, CurrentFrame())
                                  : WritePpm(stream, CurrentFrame());
}

} // namespace

int main(int argc, char** argv)
{
    RenderArgs args;
    char error[512];
    if (!ParseRenderArgs(argc, argv, args, error, sizeof error)) {
        return Fail(error);
    }
    if (args.help) {
        std::fputs(UsageText, stdout);
        return 0;
    }

    // From here on an interrupt only asks the render to stop, so that the temporary file can
    // be removed and an existing file is left as it was.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    if (args.format == PngFile && !IsPngSizeSupported(args.width, args.height)) {
        std::snprintf(error, sizeof error,
                      "a %dx%d picture is too large for PNG (at most %d pixels)", args.width,
                      args.height, MaxPngPixels);
        return Fail(error);
    }
    if (!StartDisplay(args.width, args.height, args.seed)) {
        std::snprintf(error, sizeof error, "not enough memory for a %dx%d frame buffer", args.width,
                      args.height);
        return Fail(error);
    }

    OutputFile out;
    if (!OpenOutputFile(out, args.outPath, error, sizeof error)) {
        return Fail(error);
    }
    bool written =
        args.format != Y4mFile || WriteY4mHeader(out.stream, args.width, args.height, args.fps);
    std::vector<unsigned char> planes;
    Progress progress;
    StartProgress(progress);
    // Counted up to frames, never past it: a count of INT_MAX must not overflow.
    for (int done = 0; done < args.frames && written && !g_stopRequested;) {
        ComposeFrame();
        ++done;
        if (args.format == Y4mFile) {
            written = WriteY4mFrame(out.stream, CurrentFrame(), planes);
        }
        ShowProgress(progress, done, args.frames);
    }
    EndProgress(progress);

    if (written && args.format != Y4mFile && !g_stopRequested) {
        written = WriteStill(args, out.stream);
    }
    if (g_stopRequested) {
        DiscardOutputFile(out);
        std::fputs("skyvale-render: interrupted; nothing written\n", stderr);
        return Interrupted;
    }
    if (!written) {
        std::snprintf(error, sizeof error, "cannot write '%s': %s", args.outPath,
                      std::strerror(errno));
        DiscardOutputFile(out);
        return Fail(error);
    }
    if (!CommitOutputFile(out, error, sizeof error)) {
        return Fail(error);
    }
    return 0;
}
