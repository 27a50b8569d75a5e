#!/usr/bin/env python3
"""The browser page's figures, in headless Chromium and headless Firefox, against the native
build in the same run.

    bench_web.py [--pinned SITE-FOLDER] SITE-FOLDER COMPOSE-TIMER [CHROMIUM [FIREFOX]]

- ComposeFrame at 1920x1080: the mean over ticks 601 to 2000 of seed 7 (the native goals'
  steady frames), in the page's module and in the native skyvale-compose-timer, alternated;
  the ratio is the median of each round's own, so that a machine busy with other work weighs
  on both sides of it alike. Once in Chromium, once in Firefox.
- Presenting those frames: the lit tiles converted in the module plus the page's put into the
  canvas, per frame, against one ComposeFrame in the page.
- The ways of putting the pixels, each the page's own frame loop at 1920x1080 for 10 s, in
  turn, twice: the changed tile rows one put each, one put of their bounding box, the whole
  picture in one put (what the page does), and a WebGL texture of the changed rows. Each is
  judged by the CPU of every Chromium process over the run, the GPU process included: much of
  a page's drawing happens there, not in the page's own process.
- The page itself at 1920x1080 for 10 s: ticks and frames a second, and the whole browser's CPU.
- In Firefox: ComposeFrame against native, the puts once each (WebGL where headless Firefox
  offers it) and the page, counted over every Firefox process.
- With --pinned, the same site with its module built on the pinned engine (cmake/PinnedEngine.cmake): the
  page at 1920x1080 on each site by turns, and the whole browser's CPU (every process, the GPU
  process included) against the pinned site's.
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
from browser import Browser, ProtocolError, SiteServer, cpu_between, process_tree_cpu  # noqa: E402
from firefox import Firefox  # noqa: E402

WIDTH, HEIGHT, SEED, WARM_UP, TIMED, ROUNDS = 1920, 1080, 7, 600, 1400, 9
FIREFOX_ROUNDS, PUT_SECONDS, PUT_ROUNDS = 5, 10, 2
PUTS = ["rows", "box", "whole", "webgl"]
PUT_NAMES = {"rows": "the changed rows, a put each", "box": "their bounding box, one put",
             "whole": "the whole picture, one put", "webgl": "WebGL, texSubImage2D of the rows"}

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
        const view = new Int32Array(wasm.memory.buffer, wasm.SkyvaleView(), 5);
        return {{
            image: new ImageData(new Uint8ClampedArray(wasm.memory.buffer, view[0], {WIDTH * HEIGHT * 4}),
                                 {WIDTH}, {HEIGHT}),
        }};
    }};
    // Compose alone.
    start();
    let t0 = performance.now();
    for (let i = 0; i < {TIMED}; ++i) wasm.SkyvaleCompose();
    const compose = (performance.now() - t0) / {TIMED};
    // The same ticks, each presented as the page does: only the presenting is timed.
    const s = start();
    context.putImageData(s.image, 0, 0);
    let present = 0;
    for (let i = 0; i < {TIMED}; ++i) {{
        wasm.SkyvaleCompose();
        t0 = performance.now();
        if (wasm.SkyvalePresent() > 0) {{
            context.putImageData(s.image, 0, 0);
        }}
        present += performance.now() - t0;
    }}
    wasm.SkyvaleStop();
    canvas.remove();
    return {{ compose: compose, present: present / {TIMED} }};
}})()"""


