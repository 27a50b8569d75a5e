#!/usr/bin/env python3
"""The browser page's figures, in headless Chromium, against the native build in the same run.

    bench_web.py [--pinned SITE-FOLDER] SITE-FOLDER COMPOSE-TIMER [CHROMIUM]

- ComposeFrame at 1920x1080: the mean over ticks 601 to 2000 of seed 7 (the native goals'
  steady frames), in the page's module and in the native skyvale-compose-timer, alternated;
  the ratio is the median of each round's own, so that a machine busy with other work weighs
  on both sides of it alike.
- Presenting those frames: the lit tiles converted in the module plus the changed rows put
  into the canvas with putImageData, per frame, against one ComposeFrame in the page.
- The page itself at 1920x1080 for 10 s: ticks and frames a second.
- With --pinned, the same site with its module built on the pinned engine (bench/pinned/): the
  page at 1920x1080 on each site by turns, and the CPU of the whole browser (every process under
  it, the GPU process included) against the pinned site's.
Each goal is printed beside its figure.
"""

import os
import statistics
import subprocess
import sys
import time

from shared.usage import Parser

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "web"))
from browser import Browser, SiteServer  # noqa: E402

WIDTH, HEIGHT, SEED, WARM_UP, TIMED, ROUNDS = 1920, 1080, 7, 600, 1400, 9

# Runs in the page: the site's own module, instantiated afresh, driven tick by tick.
TIMING = f"""(async () => {{
    const imports = {{ env: {{ emscripten_notify_memory_growth: () => {{}} }} }};
    const wasm = (await WebAssembly.instantiateStreaming(fetch('skyvale.wasm'), imports)).instance.exports;
    wasm._initialize();
    const canvas = document.createElement('canvas');
    canvas.width = {WIDTH}; canvas.height = {HEIGHT};
    document.body.appendChild(canvas);
    const context = canvas.getContext('2d', {{ alpha: false }});
    const start = () => {{
        wasm.SkyvaleStart({WIDTH}, {HEIGHT}, {SEED}, -1, 0);
        for (let i = 0; i < {WARM_UP}; ++i) wasm.SkyvaleCompose();
        const view = new Int32Array(wasm.memory.buffer, wasm.SkyvaleView(), 6);
        return {{
            image: new ImageData(new Uint8ClampedArray(wasm.memory.buffer, view[0], {WIDTH * HEIGHT * 4}),
                                 {WIDTH}, {HEIGHT}),
            tileHeight: view[3],
            changed: new Int32Array(wasm.memory.buffer, view[5], view[4] * 2),
        }};
    }};
    // Compose alone.
    start();
    let t0 = performance.now();
    for (let i = 0; i < {TIMED}; ++i) wasm.SkyvaleCompose();
    const compose = (performance.now() - t0) / {TIMED};
    // The same ticks, each presented: only the presenting is timed.
    const s = start();
    context.putImageData(s.image, 0, 0);
    let present = 0;
    for (let i = 0; i < {TIMED}; ++i) {{
        wasm.SkyvaleCompose();
        t0 = performance.now();
        if (wasm.SkyvalePresent() > 0) {{
            for (let row = 0; row * 2 < s.changed.length; ++row) {{
                const left = s.changed[2 * row], right = s.changed[2 * row + 1];
                if (left < right) context.putImageData(s.image, 0, 0, left, row * s.tileHeight,
                                                       right - left, s.tileHeight);
            }}
        }}
        present += performance.now() - t0;
    }}
    wasm.SkyvaleStop();
    canvas.remove();
    return {{ compose: compose, present: present / {TIMED} }};
}})()"""


PINNED_ROUNDS, PINNED_SECONDS = 4, 10


def tree_cpu_ticks(root):
    """utime + stime of the process root and of every process below it."""
    parents, ticks = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                fields = file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # gone meanwhile
        parents[int(entry)] = int(fields[1])
        ticks[int(entry)] = int(fields[11]) + int(fields[12])
    total, below = 0, {root}
    for pid in sorted(parents):  # a child's pid may be lower than its parent's: walk up instead
        walk = pid
        while walk not in below and walk in parents and walk > 1:
            walk = parents[walk]
        if walk in below:
            below.add(pid)
    for pid in below:
        total += ticks.get(pid, 0)
    return total


def browser_cpu(browser, url):
    """The whole browser's CPU, in % of one core, while the page at url runs PINNED_SECONDS."""
    page = browser.new_page(WIDTH, HEIGHT)
    page.navigate(url)
    page.wait_for("window.skyvale && skyvale.state === 'running' && skyvale.tick > 200")
    clock = os.sysconf("SC_CLK_TCK")
    start, used = time.monotonic(), tree_cpu_ticks(browser.process.pid)
    time.sleep(PINNED_SECONDS)
    used = tree_cpu_ticks(browser.process.pid) - used
    elapsed = time.monotonic() - start
    page.close()
    return 100.0 * used / clock / elapsed


