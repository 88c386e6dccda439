#!/usr/bin/env python3
"""smlconv against libwbxml2 (wbxml2xml, xml2wbxml) on messages that carry device information.

usage: smlconv_peer_test.py SMLCONV WORK_DIR

A Put and a Results carrying a DevInf say in their Meta Type which encoding the DevInf is in
("application/vnd.syncml-devinf+xml" or "+wbxml"). After smlconv converts a message the type must
name the encoding it wrote, as libwbxml2 does when it converts:
  1. XML -> WBXML with smlconv: the types say +wbxml, and wbxml2xml, which trusts them, expands
     both DevInfs into the same document smlconv gives back as XML (types +xml);
  2. XML -> WBXML with xml2wbxml, then WBXML -> XML with smlconv: the types say +xml and the
     document is the one we started from;
  3. an XML message whose types wrongly say +wbxml, re-written as XML: the types say +xml.
Exit 0 when all pass, 1 on a failure, 77 when libwbxml2's tools are not installed.
"""
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

SMLCONV, WORK = sys.argv[1:3]
XML_TYPE = 'application/vnd.syncml-devinf+xml'
WBXML_TYPE = 'application/vnd.syncml-devinf+wbxml'

DEVINF = ('<DevInf xmlns="syncml:devinf"><VerDTD>1.2</VerDTD><Man>Example</Man><DevID>IMEI:3550</DevID>'
          '<DevTyp>phone</DevTyp><SupportLargeObjs/><SupportNumberOfChanges/><DataStore><SourceRef>Contacts</SourceRef>'
          '<Rx-Pref><CTType>text/x-vcard</CTType><VerCT>2.1</VerCT></Rx-Pref>'
          '<Tx-Pref><CTType>text/x-vcard</CTType><VerCT>2.1</VerCT></Tx-Pref>'
          '<SyncCap><SyncType>1</SyncType><SyncType>2</SyncType></SyncCap></DataStore></DevInf>')


def message(devinf_type):
    return ('<?xml version="1.0" encoding="UTF-8"?><SyncML xmlns="SYNCML:SYNCML1.2"><SyncHdr><VerDTD>1.2</VerDTD>'
            '<VerProto>SyncML/1.2</VerProto><SessionID>7</SessionID><MsgID>1</MsgID>'
            '<Target><LocURI>http://127.0.0.1/sync</LocURI></Target><Source><LocURI>IMEI:3550</LocURI></Source>'
            '</SyncHdr><SyncBody>'
            f'<Put><CmdID>1</CmdID><Meta><Type xmlns="syncml:metinf">{devinf_type}</Type></Meta>'
            f'<Item><Source><LocURI>./devinf12</LocURI></Source><Data>{DEVINF}</Data></Item></Put>'
            f'<Results><CmdID>2</CmdID><MsgRef>1</MsgRef><CmdRef>3</CmdRef>'
            f'<Meta><Type xmlns="syncml:metinf">{devinf_type}</Type></Meta>'
            f'<Item><Source><LocURI>./devinf12</LocURI></Source><Data>{DEVINF}</Data></Item></Results>'
            '<Final/></SyncBody></SyncML>')


def fail(text):
    print('FAIL: ' + text, flush=True)
    raise SystemExit(1)


def run(args, data):
    done = subprocess.run(args, input=data, capture_output=True, timeout=60)
    if done.returncode != 0:
        fail(f'{" ".join(args)} failed ({done.returncode}): {done.stderr.decode(errors="replace")}')
    return done.stdout


def peer(tool, data, suffix_in, suffix_out):
    """libwbxml2's tools read and write files only."""
    src = os.path.join(WORK, 'peer-in.' + suffix_in)
    dst = os.path.join(WORK, 'peer-out.' + suffix_out)
    with open(src, 'wb') as f:
        f.write(data)
    if os.path.exists(dst):
        os.remove(dst)
    args = [tool, '-o', dst, src]
    if tool == 'wbxml2xml':
        args[1:1] = ['-m', '0']
    run(args, b'')
    with open(dst, 'rb') as f:
        return f.read()


def canonical(xml_bytes):
    """The document as nested (name, text, children) without namespaces, white space or order of
    nothing: element order matters."""
    def walk(element):
        name = element.tag.split('}', 1)[-1]
        text = (element.text or '').strip()
        return (name, text, tuple(walk(child) for child in element))
    return walk(ET.fromstring(xml_bytes))


def devinf_types(xml_bytes):
    """The Meta Type of each Put and Results, in order."""
    found = []
    for command in canonical(xml_bytes)[2][1][2]:  # SyncBody's children
        if command[0] in ('Put', 'Results'):
            meta = [c for c in command[2] if c[0] == 'Meta']
            types = [t[1] for t in meta[0][2] if t[0] == 'Type'] if meta else []
            found.append((command[0], types[0] if types else None))
    return found


def expect_types(xml_bytes, wanted, what):
    types = devinf_types(xml_bytes)
    if types != [('Put', wanted), ('Results', wanted)]:
        fail(f'{what}: Meta Types {types}, expected {wanted} on the Put and the Results')
    if b'DevInf' not in xml_bytes:
        fail(f'{what}: the DevInf is not written as XML')
    print(f'ok: {what}', flush=True)


def main():
    if shutil.which('wbxml2xml') is None or shutil.which('xml2wbxml') is None:
        print('libwbxml2 tools (libwbxml2-utils) are not installed', file=sys.stderr)
        return 77
    os.makedirs(WORK, exist_ok=True)
    source = message(XML_TYPE).encode()

    # 1. Ours to WBXML, read by the peer, which trusts the type.
    ours_wbxml = run([SMLCONV, '--to-wbxml'], source)
    if XML_TYPE.encode() in ours_wbxml or WBXML_TYPE.encode() not in ours_wbxml:
        fail('smlconv --to-wbxml left the DevInf type naming XML')
    peer_xml = peer('wbxml2xml', ours_wbxml, 'wbxml', 'xml')
    expect_types(peer_xml, XML_TYPE, 'wbxml2xml expands the DevInfs of our WBXML')
    back = run([SMLCONV, '--to-xml'], ours_wbxml)
    expect_types(back, XML_TYPE, 'smlconv --to-xml of its own WBXML')
    if canonical(back) != canonical(peer_xml):
        fail(f'wbxml2xml and smlconv read our WBXML differently:\n{peer_xml.decode()}\n{back.decode()}')
    if canonical(back) != canonical(source):
        fail(f'XML -> WBXML -> XML changed the message:\n{back.decode()}')
    print('ok: wbxml2xml and smlconv read the same document', flush=True)

    # 2. The peer's WBXML (its DevInf embedded as WBXML, its type rewritten) to XML with ours.
    peer_wbxml = peer('xml2wbxml', source, 'xml', 'wbxml')
    back = run([SMLCONV, '--to-xml'], peer_wbxml)
    expect_types(back, XML_TYPE, 'smlconv --to-xml of the peer\'s WBXML')
    if canonical(back) != canonical(source):
        fail(f'the peer\'s WBXML reads as another document:\n{back.decode()}')

    # 3. A wrongly typed XML message written as XML again.
    back = run([SMLCONV, '--to-xml'], message(WBXML_TYPE).encode())
    expect_types(back, XML_TYPE, 'smlconv --to-xml mends a +wbxml type above an XML DevInf')
    print('PASS')
    return 0


if __name__ == '__main__':
    sys.exit(main())
