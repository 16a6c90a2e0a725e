#!/usr/bin/python3
"""Measures what large and hostile downloads cost the running program: its
peak resident memory and its resident memory 30 s after the last payload was
served, for each payload, under a private Xvfb, in a temporary HOME, with every
download host pointed at a loopback HTTP server started here.

    tools/measure-parse-memory.py [PROGRAM]

PROGRAM defaults to build/bin/terravane. The payloads are made in the temporary
folder (nothing large is kept): a good forecast; 15.7 MB of nested brackets
and 15.7 MB of empty objects as the forecast (under its 16 MiB cap); a forecast
without a coordinate; 60 MB of "<a/>" as element sets, downloaded and as
today's cache; a catalogue of 19,295 element sets (20 MB, made from the
standard verification sets) downloaded and as today's cache. A warm-up run
makes the profile, which then shows the aurora and the satellites.
"""
import datetime
import http.server
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
from omm_fixture import omm_entry, read_sets  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build', 'bin', 'terravane'))
SETTLE_S = 30


def make_payloads(out):
    head = (b'{"Observation Time": "2026-12-13T11:55:00Z", "Forecast Time": "2026-12-13T12:40:00Z", '
            b'"type": "MultiPoint", "coordinates": ')
    n = (15_700_000 - len(head) - 2) // 2
    open(f'{out}/aurora-nested.json', 'wb').write(head + b'[' * n + b']' * n + b'}')
    n = (15_700_000 - len(head) - 3) // 3
    open(f'{out}/aurora-objects.json', 'wb').write(head + b'[' + b'{},' * n + b'{}]}')
    open(f'{out}/aurora-empty.json', 'wb').write(head + b'[]}')
    triples = []
    for lon in range(360):
        for lat in range(-90, 91):
            band = abs(abs(lat) - 67)
            triples.append('[%d, %d, %d]' % (lon, lat, (8 - band) * 10 + lon % 7 if band <= 8 else 0))
    open(f'{out}/aurora-good.json', 'w').write(head.decode() + '[' + ', '.join(triples) + ']}')
    n = (60_000_000 - 11) // 4
    open(f'{out}/sat-a.xml', 'wb').write(b'<ndm>' + b'<a/>' * n + b'</ndm>')
    sets = read_sets(set(range(1, 100000)))
    keys = sorted(sets)
    rng = random.Random(7)
    parts = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<ndm xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">']
    for i in range(19295):
        l1, l2 = sets[keys[i % len(keys)]]
        name = 'OBJECT %05d %s' % (10000 + i, ''.join(rng.choice('ABCDEFGHJK') for _ in range(rng.randint(0, 8))))
        epoch = '2024-03-01T12:%02d:%02d.%06d' % (i % 60, (i * 7) % 60, i)
        parts += omm_entry(10000 + i, name, '20%02d-%03dA' % (i % 25, i % 999), epoch, l1, l2)
    parts.append('</ndm>')
    open(f'{out}/sat-real.xml', 'w').write('\n'.join(parts) + '\n')


