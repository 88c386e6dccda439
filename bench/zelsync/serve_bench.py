#!/usr/bin/env python3
"""SyncEvolution's sessions against `zelsync serve` and against SyncEvolution's own SyncML server
(syncevo-http-server, Debian package syncevolution-http), in the same run: wall time and the CPU
time of the client and of the server, median of R runs, XML and WBXML, and the ratio peer/ours.

Scenarios (each server gets the same work; only the timed session is measured):
  slow     the client's first sync: a slow sync of N vCards (2.1) into the empty server folder;
  two-way  after such a slow sync (not timed), C changes on the client (modified, added and
           deleted cards in the ratio 5:3:2) and a two-way session;
  refresh  a server folder of N cards and an empty client: refresh from server (Alert 205).

usage: serve_bench.py ZELSYNC HARNESS_DIR [--cards N] [--changes C] [--runs R]
                      [--scenarios slow,two-way,refresh] [--no-peer]

The server's CPU is read from /proc after the session (for the peer: its process tree, with the
per-session helpers it has reaped); our server's own report line adds the number of messages and
the time the engine took from each message's arrival to its answer.
"""
import argparse
import contextlib
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf('SC_CLK_TCK')


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def tree_cpu_seconds(root):
    """CPU of `root` and every live descendant, with their reaped children."""
    parents = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                parents[int(entry)] = (int(fields[1]), sum(int(x) for x in fields[11:15]))
            except OSError:
                pass  # ended while we looked
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += parents.get(pid, (0, 0))[1]
        todo.extend(p for p, (ppid, _) in parents.items() if ppid == pid)
    return total / TICKS


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


def gen_cards(harness, folder, count):
    subprocess.run([sys.executable, os.path.join(harness, 'gen-vcards.py'), folder, str(count), '--version', '2.1'],
                   check=True, timeout=120)


@contextlib.contextmanager
def zelsync_server(zelsync, work, server_dir):
    """Yields (url, extra client env, cpu(), report()) for `zelsync serve` on server_dir."""
    env = dict(os.environ, ZEL_ROOT=os.path.join(work, 'root'))
    server = subprocess.Popen([zelsync, 'serve', '--listen', '127.0.0.1:0', '--store', 'vcard:' + server_dir,
                               '--uri', 'Contacts', '--user', 'bench:bench', '--timeout', '60'],
                              stdout=subprocess.PIPE, text=True, env=env)

    def report():
        """The numbers of the server's report line of the session that just ended."""
        line = ''
        while 'client ' not in line or 'no sync' in line:
            line = server.stdout.readline()
            if not line:
                return {}
        engine = re.search(r'(\d+) messages, engine (\d+) ms', line)
        return {'messages': int(engine.group(1)), 'engine_ms': int(engine.group(2))} if engine else {}

    try:
        port = re.search(r':(\d+)/', server.stdout.readline()).group(1)
        yield f'http://127.0.0.1:{port}/sync', {'URI': 'Contacts'}, lambda: cpu_seconds(server.pid), report
    finally:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


