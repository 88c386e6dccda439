#!/usr/bin/env python3
"""A real SyncML client (SyncEvolution) sends and receives cards larger than its messages.

usage: syncevolution_large_object_test.py ZELSYNC HARNESS_DIR WBXML(on|off)

The client's MaxMsgSize is 10,000 bytes and one card holds some 60 KB: it can only travel split
over several messages, which the client does only when the server's device information says the
server takes large objects (and names the database the client alerts). Sessions, MD5 login:
  1. vCard 2.1: a slow sync that brings a 60 KB card and a few small ones to the empty folder;
  2. the big card changed in the server's folder and a second 60 KB card added there: a two-way
     brings both to the client;
  3. with a second client that speaks vCard 3.0 (text/vcard) and another folder: the same both
     ways.
After each session both folders hold the same cards, the big ones whole. Exit 0 when all pass,
1 on a failure, 77 when SyncEvolution is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syncevolution_peer_test as peer  # noqa: E402  (Server and the folder comparison)

ZELSYNC, HARNESS, WBXML = sys.argv[1:4]
MAX_MSG_SIZE = 10000
BIG_NOTE_BYTES = 60000


def note_text(seed, size=BIG_NOTE_BYTES):
    """Plain words, no line breaks: one long NOTE that no message of the client can hold."""
    words = []
    total = 0
    i = 0
    while total < size:
        word = f'{seed}-{i:05d}'
        words.append(word)
        total += len(word) + 1
        i += 1
    return ' '.join(words)[:size]


def write_card(path, version, name, note):
    if version == '3.0':
        lines = ['BEGIN:VCARD', 'VERSION:3.0', f'N:{name};Large;;;', f'FN:Large {name}',
                 'TEL;TYPE=CELL:+49 30 5550100', f'NOTE:{note}', 'END:VCARD']
    else:
        lines = ['BEGIN:VCARD', 'VERSION:2.1', f'N:{name};Large;;;', f'FN:Large {name}',
                 'TEL;CELL:+49 30 5550100', f'NOTE:{note}', 'END:VCARD']
    with open(path, 'w', newline='') as f:
        f.write('\r\n'.join(lines) + '\r\n')


def unfold(text):
    """A vCard 2.1 line is folded before a white space that stays part of it; a 3.0 line before
    a white space added by the fold."""
    text = text.replace('\r\n', '\n')
    if re.search(r'^VERSION:2\.1$', text, re.M):
        return re.sub(r'\n(?=[ \t])', '', text)
    return peer.unfold(text)


def cards_of(folder):
    cards = {}
    for name in sorted(os.listdir(folder)):
        if name.startswith('.'):
            continue
        with open(os.path.join(folder, name), encoding='utf-8', errors='replace', newline='') as f:
            card = peer.normalize(unfold(f.read()))
        cards[card] = cards.get(card, 0) + 1
    return cards


def expect_same(server_dir, client_dir, what, count):
    server, client = cards_of(server_dir), cards_of(client_dir)
    if server != client:
        brief = lambda cards: [tuple(line[:80] for line in card) for card in cards][:2]  # noqa: E731
        peer.fail(f'{what}: folders differ (server {sum(server.values())}, client {sum(client.values())})\n'
                  f'  only on the server: {brief(c for c in server if c not in client)}\n'
                  f'  only on the client: {brief(c for c in client if c not in server)}')
    if sum(server.values()) != count:
        peer.fail(f'{what}: {sum(server.values())} cards, expected {count}')
    print(f'ok: {what}: {count} cards on both sides', flush=True)


def big_notes(folder):
    """The NOTE of every card whose NOTE is big, sorted."""
    notes = []
    for name in os.listdir(folder):
        if name.startswith('.'):
            continue
        with open(os.path.join(folder, name), encoding='utf-8', errors='replace', newline='') as f:
            text = unfold(f.read())
        for line in text.split('\n'):
            if line.upper().startswith('NOTE') and len(line) > BIG_NOTE_BYTES // 2:
                notes.append(line.split(':', 1)[1].rstrip('\r'))
    return sorted(notes)


def expect_big_notes(folder, expected, what):
    got = big_notes(folder)
    if got != sorted(expected):
        fail_detail = [len(n) for n in got]
        peer.fail(f'{what}: big notes {fail_detail} in {folder}, expected {[len(n) for n in expected]} whole')
    print(f'ok: {what}: {len(got)} big cards whole in {os.path.basename(folder)}', flush=True)


def print_client_log(state_dir):
    """The lines of the client's own log that say what went wrong."""
    logs = []
    for root, _, files in os.walk(state_dir):
        logs += [os.path.join(root, f) for f in files if f == 'syncevolution-log.html']
    if not logs:
        return
    with open(max(logs, key=os.path.getmtime), encoding='utf-8', errors='replace') as f:
        lines = [re.sub(r'<[^>]+>', '', l).strip() for l in f]
    wanted = [l for l in lines if re.search(r'error|warning|too big|blind|status [45]\d\d', l, re.I)]
    print('\n'.join('   client log: ' + l[:300] for l in wanted[-40:]))


