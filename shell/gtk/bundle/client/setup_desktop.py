"""A small Setup application for the Tavorin shell: the demo that comes with
the bundle and the fixture of the shell's end-to-end tests.

It serves one page on 127.0.0.1 and writes the Setup address line. When the
working folder holds "fixture.json", it also records every request, every
report of its page and every signal it gets in "fixture-log.jsonl", and plays
the scenario named there.
"""

import http.server
import json
import os
import signal
import sys
import threading
import time
import urllib.parse

HERE = os.getcwd()
CONFIG_PATH = os.path.join(HERE, "fixture.json")
LOG_PATH = os.path.join(HERE, "fixture-log.jsonl")
CONFIG = {}
if os.path.exists(CONFIG_PATH):
    with open(CONFIG_PATH, encoding="utf-8") as config_file:
        CONFIG = json.load(config_file)
RECORDING = bool(CONFIG)
LOG_LOCK = threading.Lock()
PAINTED = threading.Event()
TERMINATED = threading.Event()


def log(event, **fields):
    if not RECORDING:
        return
    line = json.dumps(dict(fields, event=event, pid=os.getpid()), ensure_ascii=False)
    with LOG_LOCK, open(LOG_PATH, "a", encoding="utf-8") as log_file:
        log_file.write(line + "\n")


COMMON_SCRIPT = """
const report = (what, data) => fetch('/report?what=' + encodeURIComponent(what) +
    '&data=' + encodeURIComponent(JSON.stringify(data === undefined ? null : data)));
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
window.addEventListener('tavorin-program-selected', (event) => {
  report('program-selected', event.detail);
  const shown = document.getElementById('program');
  if (shown) shown.textContent = event.detail.path;
});
window.addEventListener('load', () => {
  report('loaded', {href: location.href});
  requestAnimationFrame(() => requestAnimationFrame(() => report('painted')));
});
"""

SCENARIOS = {
    # The demo page: the bridge on a button.
    "plain": """
document.getElementById('choose').addEventListener('click', () => {
  window.webkit.messageHandlers.locateProgram.postMessage(null);
});
""",
    # Links away from the page: another port, another host, https, new windows.
    "navigate": """
window.addEventListener('load', async () => {
  await pause(300);
  const follow = (href) => {
    const link = document.createElement('a');
    link.href = href;
    document.body.appendChild(link);
    link.click();
  };
  follow('http://127.0.0.1:' + OTHER_PORT + '/other-port');
  await pause(500);
  follow('http://localhost:' + location.port + '/other-host');
  await pause(500);
  follow('https://example.invalid/tavorin-link');
  await pause(500);
  // New windows need a real click: the page may not open them by itself.
  const cover = (href) => {
    const link = document.createElement('a');
    link.href = href;
    link.target = '_blank';
    link.className = 'cover';
    link.textContent = href;
    document.body.appendChild(link);
    return link;
  };
  const first = cover('https://example.invalid/tavorin-window');
  first.addEventListener('click', async () => {
    await pause(300);
    first.remove();
    const second = cover(location.origin + '/popup');
    second.addEventListener('click', async () => {
      await pause(1000);
      second.remove();
      report('still-here', {href: location.href});
    });
    report('second-link-ready');
  });
  report('first-link-ready');
});
""",
    # A confirmation, a file input and a download.
    "dialogs": """
window.addEventListener('load', async () => {
  await pause(300);
  report('confirm', confirm('Weiter?'));
  const input = document.getElementById('files');
  input.style.display = 'block';
  input.addEventListener('change', async () => {
    report('files', Array.from(input.files).map((file) => file.name));
    input.style.display = 'none';
    await pause(300);
    const link = document.createElement('a');
    link.href = '/download.txt';
    link.download = 'reports/2024/summary.txt';
    document.body.appendChild(link);
    link.click();
    report('download-clicked');
  });
  report('file-input-ready');
});
""",
    # The Page bridge, and what a subframe can reach.
    "bridge": """
window.addEventListener('load', async () => {
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  report('subframe-webkit', typeof frame.contentWindow.webkit);
  await pause(300);
  window.webkit.messageHandlers.locateProgram.postMessage({ask: 'program'});
});
""",
}

PAGE = """<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Tavorin Setup</title>
<style>
  body { margin: 0; font-family: sans-serif; background: #f4f1ea; color: #1d2430; }
  main { padding: 48px; }
  h1 { font-size: 34px; margin: 0 0 12px; }
  p { font-size: 18px; }
  button { font-size: 18px; padding: 10px 18px; }
  #files { display: none; position: fixed; inset: 0; width: 100%%; height: 100%%;
           opacity: 0.4; font-size: 40px; }
  code { background: #e4ddd0; padding: 2px 6px; }
  .cover { position: fixed; inset: 0; display: block; font-size: 32px; background: #dfe8f4; }
</style></head>
<body><main>
  <h1>Tavorin Einrichtung</h1>
  <p>Diese Seite kommt von der lokalen Einrichtung auf <code id="origin"></code>.</p>
  <p><button id="choose">KI-Programm auswählen</button></p>
  <p>Gewählt: <code id="program">noch nichts</code></p>
  <input id="files" type="file" multiple>
</main>
<script>
const OTHER_PORT = %(other_port)d;
document.getElementById('origin').textContent = location.origin;
%(common)s
%(scenario)s
</script></body></html>
"""


class PageHandler(http.server.BaseHTTPRequestHandler):
    other_port = 0

    def log_message(self, *args):
        pass

    def send_text(self, body, content_type="text/html; charset=utf-8"):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        log("request", path=self.path, host=self.headers.get("Host", ""))
        if url.path == "/":
            scenario = CONFIG.get("scenario", "plain")
            self.send_text(PAGE % {
                "other_port": self.other_port,
                "common": COMMON_SCRIPT,
                "scenario": SCENARIOS["plain"] + (SCENARIOS.get(scenario, "") if scenario != "plain" else ""),
            })
        elif url.path == "/report":
            query = urllib.parse.parse_qs(url.query)
            what = query.get("what", [""])[0]
            data = json.loads(query.get("data", ["null"])[0])
            log("report", what=what, data=data)
            if what == "painted":
                PAINTED.set()
            self.send_text("ok", "text/plain")
        elif url.path == "/download.txt":
            self.send_text("Tavorin download\n", "text/plain; charset=utf-8")
        else:
            self.send_text("<!doctype html><title>Tavorin</title>")


class OtherHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        log("other-request", path=self.path)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


def serve(handler):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def on_terminate(signum, _frame):
    log("signal", signal=signal.Signals(signum).name)
    TERMINATED.set()


def main():
    signal.signal(signal.SIGTERM, on_terminate)
    parent = os.getppid()
    log("started", argv=sys.argv, cwd=HERE)
    other = serve(OtherHandler)
    PageHandler.other_port = other.server_address[1]
    page = serve(PageHandler)
    for line in CONFIG.get("prelude", []):
        sys.stdout.write(line + "\n")
    sys.stdout.write("TAVORIN_SETUP_URL=http://127.0.0.1:%d/\n" % page.server_address[1])
    sys.stdout.flush()

    # After a terminate request the fixture stays until its shell has gone,
    # so that any further signal from the shell would still be recorded.
    while True:
        if CONFIG.get("exit_after_painted") and PAINTED.is_set():
            log("exit", reason="painted")
            return 0
        if TERMINATED.is_set() and (not RECORDING or os.getppid() != parent):
            log("exit", reason="terminated")
            return 0
        time.sleep(0.05)


if __name__ == "__main__":
    sys.exit(main())
