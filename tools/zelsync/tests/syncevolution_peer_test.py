#!/usr/bin/env python3
"""A real SyncML client (SyncEvolution) against `zelsync serve`.

usage: syncevolution_peer_test.py ZELSYNC HARNESS_DIR WBXML(on|off)

Runs `zelsync serve` on a free loopback port over a vCard folder, then SyncEvolution sessions
with MD5 authentication: a slow sync of 200 cards; a second client's first sync while the first
client runs a two-way; a two-way with cards modified, added and deleted on the client; a two-way
with changes made in the server's folder; a wrong password; after a restart, with --once, refresh
from server. After each
session the server's folder and the client's hold the same cards (compared by content, leaving
out the lines the client adds or empties). Exit 0 when all pass, 1 on a failure, 77 when
SyncEvolution is not installed. Never hangs: every wait is bounded and the server is stopped.
"""
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

ZELSYNC, HARNESS, WBXML = sys.argv[1:4]
URI = 'Contacts'
USER, PASSWORD = 'zeltest', 'pw-' + os.urandom(4).hex()
CLIENT_TIMEOUT = 300
# Properties the client adds or fills in on its own; they say nothing about the contact.
IGNORED = re.compile(r'^(PRODID|REV|VERSION|UID|X-[A-Z0-9-]+)$')


def fail(message):
    print('FAIL: ' + message, flush=True)
    raise SystemExit(1)


def unfold(text):
    return re.sub(r'\r?\n[ \t]', '', text.replace('\r\n', '\n'))


def normalize(text):
    """The card as a sorted tuple of its meaningful lines."""
    lines = []
    for line in unfold(text).split('\n'):
        if ':' not in line:
            continue
        head, value = line.split(':', 1)
        name = head.split(';', 1)[0].upper()
        value = value.rstrip(';').strip()
        if name in ('BEGIN', 'END') or IGNORED.match(name) or value == '':
            continue
        params = ';'.join(sorted(p.upper() for p in head.split(';')[1:]))
        lines.append(f'{name};{params}:{value}')
    return tuple(sorted(lines))


def cards_of(folder):
    cards = {}
    for name in sorted(os.listdir(folder)):
        if name.startswith('.'):
            continue
        with open(os.path.join(folder, name), encoding='utf-8', errors='replace', newline='') as f:
            card = normalize(f.read())
        cards[card] = cards.get(card, 0) + 1
    return cards


def expect_same(server_dir, client_dir, what, count=None):
    server, client = cards_of(server_dir), cards_of(client_dir)
    if server != client:
        only_server = [c for c in server if c not in client][:2]
        only_client = [c for c in client if c not in server][:2]
        fail(f'{what}: folders differ (server {sum(server.values())}, client {sum(client.values())})\n'
             f'  only on the server: {only_server}\n  only on the client: {only_client}')
    if count is not None and sum(server.values()) != count:
        fail(f'{what}: {sum(server.values())} cards, expected {count}')
    print(f'ok: {what}: {sum(server.values())} cards on both sides', flush=True)