def put_run(variant):
    """The page's frame loop for PUT_SECONDS with one way of putting the pixels, in a page of the
    site: the frames a second and the mean share of the picture in changed tile rows. Every way
    asks the module for each tile row's changed columns before it presents (the page itself never
    does), so that they all pay the same for it."""
    return f"""(async () => {{
    const imports = {{ env: {{ emscripten_notify_memory_growth: () => {{}} }} }};
    const wasm = (await WebAssembly.instantiateStreaming(fetch('skyvale.wasm'), imports)).instance.exports;
    wasm._initialize();
    document.getElementById('sky').hidden = true;
    const canvas = document.createElement('canvas');
    canvas.width = {WIDTH}; canvas.height = {HEIGHT};
    canvas.style.cssText = 'position: fixed; left: 0; top: 0; width: {WIDTH}px; height: {HEIGHT}px';
    document.body.appendChild(canvas);
    wasm.SkyvaleStart({WIDTH}, {HEIGHT}, {SEED}, -1, performance.now());
    // Its first call makes the room for the columns, which may grow the memory: views after it.
    const columns = wasm.SkyvaleChangedColumns();
    const view = new Int32Array(wasm.memory.buffer, wasm.SkyvaleView(), 5);
    const bytes = new Uint8Array(wasm.memory.buffer, view[0], {WIDTH * HEIGHT * 4});
    const tileHeight = view[3], rows = view[4];
    const changed = new Int32Array(wasm.memory.buffer, columns, rows * 2);
    let put;
    if ('{variant}' === 'webgl') {{
        const gl = canvas.getContext('webgl2', {{ alpha: false, antialias: false, depth: false,
                                                 stencil: false }});
        const shader = (kind, text) => {{
            const made = gl.createShader(kind);
            gl.shaderSource(made, text);
            gl.compileShader(made);
            return made;
        }};
        const program = gl.createProgram();
        gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
            void main() {{ gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0,
                                              gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0); }}`));
        gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
            precision highp float; uniform highp sampler2D sky; out vec4 colour;
            void main() {{ ivec2 at = ivec2(gl_FragCoord.xy);
                          colour = texelFetch(sky, ivec2(at.x, {HEIGHT - 1} - at.y), 0); }}`));
        gl.linkProgram(program);
        gl.useProgram(program);
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, {WIDTH}, {HEIGHT});
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, {WIDTH}, {HEIGHT}, gl.RGBA, gl.UNSIGNED_BYTE, bytes);
        gl.viewport(0, 0, {WIDTH}, {HEIGHT});
        put = () => {{
            for (let row = 0; row < rows; ++row) {{
                if (changed[2 * row] < changed[2 * row + 1]) {{
                    const top = row * tileHeight;
                    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, top, {WIDTH}, Math.min(tileHeight, {HEIGHT} - top),
                                     gl.RGBA, gl.UNSIGNED_BYTE, bytes, top * {WIDTH * 4});
                }}
            }}
            gl.drawArrays(gl.TRIANGLES, 0, 3);
        }};
        put();
    }} else {{
        const context = canvas.getContext('2d', {{ alpha: false }});
        const image = new ImageData(new Uint8ClampedArray(wasm.memory.buffer, view[0], {WIDTH * HEIGHT * 4}),
                                    {WIDTH}, {HEIGHT});
        context.putImageData(image, 0, 0);
        if ('{variant}' === 'rows') {{
            put = () => {{
                for (let row = 0; row < rows; ++row) {{
                    const left = changed[2 * row], right = changed[2 * row + 1];
                    if (left < right) context.putImageData(image, 0, 0, left, row * tileHeight,
                                                           right - left, tileHeight);
                }}
            }};
        }} else if ('{variant}' === 'box') {{
            put = () => {{
                let top = rows, bottom = 0, left = {WIDTH}, right = 0;
                for (let row = 0; row < rows; ++row) {{
                    if (changed[2 * row] < changed[2 * row + 1]) {{
                        top = Math.min(top, row);
                        bottom = row + 1;
                        left = Math.min(left, changed[2 * row]);
                        right = Math.max(right, changed[2 * row + 1]);
                    }}
                }}
                context.putImageData(image, 0, 0, left, top * tileHeight, right - left,
                                     (bottom - top) * tileHeight);
            }};
        }} else {{
            put = () => context.putImageData(image, 0, 0);
        }}
    }}
    return await new Promise((resolve) => {{
        const t0 = performance.now();
        let frames = 0, share = 0;
        const frame = () => {{
            if (wasm.SkyvaleTick(performance.now())) {{
                wasm.SkyvaleChangedColumns();
                if (wasm.SkyvalePresent() > 0) {{
                    for (let row = 0; row < rows; ++row) {{
                        share += (changed[2 * row + 1] - changed[2 * row]) * tileHeight;
                    }}
                    put();
                }}
                frames += 1;
            }}
            if (performance.now() - t0 < {PUT_SECONDS * 1000}) {{
                requestAnimationFrame(frame);
                return;
            }}
            const seconds = (performance.now() - t0) / 1000;
            wasm.SkyvaleStop();
            canvas.remove();
            document.getElementById('sky').hidden = false;
            resolve({{ frames: frames / seconds, share: share / Math.max(1, frames) / {WIDTH * HEIGHT} }});
        }};
        requestAnimationFrame(frame);
    }});
}})()"""