def run_client(url, folder, mode, work, device, card_format, **extra):
    env = dict(os.environ, URI=peer.URI, FORMAT=card_format, DEVICE_ID=device, SYNC_USER=peer.USER,
               SYNC_PASS=peer.PASSWORD, MAXMSGSIZE=str(MAX_MSG_SIZE), STATE_DIR=os.path.join(work, 'state-' + device),
               **extra)
    try:
        done = subprocess.run([os.path.join(HARNESS, 'syncevo-client.sh'), url, folder, mode, WBXML],
                              capture_output=True, text=True, env=env, timeout=peer.CLIENT_TIMEOUT)
    except subprocess.TimeoutExpired:
        peer.fail(f'{mode}: the client did not finish in {peer.CLIENT_TIMEOUT} s')
    result = [l for l in done.stdout.splitlines() if l.startswith('RESULT ')]
    print(f'   client: {result[-1] if result else "no RESULT line"}', flush=True)
    if done.returncode != 0 or re.search(r'too big to be sent|running blind', done.stdout):
        print(done.stdout[-3000:])
        print_client_log(env['STATE_DIR'])
        peer.fail(f'{mode} ({device}): the client failed or refused the large object (exit {done.returncode})')


def scenario(server, work, version, device):
    """A slow sync bringing a big card to the server, then a two-way bringing two to the client."""
    card_format = 'vcard30' if version == '3.0' else 'vcard21'
    extra = {'FORCE_FORMAT': '1'} if version == '3.0' else {}
    client_dir = os.path.join(work, 'client-' + device)
    os.makedirs(client_dir)
    subprocess.run([sys.executable, os.path.join(HARNESS, 'gen-vcards.py'), client_dir, '5', '--version', version],
                   check=True, timeout=60)
    first = note_text('client-' + device)
    write_card(os.path.join(client_dir, 'big-from-client.vcf'), version, 'Client' + device, first)

    run_client(server.url, client_dir, 'slow', work, device, card_format, **extra)
    peer.expect_counts(server.session_line(f'{device}: slow sync'), f'{device}: slow sync', received_add=6)
    expect_same(server.folder, client_dir, f'{device} {version}: slow sync with a large card', 6)
    expect_big_notes(server.folder, [first], f'{device}: the server received the large card')

    # The big card changed on the server, and a second one added there.
    changed = note_text('server-changed-' + device)
    for name in os.listdir(server.folder):
        path = os.path.join(server.folder, name)
        with open(path, newline='') as f:
            text = f.read()
        if first in text:
            with open(path, 'w', newline='') as f:
                f.write(text.replace(first, changed))
    added = note_text('server-added-' + device)
    write_card(os.path.join(server.folder, 'big-from-server.vcf'), version, 'Server' + device, added)
    run_client(server.url, client_dir, 'two-way', work, device, card_format, **extra)
    peer.expect_counts(server.session_line(f'{device}: two-way'), f'{device}: two-way', sent_add=1,
                       sent_replace=1)
    expect_same(server.folder, client_dir, f'{device} {version}: two-way with large cards from the server', 7)
    expect_big_notes(client_dir, [changed, added], f'{device}: the client received both large cards')


class FolderServer(peer.Server):
    def __init__(self, work, folder):
        super().__init__(work, folder)
        self.folder = folder


def main():
    if shutil.which('syncevolution') is None or shutil.which('gcc') is None:
        print('syncevolution (and gcc for its curl fix) is not installed', file=sys.stderr)
        return 77
    peer.ZELSYNC, peer.HARNESS, peer.WBXML = ZELSYNC, HARNESS, WBXML
    with tempfile.TemporaryDirectory(prefix='zelsync-lo-') as work:
        for version, device in (('2.1', 'lo-21'), ('3.0', 'lo-30')):
            folder = os.path.join(work, 'server-' + device)
            os.makedirs(folder)
            server = FolderServer(work, folder)
            try:
                scenario(server, work, version, device)
            finally:
                status = server.stop()
                print('\n'.join('   log: ' + l for l in server.log[-2:]))
            if status != 0:
                peer.fail(f'zelsync serve ended with status {status} after SIGTERM')
    print('PASS')
    return 0


if __name__ == '__main__':
    sys.exit(main())
