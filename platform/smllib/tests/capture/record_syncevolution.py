#!/usr/bin/env python3
"""Records what a real SyncML client sends, for the codec's fixtures.

A minimal SyncML server on 127.0.0.1 that answers just enough for a SyncEvolution session to
run its course (accepts any credentials, slow-syncs, sends two contacts back so the client
maps them), and stores every request body it receives, as it arrived, in OUTDIR as
<prefix>-NN.xml or <prefix>-NN.wbxml. Replies are built as XML and, for a WBXML client,
converted with smlconv, so the fixtures also show that the client reads our encoding.

usage: record_syncevolution.py SMLCONV OUTDIR PREFIX HARNESS_DIR WBXML(on|off)
Exit status: the client's (0 = a successful session), 77 when syncevolution is not installed.
Runs the harness's syncevo-client.sh (AUTH=md5 for an MD5 Cred) against itself and stops;
never listens beyond loopback.
"""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ET

SMLCONV, OUTDIR, PREFIX, HARNESS, WBXML = sys.argv[1:6]
os.makedirs(OUTDIR, exist_ok=True)

SERVER_DEVINF = (
    '<DevInf xmlns="syncml:devinf"><VerDTD>1.2</VerDTD><Man>Orvane</Man><Mod>recorder</Mod>'
    '<FwV>1</FwV><SwV>1</SwV><HwV>1</HwV><DevID>recorder</DevID><DevTyp>server</DevTyp>'
    '<SupportLargeObjs/><SupportNumberOfChanges/><DataStore><SourceRef>addressbook</SourceRef>'
    '<Rx-Pref><CTType>text/vcard</CTType><VerCT>3.0</VerCT></Rx-Pref>'
    '<Tx-Pref><CTType>text/vcard</CTType><VerCT>3.0</VerCT></Tx-Pref>'
    '<SyncCap><SyncType>1</SyncType><SyncType>2</SyncType></SyncCap></DataStore></DevInf>')

VCARD = ('BEGIN:VCARD\r\nVERSION:3.0\r\nN:Server;Contact{0};;;\r\nFN:Contact{0} Server\r\n'
         'TEL;TYPE=CELL:+49 30 555{0}\r\nEND:VCARD\r\n')


def local(tag):
    return tag.split('}', 1)[-1]


def child(node, name):
    for c in node:
        if local(c.tag) == name:
            return c
    return None


def text(node, *path):
    for name in path:
        if node is None:
            return None
        node = child(node, name)
    return node.text if node is not None else None


class Session:
    def __init__(self):
        self.msg_id = 0
        self.phase = 0
        self.lock = threading.Lock()


SESSION = Session()