class Server:
    """Serves the chosen aurora and satellite payloads; 404 for the rest."""

    def __init__(self):
        self.aurora = self.sat = None
        self.last_served = 0.0
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = owner.aurora if self.path.startswith('/json/ovation') else \
                    owner.sat if self.path.startswith('/NORAD/') else None
                if not path:
                    self.send_response(404)
                    self.send_header('Content-Length', '0')
                    self.end_headers()
                    return
                data = open(path, 'rb').read()
                self.send_response(200)
                self.send_header('Content-Length', str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                owner.last_served = time.time()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = 'http://127.0.0.1:%d' % self.httpd.server_address[1]


def status_kb(pid):
    d = {}
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            key, _, value = line.partition(':')
            if key in ('VmRSS', 'VmHWM'):
                d[key] = int(value.split()[0])
    return d['VmRSS'], d['VmHWM']


def run(work, display, server, profile, name, aurora=None, sat=None, cache=None, until=None):
    """One start of the program; returns (peak kB, settled kB, last served s)."""
    home = f'{work}/home.{name}'
    if profile:
        shutil.copytree(profile, home, symlinks=True)
    for d in ('run', 'tmp'):
        shutil.rmtree(f'{home}/{d}', ignore_errors=True)
        os.makedirs(f'{home}/{d}', mode=0o700)
    if cache:
        shutil.copy(f'{work}/{cache}', f'{home}/.local/share/Terravane/SatelliteDefns_Amateur_cache.xml')
        conf = f'{home}/.config/Terravane/Options.conf'
        today = datetime.date.today().strftime('%d-%m-%Y')
        text = open(conf).read().replace('# end of settings', f'sz\tSatelliteData_Amateur\t{today}\n# end of settings')
        open(conf, 'w').write(text)
    server.aurora = f'{work}/{aurora}' if aurora else None
    server.sat = f'{work}/{sat}' if sat else None
    server.last_served = 0.0
    env = dict(PATH=os.environ['PATH'], HOME=home, DISPLAY=display, LANG='C.UTF-8',
               XDG_DATA_HOME=f'{home}/.local/share', XDG_CONFIG_HOME=f'{home}/.config',
               XDG_CACHE_HOME=f'{home}/.cache', XDG_RUNTIME_DIR=f'{home}/run', TMPDIR=f'{home}/tmp',
               TERRAVANE_DOWNLOAD_HOST=server.url)
    with open(f'{work}/out.{name}', 'w') as out:
        p = subprocess.Popen([PROGRAM], env=env, stdout=out, stderr=subprocess.STDOUT)
    t0 = time.time()
    rss = hwm = 0
    while p.poll() is None:
        elapsed = time.time() - t0
        last = server.last_served - t0 if server.last_served else 0.0
        try:
            rss, hwm = status_kb(p.pid)
        except (OSError, KeyError):
            break
        if (until and until(home)) or (not until and elapsed > 20 and elapsed > last + SETTLE_S):
            break
        time.sleep(0.2)
    alive = p.poll() is None
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
    if not alive:
        raise SystemExit(f'{name}: the program ended by itself (see {work}/out.{name})')
    return hwm, rss, (server.last_served - t0 if server.last_served else 0.0)


def main():
    if not os.access(PROGRAM, os.X_OK):
        raise SystemExit(f'no program at {PROGRAM}')
    work = tempfile.mkdtemp(prefix='tv-parse-memory.')
    xvfb = None
    try:
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(wfd), '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                                pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        display = ':' + os.read(rfd, 16).decode().split()[0]
        os.close(rfd)
        make_payloads(work)
        server = Server()
        # The warm-up makes the profile; it then shows the aurora and the satellites.
        layout = 'home.profile/.local/share/Terravane/Layout_0.xml'
        made = ('.local/share/Terravane/Layout_0.xml', '.config/Terravane/Options.conf')
        run(work, display, server, None, 'profile', until=lambda home: all(os.path.exists(f'{home}/{f}') for f in made))
        time.sleep(1)
        text = open(f'{work}/{layout}').read()
        for key in ('m_standard.bAurora', 'm_standard.bSatellites'):
            text = text.replace(f'{key}="false"', f'{key}="true"')
        open(f'{work}/{layout}', 'w').write(text)
        profile = f'{work}/home.profile'
        cases = [
            ('no payload (baseline)', {}),
            ('good forecast (0.9 MB)', dict(aurora='aurora-good.json')),
            ('15.7 MB nested brackets', dict(aurora='aurora-nested.json')),
            ('15.7 MB of {}', dict(aurora='aurora-objects.json')),
            ('forecast without points', dict(aurora='aurora-empty.json')),
            ('60 MB of <a/> downloaded', dict(sat='sat-a.xml')),
            ('60 MB of <a/> as cache', dict(cache='sat-a.xml')),
            ('20 MB catalogue downloaded', dict(aurora='aurora-good.json', sat='sat-real.xml')),
            ('20 MB catalogue as cache', dict(cache='sat-real.xml')),
        ]
        print('%-28s %9s %16s' % ('payload', 'peak MB', f'after {SETTLE_S} s MB'), flush=True)
        for i, (label, kw) in enumerate(cases):
            peak, settled, _ = run(work, display, server, profile, str(i), **kw)
            print('%-28s %9d %16d' % (label, peak // 1024, settled // 1024), flush=True)
            shutil.rmtree(f'{work}/home.{i}', ignore_errors=True)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