@contextlib.contextmanager
def peer_server(work, server_dir):
    """The same for syncevo-http-server over its D-Bus server in a private D-Bus session."""
    home = os.path.join(work, 'home')
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + '/.config', XDG_DATA_HOME=home + '/.local/share',
               XDG_CACHE_HOME=home + '/.cache')
    env.pop('DBUS_SESSION_BUS_ADDRESS', None)
    subprocess.run(['syncevolution', '--daemon=no', '--configure', '--template', 'none',
                    '--sync-property', 'keyring=no', '--sync-property', 'peerIsClient=1',
                    '--sync-property', 'remoteDeviceId=bench-client', '--sync-property', 'username=bench',
                    '--sync-property', 'password=bench', '--sync-property', 'loglevel=1',
                    '--sync-property', 'printChanges=0', '--sync-property', 'dumpData=0',
                    '--datastore-property', 'backend=file',
                    '--datastore-property', 'database=file://' + server_dir,
                    '--datastore-property', 'databaseFormat=text/x-vcard',
                    '--datastore-property', 'sync=two-way', 'benchclient', 'addressbook'],
                   env=env, check=True, capture_output=True, timeout=120)
    port = free_port()
    url = f'http://127.0.0.1:{port}/syncevolution'
    # Debian's script carries an unsubstituted "#!@PYTHON@" line: run it with the system python.
    # Its log goes to a file: it writes a lot, and a pipe nobody reads would stall it.
    log = open(os.path.join(work, 'syncevo-http-server.log'), 'w')
    server = subprocess.Popen(['dbus-run-session', '--', '/usr/bin/python3', shutil.which('syncevo-http-server'), url],
                              env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    log.close()
    try:
        deadline = time.time() + 60
        while True:
            try:
                socket.create_connection(('127.0.0.1', port), timeout=1).close()
                break
            except OSError:
                if time.time() > deadline or server.poll() is not None:
                    raise SystemExit('syncevo-http-server did not start')
                time.sleep(0.2)

        def cpu():
            time.sleep(1)  # the D-Bus server reaps its per-session helper
            return tree_cpu_seconds(server.pid)

        yield url, {'DEVICE_ID': 'bench-client'}, cpu, lambda: {}
    finally:
        os.killpg(server.pid, signal.SIGTERM)  # the group this run started, nothing else
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()


def run_client(harness, url, client_dir, mode, wbxml, work, extra):
    env = dict(os.environ, FORMAT='vcard21', SYNC_USER='bench', SYNC_PASS='bench', TIME_V='1', LOGLEVEL='1',
               STATE_DIR=os.path.join(work, 'state'), **extra)
    done = subprocess.run([os.path.join(harness, 'syncevo-client.sh'), url, client_dir, mode, wbxml],
                          capture_output=True, text=True, env=env, timeout=900)
    result = [l for l in done.stdout.splitlines() if l.startswith('RESULT ')]
    if done.returncode != 0 or not result:
        raise SystemExit(f'client failed ({mode}): {done.stdout[-2000:]}')
    return dict(kv.split('=', 1) for kv in result[-1].split()[1:])


def count_cards(folder):
    return len([n for n in os.listdir(folder) if not n.startswith('.')])


def one_run(server_factory, harness, scenario, cards, changes, wbxml):
    with tempfile.TemporaryDirectory(prefix='zelsync-bench-') as work:
        server_dir, client_dir = os.path.join(work, 'server'), os.path.join(work, 'client')
        os.makedirs(server_dir)
        os.makedirs(client_dir)
        if scenario == 'refresh':
            gen_cards(harness, server_dir, cards)
        else:
            gen_cards(harness, client_dir, cards)
        with server_factory(work, server_dir) as (url, extra, cpu, report):
            expected = cards
            if scenario == 'two-way':
                run_client(harness, url, client_dir, 'slow', wbxml, work, extra)
                report()
                modify, add = changes // 2, changes * 3 // 10
                delete = changes - modify - add
                subprocess.run([sys.executable, os.path.join(harness, 'mutate-vcards.py'), client_dir,
                                '--modify', str(modify), '--add', str(add), '--delete', str(delete),
                                '--version', '2.1'], check=True, timeout=60, capture_output=True)
                expected = cards + add - delete
            mode = {'slow': 'slow', 'two-way': 'two-way', 'refresh': 'refresh-from-server'}[scenario]
            cpu_before = cpu()
            values = run_client(harness, url, client_dir, mode, wbxml, work,
                                dict(extra, REFRESH_ALERT='1', PREVENT_SLOW='1'))
            server_cpu = cpu() - cpu_before
            numbers = report()
            stored = count_cards(client_dir if scenario == 'refresh' else server_dir)
            if stored != expected:
                raise SystemExit(f'{scenario}: {stored} cards where {expected} belong')
            return dict({'wall': float(values['wall_s']),
                         'client_cpu': float(values['user_s']) + float(values['sys_s']),
                         'server_cpu': server_cpu}, **numbers)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('zelsync')
    ap.add_argument('harness')
    ap.add_argument('--cards', type=int, default=1000)
    ap.add_argument('--changes', type=int, default=100)
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--scenarios', default='slow,two-way,refresh')
    ap.add_argument('--no-peer', action='store_true', help='do not measure syncevo-http-server')
    a = ap.parse_args()
    if shutil.which('syncevolution') is None:
        print('syncevolution is not installed: nothing to measure')
        return 0
    have_peer = shutil.which('syncevo-http-server') is not None and shutil.which('dbus-run-session') is not None
    ours = lambda work, folder: zelsync_server(a.zelsync, work, folder)  # noqa: E731
    for scenario in a.scenarios.split(','):
        what = {'slow': f'slow sync of {a.cards} vCards (2.1)',
                'two-way': f'two-way session of {a.changes} client changes over {a.cards} vCards',
                'refresh': f'refresh from server of {a.cards} vCards'}[scenario]
        print(f'SyncEvolution, {what}, median of {a.runs}', flush=True)
        for wbxml in ('on', 'off'):
            runs = [one_run(ours, a.harness, scenario, a.cards, a.changes, wbxml) for _ in range(a.runs)]
            med = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
            per_message = med.get('engine_ms', 0) / med['messages'] if med.get('messages') else 0
            print(f'  wbxml={wbxml:3}: zelsync serve:        wall {med["wall"]:.2f} s, client CPU '
                  f'{med["client_cpu"]:.2f} s, server CPU {med["server_cpu"]:.2f} s '
                  f'({med["server_cpu"] / med["client_cpu"]:.2f}x the client), {med.get("messages", 0):.0f} '
                  f'messages, engine {med.get("engine_ms", 0):.0f} ms ({per_message:.1f} ms per message)', flush=True)
            if a.no_peer:
                continue
            if not have_peer:
                print('                (syncevo-http-server is not installed: no peer to compare with)')
                continue
            try:
                peers = [one_run(peer_server, a.harness, scenario, a.cards, a.changes, wbxml) for _ in range(a.runs)]
            except SystemExit as failure:
                print(f'                syncevo-http-server run failed: {str(failure)[:300]}')
                continue
            peer = {k: statistics.median(r[k] for r in peers) for k in peers[0]}
            print(f'                syncevo-http-server:  wall {peer["wall"]:.2f} s, client CPU '
                  f'{peer["client_cpu"]:.2f} s, server CPU {peer["server_cpu"]:.2f} s', flush=True)
            print(f'                ratio peer/ours:      wall {peer["wall"] / med["wall"]:.2f}, '
                  f'server CPU {peer["server_cpu"] / max(med["server_cpu"], 0.005):.2f}', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