def esc(value):
    return (value or '').replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def build_reply(request):
    hdr = child(request, 'SyncHdr')
    body = child(request, 'SyncBody')
    SESSION.msg_id += 1
    cmd_id = [0]

    def next_id():
        cmd_id[0] += 1
        return str(cmd_id[0])

    client = text(hdr, 'Source', 'LocURI')
    server = text(hdr, 'Target', 'LocURI')
    msg_ref = text(hdr, 'MsgID')
    out = ['<?xml version="1.0" encoding="UTF-8"?><SyncML xmlns="SYNCML:SYNCML1.2"><SyncHdr>'
           '<VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>'
           f'<SessionID>{esc(text(hdr, "SessionID"))}</SessionID><MsgID>{SESSION.msg_id}</MsgID>'
           f'<Target><LocURI>{esc(client)}</LocURI></Target>'
           f'<Source><LocURI>{esc(server)}</LocURI></Source>'
           '<Meta><MaxMsgSize xmlns="syncml:metinf">150000</MaxMsgSize></Meta></SyncHdr><SyncBody>']
    out.append(f'<Status><CmdID>{next_id()}</CmdID><MsgRef>{msg_ref}</MsgRef><CmdRef>0</CmdRef>'
               f'<Cmd>SyncHdr</Cmd><TargetRef>{esc(server)}</TargetRef>'
               f'<SourceRef>{esc(client)}</SourceRef><Data>212</Data></Status>')
    get_ref = None
    alerts = []
    syncs = 0
    for cmd in body:
        name = local(cmd.tag)
        if name in ('Final', 'Status'):
            continue
        ref = text(cmd, 'CmdID')
        code = '200'
        items = ''
        if name == 'Alert':
            item = child(cmd, 'Item')
            alerts.append((text(item, 'Target', 'LocURI'), text(item, 'Source', 'LocURI')))
            anchor_next = None
            meta = child(item, 'Meta') if item is not None else None
            if meta is not None:
                anchor = child(meta, 'Anchor')
                anchor_next = text(anchor, 'Next') if anchor is not None else None
            if anchor_next:
                items = ('<Item><Data><Anchor xmlns="syncml:metinf">'
                         f'<Next>{esc(anchor_next)}</Next></Anchor></Data></Item>')
            if text(cmd, 'Data') == '222':
                continue
        elif name == 'Get':
            get_ref = ref
        elif name == 'Sync':
            syncs += 1
            for inner in cmd:
                iname = local(inner.tag)
                if iname in ('Add', 'Replace', 'Delete'):
                    out.append(f'<Status><CmdID>{next_id()}</CmdID><MsgRef>{msg_ref}</MsgRef>'
                               f'<CmdRef>{text(inner, "CmdID")}</CmdRef><Cmd>{iname}</Cmd>'
                               f'<Data>{"201" if iname != "Delete" else "200"}</Data></Status>')
        out.append(f'<Status><CmdID>{next_id()}</CmdID><MsgRef>{msg_ref}</MsgRef>'
                   f'<CmdRef>{ref}</CmdRef><Cmd>{name}</Cmd><Data>{code}</Data>{items}</Status>')
    if get_ref is not None:
        devinf_type = 'wbxml' if WBXML == 'on' else 'xml'
        out.append(f'<Results><CmdID>{next_id()}</CmdID><MsgRef>{msg_ref}</MsgRef>'
                   f'<CmdRef>{get_ref}</CmdRef><Meta><Type xmlns="syncml:metinf">'
                   f'application/vnd.syncml-devinf+{devinf_type}</Type></Meta>'
                   '<Item><Source><LocURI>./devinf12</LocURI></Source>'
                   f'<Data>{SERVER_DEVINF}</Data></Item></Results>')
    final = child(body, 'Final') is not None
    if alerts:
        for target, source in alerts:
            out.append(f'<Alert><CmdID>{next_id()}</CmdID><Data>201</Data><Item>'
                       f'<Target><LocURI>{esc(source)}</LocURI></Target>'
                       f'<Source><LocURI>{esc(target)}</LocURI></Source>'
                       '<Meta><Anchor xmlns="syncml:metinf"><Last>20081030T101500Z</Last>'
                       '<Next>20081031T101500Z</Next></Anchor></Meta></Item></Alert>')
    elif syncs and final:
        out.append(f'<Sync><CmdID>{next_id()}</CmdID><Target><LocURI>addressbook</LocURI>'
                   '</Target><Source><LocURI>addressbook</LocURI></Source>'
                   '<NumberOfChanges>2</NumberOfChanges>')
        for n in range(2):
            out.append(f'<Add><CmdID>{next_id()}</CmdID><Meta><Type xmlns="syncml:metinf">'
                       'text/vcard</Type></Meta><Item><Source><LocURI>srv-' + str(n) +
                       '</LocURI></Source><Data><![CDATA[' + VCARD.format(n) +
                       ']]></Data></Item></Add>')
        out.append('</Sync>')
    out.append('<Final/>' if final else '')
    out.append('</SyncBody></SyncML>')
    return ''.join(out)


def convert(data, mode):
    return subprocess.run([SMLCONV, mode], input=data, capture_output=True, check=True).stdout


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        with SESSION.lock:
            SESSION.phase += 1
            wbxml = body[:1] in (b'\x01', b'\x02', b'\x03')
            name = f'{PREFIX}-{SESSION.phase:02d}.{"wbxml" if wbxml else "xml"}'
            with open(os.path.join(OUTDIR, name), 'wb') as f:
                f.write(body)
            request = ET.fromstring(convert(body, '--to-xml'))
            reply = build_reply(request).encode()
            if wbxml:
                reply = convert(reply, '--to-wbxml')
        self.send_response(200)
        kind = 'wbxml' if wbxml else 'xml'
        self.send_header('Content-Type', f'application/vnd.syncml+{kind}')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def main():
    if shutil.which('syncevolution') is None:
        print('syncevolution is not installed', file=sys.stderr)
        return 77  # skipped
    server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    url = f'http://127.0.0.1:{server.server_address[1]}/sync'
    with tempfile.TemporaryDirectory() as work:
        cards = os.path.join(work, 'cards')
        subprocess.run([sys.executable, os.path.join(HARNESS, 'gen-vcards.py'), cards, '3'],
                       check=True)
        env = dict(os.environ, AUTH=os.environ.get('AUTH', 'basic'),
                   STATE_DIR=os.path.join(work, 'state'))
        result = subprocess.run([os.path.join(HARNESS, 'syncevo-client.sh'), url, cards, 'slow',
                                 WBXML], env=env, capture_output=True, text=True, timeout=120)
        print(result.stdout[-2000:])
        print(result.stderr[-2000:], file=sys.stderr)
    server.shutdown()
    server.server_close()
    # The session only succeeds if the client read every reply we encoded.
    return result.returncode


if __name__ == '__main__':
    sys.exit(main())
