// skyvale-render: runs the firework display without a window and writes the last frame as a
// picture, or every frame as a video. It starts the display the way the saver window's
// creation does, with the seed in place of the millisecond clock, so any seed's display can be
// previewed, compared between builds and pinned in tests.

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front/ShownText.h"
#include "show/Display.h"
#include "tools/OutputFile.h"
#include "tools/PictureFiles.h"
#include "tools/RenderArgs.h"

namespace {

// Exit status for bad input or a file that cannot be made; 130 is the shell's for an interrupt.
constexpr int BadInput = 2;
constexpr int Interrupted = 130;

// Set where a stop request is answered between ticks (Windows); elsewhere a signal ends the
// process in its handler.
volatile std::sig_atomic_t g_stopRequested = 0;

// Characters of the progress bar now on the terminal, for a handler that wipes it.
volatile std::sig_atomic_t g_barLength = 0;

#ifdef _WIN32

// Ctrl-C and Ctrl-Break ask the render to stop; so do the console's closing and the end of the
// session, which then end the process once this returns: it waits until the main thread has
// removed the temporary and ended the process itself (or the system's time runs out).
BOOL WINAPI RequestStop(DWORD event)
{
    g_stopRequested = 1;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(INFINITE);
    }
    return TRUE;
}

extern "C" void RequestStopOnSignal(int)
{
    g_stopRequested = 1;
}

void EndCleanlyOnSignals()
{
    SetConsoleCtrlHandler(RequestStop, TRUE);
    std::signal(SIGTERM, RequestStopOnSignal);
}

#else

// Every signal whose default action ends the process and that can be caught. SIGPIPE and
// SIGXFSZ are not among them: those are ignored, so that the write that would raise one fails
// instead and the render ends as any failed write does.
const int EndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGPROF, SIGVTALRM, SIGSYS,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The actions these signals had before, put back before one is passed on.
struct sigaction g_previousAction[NSIG];

void WriteToStderr(const char* text, size_t length)
{
    const ssize_t written = write(STDERR_FILENO, text, length);
    static_cast<void>(written);
}

void WipeBarNow()
{
    static const char Blanks[] = "\r                                                    "
                                 "                                                    ";
    if (g_barLength > 0) {
        const size_t length = static_cast<size_t>(g_barLength) + 1;
        WriteToStderr(Blanks, length < sizeof Blanks - 1 ? length : sizeof Blanks - 1);
        WriteToStderr("\r", 1);
    }
}

void WriteToStderr(const char* text)
{
    WriteToStderr(text, std::strlen(text));
}

// Removes the temporary, then ends the process, saying what it leaves of the target. An
// interrupt (SIGINT, SIGTERM) before the target is complete ends with status 130: nothing
// written, or a stream cut part way; once the file has been renamed into place (or the whole
// stream written), the run succeeded and ends with status 0, saying so. Any other signal is
// passed on to the action it had, so the process ends as that signal would have ended it (a
// shell shows 128 + its number) and a crash still dumps its core or reaches the sanitizer's
// report.
extern "C" void EndOnSignal(int signal, siginfo_t* info, void*)
{
    RemoveTemporaryNow();
    const TargetState state = TargetStateNow();
    const bool interrupt = signal == SIGINT || signal == SIGTERM;
    if (interrupt || state == TargetWritten) {
        WipeBarNow();
    }
    if (state == TargetWritten) {
        WriteToStderr("skyvale-render: ");
        WriteToStderr(ShownTarget());
        WriteToStderr(" was written in full before the signal came\n");
        if (interrupt) {
            _exit(0);
        }
    } else if (interrupt) {
        if (state == TargetPartial) {
            WriteToStderr("skyvale-render: interrupted; the output to ");
            WriteToStderr(ShownTarget());
            WriteToStderr(" stops part way\n");
        } else {
            WriteToStderr("skyvale-render: interrupted; nothing written\n");
        }
        _exit(Interrupted);
    }
    sigaction(signal, &g_previousAction[signal], nullptr);
    // A fault of the program's own code comes back when the handler returns, as the faulting
    // instruction runs again; a signal sent by a process (si_code 0 or less) is sent again.
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE ||
                       signal == SIGILL || signal == SIGTRAP;
    if (!fault || info->si_code <= 0) {
        raise(signal);
    }
}

void Catch(int signal, const struct sigaction& action)
{
    struct sigaction& previous = g_previousAction[signal];
    sigaction(signal, nullptr, &previous);
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
        return;
    }
    sigaction(signal, &action, nullptr);
}

void EndCleanlyOnSignals()
{
    struct sigaction action = {};
    action.sa_sigaction = EndOnSignal;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    for (int signal : EndingSignals) {
        Catch(signal, action);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        Catch(signal, action);
    }
}