def browser_cores(browser, action):
    """Runs action(); returns its result, and the cores that every process of the browser used
    meanwhile, in all and in its GPU process."""
    before, start = process_tree_cpu(browser.process.pid), time.monotonic()
    result = action()
    spent = cpu_between(before, process_tree_cpu(browser.process.pid))
    seconds = time.monotonic() - start
    return result, sum(spent.values()) / seconds, spent.get("gpu-process", 0.0) / seconds


PINNED_ROUNDS, PINNED_SECONDS = 4, 10


def site_page_cores(browser, url):
    """The cores every process of the browser used while the page at url ran PINNED_SECONDS."""
    page = browser.new_page(WIDTH, HEIGHT)
    page.navigate(url)
    page.wait_for("window.skyvale && skyvale.state === 'running' && skyvale.tick > 200")
    _, cores, _ = browser_cores(browser, lambda: time.sleep(PINNED_SECONDS))
    page.close()
    return cores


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
    parser.add_argument("firefox", nargs="?", default="firefox-esr")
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

        # The ways of putting the pixels, in turn.
        puts = {variant: [] for variant in PUTS}
        for _ in range(PUT_ROUNDS):
            for variant in PUTS:
                result, cores, gpu = browser_cores(
                    browser, lambda: page.evaluate(put_run(variant), timeout=120))
                puts[variant].append((cores, gpu, result["frames"], result["share"]))
        page.close()

        # The page as a user runs it.
        page = browser.new_page(WIDTH, HEIGHT)
        page.navigate(server.url + f"?seed={SEED}")
        page.wait_for("window.skyvale && skyvale.state === 'running' && skyvale.tick > 200")
        first = page.evaluate("[skyvale.tick, skyvale.frames, performance.now()]")
        _, page_cpu, page_gpu = browser_cores(browser, lambda: time.sleep(10))
        last = page.evaluate("[skyvale.tick, skyvale.frames, performance.now()]")
        page.close()

        # The whole browser on each site by turns.
        cores_today, cores_pinned = [], []
        if args.pinned:
            pinned_server = SiteServer(args.pinned)
            try:
                for round_number in range(PINNED_ROUNDS):
                    order = [(server, cores_today), (pinned_server, cores_pinned)]
                    for site_server, cores in order[::1 if round_number % 2 == 0 else -1]:
                        cores.append(site_page_cores(browser, site_server.url + f"?seed={SEED}"))
            finally:
                pinned_server.stop()
    finally:
        browser.close()

    # ComposeFrame in Firefox, against native again in the same rounds.
    firefox_native, firefox_compose = [], []
    firefox = Firefox(args.firefox)
    try:
        page = firefox.new_page(WIDTH, HEIGHT)
        page.navigate(server.url + "?frames=0")
        page.wait_for("window.skyvale && skyvale.state === 'finished'")
        for _ in range(FIREFOX_ROUNDS):
            firefox_native.append(native_compose(timer))
            firefox_compose.append(page.evaluate(TIMING, timeout=300)["compose"])
        firefox_puts = {}
        for variant in PUTS:
            try:
                result, cores, _ = browser_cores(
                    firefox, lambda: page.evaluate(put_run(variant), timeout=120))
                firefox_puts[variant] = (cores, result["frames"])
            except ProtocolError:
                firefox_puts[variant] = None  # no WebGL in headless Firefox here
        page.close()
        page = firefox.new_page(WIDTH, HEIGHT)
        page.navigate(server.url + f"?seed={SEED}")
        page.wait_for("window.skyvale && skyvale.state === 'running' && skyvale.tick > 200")
        f_first = page.evaluate("[skyvale.tick, skyvale.frames, performance.now()]")
        _, f_page_cores, _ = browser_cores(firefox, lambda: time.sleep(10))
        f_last = page.evaluate("[skyvale.tick, skyvale.frames, performance.now()]")
        page.close()
    finally:
        firefox.close()
        server.stop()

    n, c, p = (statistics.median(v) for v in (native, web_compose, web_present))
    compose_ratio = statistics.median(w / v for w, v in zip(web_compose, native))
    present_ratio = statistics.median(q / w for q, w in zip(web_present, web_compose))
    seconds = (last[2] - first[2]) / 1000
    ticks = (last[0] - first[0]) / seconds
    frames = (last[1] - first[1]) / seconds
    f_native = statistics.median(firefox_native)
    f_compose = statistics.median(firefox_compose)
    f_ratio = statistics.median(w / v for w, v in zip(firefox_compose, firefox_native))
    # The goal of the whole browser's CPU is against the put of the changed rows, one each.
    put_cores = {variant: statistics.median(run[0] for run in runs) for variant, runs in puts.items()}
    rows = [
        ("ComposeFrame 1920x1080, native", f"{n:.3f} ms", "", ""),
        ("ComposeFrame 1920x1080, Chromium", f"{c:.3f} ms", f"{compose_ratio:.2f}x native", "<= 1.30x"),
        ("ComposeFrame 1920x1080, Firefox", f"{f_compose:.3f} ms", f"{f_ratio:.2f}x native",
         "(reported; native here "f"{f_native:.3f} ms)"),
        ("present (convert + putImageData)", f"{p:.3f} ms", f"{present_ratio:.2f}x compose", "<= 3.00x"),
    ]
    for variant in PUTS:
        cores, gpu, rate, share = (statistics.median(run[i] for run in puts[variant])
                                   for i in range(4))
        goal = ""
        if variant == "whole":
            goal = f"<= 0.50x the changed rows' put: {cores / put_cores['rows']:.2f}x (the page's way)"
        rows.append((f"put: {PUT_NAMES[variant]}", f"{cores:.2f} cores",
                     f"GPU {gpu:.2f}, {rate:.1f} f/s", goal))
    rows += [
        ("page at 1920x1080: ticks", f"{ticks:.1f} /s", "", ">= 200 /s (199.5 with rounding)"),
        ("page at 1920x1080: frames", f"{frames:.1f} /s", "", ">= 58 /s on an idle machine"),
        ("page at 1920x1080: Chromium's CPU", f"{page_cpu:.2f} cores", f"GPU {page_gpu:.2f}",
         f"<= {put_cores['rows'] * 0.5:.2f} (0.5x the changed rows' put)"),
    ]
    for variant in PUTS:
        run = firefox_puts[variant]
        rows.append((f"Firefox put: {PUT_NAMES[variant]}",
                     f"{run[0]:.2f} cores" if run else "n/a", f"{run[1]:.1f} f/s" if run else "", ""))
    f_seconds = (f_last[2] - f_first[2]) / 1000
    rows += [
        ("Firefox page: ticks", f"{(f_last[0] - f_first[0]) / f_seconds:.1f} /s", "", ">= 200 /s"),
        ("Firefox page: frames", f"{(f_last[1] - f_first[1]) / f_seconds:.1f} /s", "", ">= 58 /s"),
        ("Firefox page: Firefox's CPU", f"{f_page_cores:.2f} cores", "", "(reported)"),
    ]
    if cores_today:
        pinned_ratio = statistics.median(a / b for a, b in zip(cores_today, cores_pinned) if b > 0)
        rows.append(("page: Chromium's CPU against pinned", f"{statistics.median(cores_today):.2f} cores",
                     f"{pinned_ratio:.2f}x pinned",
                     f"(pinned engine {statistics.median(cores_pinned):.2f} cores; no goal)"))
    share = statistics.median(run[3] for run in puts["rows"])
    print(f"Skyvale in headless Chromium and Firefox, medians of {ROUNDS} rounds ({FIREFOX_ROUNDS} "
          f"in Firefox; ticks {WARM_UP + 1} to {WARM_UP + TIMED} of seed {SEED}); the puts "
          f"{PUT_ROUNDS} runs of {PUT_SECONDS} s each, changed rows {share:.0%} of the picture; "
          f"page run over {seconds:.1f} s")
    print(f"{'workload':40} {'figure':>12} {'ratio':>22}   goal")
    for name, figure, ratio, goal in rows:
        print(f"{name:40} {figure:>12} {ratio:>22}   {goal}")
    print(f"(native rounds: {', '.join(f'{v:.3f}' for v in native)} ms; Chromium compose: "
          f"{', '.join(f'{v:.3f}' for v in web_compose)} ms; present: "
          f"{', '.join(f'{v:.3f}' for v in web_present)} ms; Firefox compose: "
          f"{', '.join(f'{v:.3f}' for v in firefox_compose)} ms against native "
          f"{', '.join(f'{v:.3f}' for v in firefox_native)} ms; puts in cores: " +
          "; ".join(f"{variant} {', '.join(f'{run[0]:.2f}' for run in runs)}"
                    for variant, runs in puts.items()) + ")")


if __name__ == "__main__":
    main()