def native_compose(timer):
    out = subprocess.run([timer, str(WIDTH), str(HEIGHT), str(SEED), str(WARM_UP), str(TIMED), "1"],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    return float(out.split()[0])


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("--pinned", metavar="SITE-FOLDER",
                        help="the site on the pinned engine (build/wasm/site-pinned)")
    parser.add_argument("site", help="the built site (build/wasm/site)")
    parser.add_argument("timer", help="the native skyvale-compose-timer")
    parser.add_argument("chromium", nargs="?", default="chromium")
    args = parser.parse_args()
    site, timer, chromium = args.site, args.timer, args.chromium
    server = SiteServer(site)
    browser = Browser(chromium)
    try:
        page = browser.new_page(WIDTH, HEIGHT)
        page.navigate(server.url + "?frames=0")
        page.wait_for("window.skyvale && skyvale.state === 'finished'")
        native, web_compose, web_present = [], [], []
        for _ in range(ROUNDS):
            native.append(native_compose(timer))
            result = page.evaluate(TIMING, timeout=300)
            web_compose.append(result["compose"])
            web_present.append(result["present"])
        page.close()

        # The page as a user runs it.
        page = browser.new_page(WIDTH, HEIGHT)
        page.navigate(server.url + f"?seed={SEED}")
        page.wait_for("window.skyvale && skyvale.state === 'running' && skyvale.tick > 200")
        first = page.evaluate("[skyvale.tick, skyvale.frames, performance.now()]")
        time.sleep(10)
        last = page.evaluate("[skyvale.tick, skyvale.frames, performance.now()]")
        page.close()

        # The whole browser on each site by turns.
        cpu_today, cpu_pinned = [], []
        if args.pinned:
            pinned_server = SiteServer(args.pinned)
            try:
                for round_number in range(PINNED_ROUNDS):
                    order = [(server, cpu_today), (pinned_server, cpu_pinned)]
                    for site_server, shares in order[::1 if round_number % 2 == 0 else -1]:
                        shares.append(browser_cpu(browser, site_server.url + f"?seed={SEED}"))
            finally:
                pinned_server.stop()
    finally:
        browser.close()
        server.stop()

    n, c, p = (statistics.median(v) for v in (native, web_compose, web_present))
    compose_ratio = statistics.median(w / v for w, v in zip(web_compose, native))
    present_ratio = statistics.median(q / w for q, w in zip(web_present, web_compose))
    seconds = (last[2] - first[2]) / 1000
    ticks = (last[0] - first[0]) / seconds
    frames = (last[1] - first[1]) / seconds
    rows = [
        ("ComposeFrame 1920x1080, native", f"{n:.3f} ms", "", ""),
        ("ComposeFrame 1920x1080, Chromium", f"{c:.3f} ms", f"{compose_ratio:.2f}x native", "<= 1.30x"),
        ("present (convert + putImageData)", f"{p:.3f} ms", f"{present_ratio:.2f}x compose", "<= 3.00x"),
        ("page at 1920x1080: ticks", f"{ticks:.1f} /s", "", ">= 200 /s (199.5 with rounding)"),
        ("page at 1920x1080: frames", f"{frames:.1f} /s", "", ">= 58 /s"),
    ]
    print(f"Skyvale in headless Chromium, medians of {ROUNDS} rounds (ticks {WARM_UP + 1} to "
          f"{WARM_UP + TIMED} of seed {SEED}); page run over {seconds:.1f} s")
    print(f"{'workload':36} {'figure':>12} {'ratio':>18}   goal")
    if cpu_today:
        pinned_ratio = statistics.median(a / b for a, b in zip(cpu_today, cpu_pinned) if b > 0)
        rows.append(("whole browser, page at 1920x1080", f"{statistics.median(cpu_today):.1f} %",
                     f"{pinned_ratio:.2f}x pinned", f"(pinned engine: "
                     f"{statistics.median(cpu_pinned):.1f} % of one core; no goal)"))
    for name, figure, ratio, goal in rows:
        print(f"{name:36} {figure:>12} {ratio:>18}   {goal}")
    print(f"(native rounds: {', '.join(f'{v:.3f}' for v in native)} ms; Chromium compose: "
          f"{', '.join(f'{v:.3f}' for v in web_compose)} ms; present: "
          f"{', '.join(f'{v:.3f}' for v in web_present)} ms)")


if __name__ == "__main__":
    main()