#endif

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
        std::fprintf(stderr, "\rskyvale-render [%s] %3d%%  tick %d of %d", bar,
                     static_cast<int>(static_cast<long long>(done) * 100 / total), done, total);
    progress.lineLength = length > 1 ? length - 1 : 0;
    g_barLength = progress.lineLength;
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
        g_barLength = 0;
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
#ifndef _WIN32
    // A closed pipe or the file size limit makes the write fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    RenderArgs args;
    char error[512];
    if (!ParseRenderArgs(argc, argv, args, error, sizeof error)) {
        return Fail(error);
    }
    if (args.help || args.version) {
        // A text that did not reach its reader is a failure like any other write's.
        const bool printed = args.help ? PrintRenderUsage(stdout) : PrintRenderVersion(stdout);
        if (!printed || std::fflush(stdout) != 0) {
            std::snprintf(error, sizeof error, "cannot write the %s: %s",
                          args.help ? "usage" : "version", std::strerror(errno));
            return Fail(error);
        }
        return 0;
    }

    // From here on a signal that ends the process removes the temporary file first, so that
    // an existing file is left as it was.
    EndCleanlyOnSignals();

    if (args.format == PngFile && !IsPngSizeSupported(args.width, args.height)) {
        std::snprintf(error, sizeof error,
                      "a %dx%d picture is too large for PNG (at most %d pixels in all)", args.width,
                      args.height, MaxPngPixels);
        return Fail(error);
    }
    if (!StartDisplay(args.width, args.height, args.seed)) {
        std::snprintf(error, sizeof error, "not enough memory for a %dx%d frame buffer", args.width,
                      args.height);
        return Fail(error);
    }
    // The video's scratch planes are allocated before any file exists, so that a lack of
    // memory is refused like any other bad input.
    const bool video = args.format == Y4mFile;
    unsigned char* planes = nullptr;
    if (video) {
        planes = static_cast<unsigned char*>(std::malloc(Y4mFrameSize(args.width, args.height)));
        if (planes == nullptr) {
            std::snprintf(error, sizeof error, "not enough memory for a %dx%d video frame",
                          args.width, args.height);
            return Fail(error);
        }
    }

    OutputFile out;
    if (!OpenOutputFile(out, args.outPath, error, sizeof error)) {
        std::free(planes);
        return Fail(error);
    }
    bool written = !video || WriteY4mHeader(out.stream, args.width, args.height, args.fps);
    // The reason of a failed write, kept at once: the progress bar writes to stderr after it.
    int writeError = written ? 0 : errno;
    // A still is the picture after the last tick, every tick composed. A video's frame n is the
    // picture after tick TickOfFrame(n): only those ticks are composed, the others advanced,
    // and the ticks after the last frame's would show in none.
    const int64_t frames = video ? VideoFrames(args.frames, args.fps) : 0;
    const int ticks = video ? static_cast<int>(TickOfFrame(frames, args.fps)) : args.frames;
    int64_t frame = 1;
    Progress progress;
    StartProgress(progress);
    // Counted up to ticks, never past it: a count of INT_MAX must not overflow.
    for (int done = 0; done < ticks && written && !g_stopRequested;) {
        ++done;
        if (!video || TickOfFrame(frame, args.fps) == done) {
            // The one call the oracle build changes: tests/oracle/OracleRender.cmake compiles
            // this file a second time, as skyvale-render-oracle, with ComposeFrame defined to
            // OracleComposeFrame, so that every frame is drawn by the reference implementation
            // in tests/oracle (the benchmarks time it, a failed golden row is compared with
            // it). The renaming reaches the declaration in show/Display.h too, so nothing else
            // in this file may use that name. AdvanceFrame draws nothing, so the oracle build
            // keeps the engine's.
            ComposeFrame();
        } else {
            AdvanceFrame();
        }
        // More frames a second than ticks show a tick in several frames.
        for (; video && written && frame <= frames && TickOfFrame(frame, args.fps) == done;
             ++frame) {
            written = WriteY4mFrame(out.stream, CurrentFrame(), planes);
            writeError = written ? 0 : errno;
        }
        ShowProgress(progress, done, ticks);
    }
    EndProgress(progress);
    std::free(planes);

    if (written && !video && !g_stopRequested) {
        written = WriteStill(args, out.stream);
        writeError = written ? 0 : errno;
    }
    if (g_stopRequested) {
        const bool partial = out.kind != TemporaryOutput;
        DiscardOutputFile(out);
        std::fputs(partial ? "skyvale-render: interrupted; the output stops part way\n"
                           : "skyvale-render: interrupted; nothing written\n",
                   stderr);
        return Interrupted;
    }
    if (!written) {
        char target[ShownTextSize + 24];
        DescribeTarget(args.outPath, target, sizeof target);
        if (writeError == ENOMEM) {
            std::snprintf(error, sizeof error, "not enough memory to write %s", target);
        } else if (writeError == EPIPE) {
            std::snprintf(error, sizeof error, "cannot write %s: its reader has gone (%s)", target,
                          std::strerror(writeError));
        } else {
            std::snprintf(error, sizeof error, "cannot write %s: %s", target,
                          std::strerror(writeError));
        }
        DiscardOutputFile(out);
        return Fail(error);
    }
    if (!CommitOutputFile(out, error, sizeof error)) {
        return Fail(error);
    }
    return 0;
}
