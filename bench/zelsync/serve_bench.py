#!/usr/bin/env python3
"""SyncEvolution's slow sync of N vCards against `zelsync serve`: wall time and the CPU time of
the client and of the server, median of R runs, XML and WBXML; then the same against
SyncEvolution's own SyncML server (syncevo-http-server, Debian package syncevolution-http) when
it is installed, and the ratio of the two.

usage: serve_bench.py ZELSYNC HARNESS_DIR [--cards N] [--runs R] [--no-peer]

The server's CPU is read from /proc/<pid>/stat after the session; its own report line adds the
number of messages and the time the engine took from each message's arrival to its answer.
"""
import argparse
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


def peer_run(harness, cards, wbxml):
    """The same slow sync against SyncEvolution's own server (syncevo-http-server over its D-Bus
    server, in a private D-Bus session), or None when it is not installed."""
    if shutil.which('syncevo-http-server') is None or shutil.which('dbus-run-session') is None:
        return None
    with tempfile.TemporaryDirectory(prefix='zelsync-bench-peer-') as work:
        home = os.path.join(work, 'home')
        server_dir, client_dir = os.path.join(work, 'server'), os.path.join(work, 'client')
        os.makedirs(server_dir)
        subprocess.run([sys.executable, os.path.join(harness, 'gen-vcards.py'), client_dir, str(cards),
                        '--version', '2.1'], check=True, timeout=120)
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
        with socket.socket() as probe:
            probe.bind(('127.0.0.1', 0))
            port = probe.getsockname()[1]
        url = f'http://127.0.0.1:{port}/syncevolution'
        # Debian's script carries an unsubstituted "#!@PYTHON@" line: run it with the system python.
        # Its log goes to a file: it writes a lot, and a pipe nobody reads would stall it.
        log = open(os.path.join(work, 'syncevo-http-server.log'), 'w')
        server = subprocess.Popen(['dbus-run-session', '--', '/usr/bin/python3', shutil.which('syncevo-http-server'),
                                   url], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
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
            client_env = dict(os.environ, FORMAT='vcard21', DEVICE_ID='bench-client', SYNC_USER='bench',
                              SYNC_PASS='bench', TIME_V='1', LOGLEVEL='1', STATE_DIR=os.path.join(work, 'state'))
            done = subprocess.run([os.path.join(harness, 'syncevo-client.sh'), url, client_dir, 'slow', wbxml],
                                  capture_output=True, text=True, env=client_env, timeout=900)
            result = [l for l in done.stdout.splitlines() if l.startswith('RESULT ')]
            if done.returncode != 0 or not result:
                raise SystemExit(f'client failed against the peer: {done.stdout[-2000:]}')
            values = dict(kv.split('=', 1) for kv in result[-1].split()[1:])
            stored = len([n for n in os.listdir(server_dir) if not n.startswith('.')])
            if stored != cards:
                raise SystemExit(f'the peer stored {stored} of {cards} cards')
            time.sleep(1)  # the D-Bus server reaps its per-session helper
            return {'wall': float(values['wall_s']),
                    'client_cpu': float(values['user_s']) + float(values['sys_s']),
                    'server_cpu': tree_cpu_seconds(server.pid)}
        finally:
            os.killpg(server.pid, signal.SIGTERM)  # the group this run started, nothing else
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(server.pid, signal.SIGKILL)
                server.wait()


def one_run(zelsync, harness, cards, wbxml):
    with tempfile.TemporaryDirectory(prefix='zelsync-bench-') as work:
        server_dir, client_dir = os.path.join(work, 'server'), os.path.join(work, 'client')
        os.makedirs(server_dir)
        subprocess.run([sys.executable, os.path.join(harness, 'gen-vcards.py'), client_dir, str(cards),
                        '--version', '2.1'], check=True, timeout=120)
        env = dict(os.environ, ZEL_ROOT=os.path.join(work, 'root'))
        server = subprocess.Popen([zelsync, 'serve', '--listen', '127.0.0.1:0', '--store', 'vcard:' + server_dir,
                                   '--uri', 'Contacts', '--user', 'bench:bench', '--timeout', '60'],
                                  stdout=subprocess.PIPE, text=True, env=env)
        try:
            port = re.search(r':(\d+)/', server.stdout.readline()).group(1)
            client_env = dict(os.environ, URI='Contacts', FORMAT='vcard21', SYNC_USER='bench', SYNC_PASS='bench',
                              TIME_V='1', LOGLEVEL='1', STATE_DIR=os.path.join(work, 'state'))
            done = subprocess.run([os.path.join(harness, 'syncevo-client.sh'), f'http://127.0.0.1:{port}/sync',
                                   client_dir, 'slow', wbxml], capture_output=True, text=True, env=client_env,
                                  timeout=900)
            result = [l for l in done.stdout.splitlines() if l.startswith('RESULT ')]
            if done.returncode != 0 or not result:
                raise SystemExit(f'client failed: {done.stdout[-2000:]}')
            values = dict(kv.split('=', 1) for kv in result[-1].split()[1:])
            stored = len([n for n in os.listdir(server_dir) if not n.startswith('.')])
            if stored != cards:
                raise SystemExit(f'the server stored {stored} of {cards} cards')
            server_cpu = cpu_seconds(server.pid)
            report = ''
            while 'client ' not in report or 'no sync' in report:
                report = server.stdout.readline()
                if not report:
                    break
            engine = re.search(r'(\d+) messages, engine (\d+) ms', report)
            return {
                'wall': float(values['wall_s']),
                'client_cpu': float(values['user_s']) + float(values['sys_s']),
                'server_cpu': server_cpu,
                'messages': int(engine.group(1)) if engine else 0,
                'engine_ms': int(engine.group(2)) if engine else 0,
            }
        finally:
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('zelsync')
    ap.add_argument('harness')
    ap.add_argument('--cards', type=int, default=1000)
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--no-peer', action='store_true', help='do not measure syncevo-http-server')
    a = ap.parse_args()
    if shutil.which('syncevolution') is None:
        print('syncevolution is not installed: nothing to measure')
        return 0
    print(f'SyncEvolution slow sync of {a.cards} vCards (2.1) against zelsync serve, median of {a.runs}')
    for wbxml in ('on', 'off'):
        runs = [one_run(a.zelsync, a.harness, a.cards, wbxml) for _ in range(a.runs)]
        med = {k: statistics.median(r[k] for r in runs) for k in runs[0]}
        per_message = med['engine_ms'] / med['messages'] if med['messages'] else 0
        print(f'wbxml={wbxml:3}: zelsync serve:        wall {med["wall"]:.2f} s, client CPU {med["client_cpu"]:.2f} s, '
              f'server CPU {med["server_cpu"]:.2f} s, {med["messages"]:.0f} messages, '
              f'engine {med["engine_ms"]:.0f} ms ({per_message:.1f} ms per message)', flush=True)
        if a.no_peer:
            continue
        try:
            peers = [peer_run(a.harness, a.cards, wbxml) for _ in range(a.runs)]
        except SystemExit as failure:
            print(f'           syncevo-http-server run failed: {str(failure)[:300]}')
            continue
        if peers[0] is None:
            print('           (syncevo-http-server is not installed: no peer to compare with)')
            continue
        peer = {k: statistics.median(r[k] for r in peers) for k in peers[0]}
        print(f'           syncevo-http-server:  wall {peer["wall"]:.2f} s, client CPU {peer["client_cpu"]:.2f} s, '
              f'server CPU {peer["server_cpu"]:.2f} s', flush=True)
        print(f'           ratio peer/ours:      wall {peer["wall"] / med["wall"]:.2f}, '
              f'server CPU {peer["server_cpu"] / med["server_cpu"]:.2f}', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