class Server:
    def __init__(self, work, folder, once=False):
        env = dict(os.environ, ZEL_ROOT=os.path.join(work, 'root'))
        self.proc = subprocess.Popen(
            [ZELSYNC, 'serve', '--listen', '127.0.0.1:0', '--store', 'vcard:' + folder, '--uri', URI,
             '--user', f'{USER}:{PASSWORD}', '--timeout', '60'] + (['--once'] if once else []),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()
        match = None
        first = None
        for _ in range(5):  # a note or two (leftovers removed) may come before the address
            first = self.next_line(30)
            match = re.search(r'http://127\.0\.0\.1:(\d+)/', first or '')
            if match or first is None:
                break
        if not match:
            self.stop()
            fail(f'zelsync serve did not start: {first!r}')
        self.url = f'http://127.0.0.1:{match.group(1)}/sync'

    def _read(self):
        for line in self.proc.stdout:
            self.log.append(line.rstrip())
            self.lines.put(line.rstrip())
        self.lines.put(None)

    def next_line(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def session_line(self, what):
        """The server's report of the next session that got past authentication."""
        while True:
            line = self.next_line(60)
            if line is None:
                fail(f'{what}: the server reported no session')
            if 'client ' in line and 'no sync' not in line:
                print('   server: ' + line, flush=True)
                return line

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


def run_client(url, folder, mode, work, device='zel-peer-1', password=PASSWORD, **extra):
    env = dict(os.environ, URI=URI, FORMAT='vcard21', DEVICE_ID=device, SYNC_USER=USER, SYNC_PASS=password,
               STATE_DIR=os.path.join(work, 'state-' + device), **extra)
    try:
        done = subprocess.run([os.path.join(HARNESS, 'syncevo-client.sh'), url, folder, mode, WBXML],
                              capture_output=True, text=True, env=env, timeout=CLIENT_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail(f'{mode}: the client did not finish in {CLIENT_TIMEOUT} s')
    result = [l for l in done.stdout.splitlines() if l.startswith('RESULT ')]
    print(f'   client: {result[-1] if result else "no RESULT line"}', flush=True)
    return done.returncode, done.stdout


def expect_client_ok(code, output, what):
    if code != 0:
        print(output[-3000:])
        fail(f'{what}: the client failed (exit {code})')


def expect_counts(line, what, **counts):
    for key, value in counts.items():
        words = key.split('_')
        if f'{words[0]} ' not in line or not re.search(rf'{words[0]} add \d+ replace \d+ delete \d+', line):
            fail(f'{what}: unexpected server line {line!r}')
        got = re.search(rf'{words[0]} add (\d+) replace (\d+) delete (\d+)', line).groups()
        index = {'add': 0, 'replace': 1, 'delete': 2}[words[1]]
        if int(got[index]) != value:
            fail(f'{what}: {key} = {got[index]}, expected {value} ({line})')
    if not line.endswith(': ok'):
        fail(f'{what}: the server saw a failed session ({line})')


def main():
    if shutil.which('syncevolution') is None or shutil.which('gcc') is None:
        print('syncevolution (and gcc for its curl fix) is not installed', file=sys.stderr)
        return 77
    gen = os.path.join(HARNESS, 'gen-vcards.py')
    mutate = os.path.join(HARNESS, 'mutate-vcards.py')
    with tempfile.TemporaryDirectory(prefix='zelsync-peer-') as work:
        server_dir = os.path.join(work, 'server')
        client_dir = os.path.join(work, 'client')
        second_dir = os.path.join(work, 'client2')
        os.makedirs(server_dir)
        subprocess.run([sys.executable, gen, client_dir, '200', '--version', '2.1'], check=True, timeout=60)
        # What a write cut short by a kill leaves behind is cleaned up when serve starts.
        leftover = os.path.join(server_dir, '.zelsync-Kil1ed')
        with open(leftover, 'w') as f:
            f.write('BEGIN:VCARD\r\nN:Half')
        server = Server(work, server_dir)
        if os.path.exists(leftover):
            fail('a leftover temporary file survived the start of serve')
        try:
            # 1. First contact: slow sync of 200 cards into the empty folder.
            code, out = run_client(server.url, client_dir, 'slow', work)
            expect_client_ok(code, out, 'slow sync')
            expect_counts(server.session_line('slow sync'), 'slow sync', received_add=200)
            expect_same(server_dir, client_dir, 'slow sync', 200)

            # 2. Two clients at once: a second device's first sync while the first runs a two-way.
            results = {}
            first = threading.Thread(target=lambda: results.update(
                a=run_client(server.url, client_dir, 'two-way', work)))
            second = threading.Thread(target=lambda: results.update(
                b=run_client(server.url, second_dir, 'slow', work, device='zel-peer-2')))
            first.start(), second.start()
            first.join(CLIENT_TIMEOUT + 10), second.join(CLIENT_TIMEOUT + 10)
            expect_client_ok(*results.get('a', (1, 'no result')), 'concurrent two-way')
            expect_client_ok(*results.get('b', (1, 'no result')), 'concurrent slow sync')
            server.session_line('concurrent sessions')
            server.session_line('concurrent sessions')
            expect_same(server_dir, second_dir, 'second client after its first sync', 200)

            # 3. Changes on the client.
            subprocess.run([sys.executable, mutate, client_dir, '--modify', '30', '--add', '15', '--delete', '10',
                            '--version', '2.1'], check=True, timeout=60, capture_output=True)
            code, out = run_client(server.url, client_dir, 'two-way', work)
            expect_client_ok(code, out, 'two-way with client changes')
            expect_counts(server.session_line('client changes'), 'client changes', received_add=15,
                          received_replace=30, received_delete=10)
            expect_same(server_dir, client_dir, 'two-way with client changes', 205)

            # 4. Changes in the server's folder, made by hand.
            names = sorted(n for n in os.listdir(server_dir) if not n.startswith('.'))
            for name in names[:5]:
                path = os.path.join(server_dir, name)
                with open(path, newline='') as f:
                    text = f.read()
                text = re.sub(r'NOTE:[^\r\n]*', 'NOTE:changed on the server', text)
                with open(path, 'w', newline='') as f:
                    f.write(text)
            for name in names[-4:]:
                os.remove(os.path.join(server_dir, name))
            for i in range(3):
                with open(os.path.join(server_dir, f'server-new-{i}.vcf'), 'w', newline='') as f:
                    f.write(f'BEGIN:VCARD\r\nVERSION:2.1\r\nN:Server;Added{i};;;\r\nFN:Added{i} Server\r\n'
                            f'TEL;CELL:+49 30 777{i}\r\nEND:VCARD\r\n')
            code, out = run_client(server.url, client_dir, 'two-way', work)
            expect_client_ok(code, out, 'two-way with server changes')
            expect_counts(server.session_line('server changes'), 'server changes', sent_add=3, sent_replace=5,
                          sent_delete=4)
            expect_same(server_dir, client_dir, 'two-way with server changes', 204)

            # 5. A wrong password changes nothing.
            before = cards_of(server_dir)
            code, _ = run_client(server.url, second_dir, 'two-way', work, device='zel-peer-2', password='wrong')
            if code == 0:
                fail('a client with a wrong password was accepted')
            if cards_of(server_dir) != before:
                fail('a refused client changed the server folder')
            print('ok: wrong password refused', flush=True)

            # 6. A restarted server (it has forgotten the nonces it issued) in --once mode, refresh
            # from server: a card only the client has disappears, and the server ends by itself.
            if server.stop() != 0:
                fail('zelsync serve did not stop cleanly on SIGTERM')
            server = Server(work, server_dir, once=True)
            with open(os.path.join(client_dir, 'client-only.vcf'), 'w', newline='') as f:
                f.write('BEGIN:VCARD\r\nVERSION:2.1\r\nN:Local;Only;;;\r\nFN:Only Local\r\nEND:VCARD\r\n')
            code, out = run_client(server.url, client_dir, 'refresh-from-server', work, REFRESH_ALERT='1')
            expect_client_ok(code, out, 'refresh from server')
            expect_counts(server.session_line('refresh from server'), 'refresh from server', sent_add=204)
            expect_same(server_dir, client_dir, 'refresh from server', 204)
            try:
                once_status = server.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                fail('zelsync serve --once did not end after its session')
            if once_status != 0:
                fail(f'zelsync serve --once ended with {once_status} after a completed session')
            print('ok: --once ended with the session', flush=True)
        finally:
            status = server.stop()
            print('\n'.join('   log: ' + l for l in server.log[-3:]))
        if status != 0:
            fail(f'zelsync serve ended with status {status} after SIGTERM')
    print('PASS')
    return 0


if __name__ == '__main__':
    sys.exit(main())
