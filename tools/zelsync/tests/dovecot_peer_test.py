#!/usr/bin/env python3
"""A real IMAP server reads what the PC stores.

The fidelity corpus (a Maildir of hard cases) goes to an empty simulated phone with
`zelsync email`, every message's flags are changed on the phone (`phonesim flag`) and synchronised
back, then the phone fills a second, empty Maildir. Dovecot then serves each Maildir on a
loopback port: every folder is listed, every message fetched and parsed (Python's e-mail
parser, a third MIME reader beside ours and GMime), both Maildirs show the same mail, and
Dovecot's log holds no warning or error (it complains, for one, when a ",S=" size in a file
name is wrong).

Dovecot refuses mail access as root and root's UID in a passwd file: as root, the Maildirs are
served from copies owned by nobody, with default_login_user dovenull.

usage: dovecot_peer_test.py ZELSYNC PHONESIM CORPUS_DIR
Exit status 0 on success, 1 on a failure, 77 when Dovecot is not installed.
"""
import email
import email.policy
import imaplib
import os
import pwd
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

DOVECOT = "/usr/sbin/dovecot"
PASSWORD = "fidelity-test"


def run(*args, env=None, expect_ok=True):
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=300)
    if expect_ok and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def make_maildir(path):
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(path, sub), exist_ok=True)


def fill_from_corpus(maildir, corpus):
    make_maildir(maildir)
    for folder in sorted(os.listdir(corpus)):
        target = maildir if folder == "INBOX" else os.path.join(maildir, folder)
        make_maildir(target)
        for n, name in enumerate(sorted(os.listdir(os.path.join(corpus, folder))), 1):
            unique = f"1765000000.M{n}P1.{os.path.splitext(name)[0]}:2,S"
            shutil.copyfile(os.path.join(corpus, folder, name), os.path.join(target, "cur", unique))


def message_files(maildir):
    out = []
    for dirpath, _, files in os.walk(maildir):
        if os.path.basename(dirpath) in ("cur", "new"):
            out += [os.path.join(dirpath, f) for f in files]
    return out


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Dovecot:
    """One Dovecot instance serving one Maildir copy, everything in its own folder."""

    def __init__(self, maildir, work):
        self.work = work
        self.port = free_port()
        self.log = os.path.join(work, "dovecot.log")
        home = os.path.join(work, "home")
        served = os.path.join(home, "Maildir")
        shutil.copytree(maildir, served)
        if os.getuid() == 0:
            user = pwd.getpwnam("nobody")
            login_user, internal_user = "dovenull", "dovecot"
            for dirpath, dirs, files in os.walk(home):
                for name in [dirpath] + [os.path.join(dirpath, f) for f in dirs + files]:
                    os.chown(name, user.pw_uid, user.pw_gid)
            os.chmod(work, 0o755)
        else:
            user = pwd.getpwuid(os.getuid())
            login_user = internal_user = user.pw_name
        with open(os.path.join(work, "users"), "w") as f:
            f.write(f"tester:{{PLAIN}}{PASSWORD}:{user.pw_uid}:{user.pw_gid}::{home}::\n")
        conf = os.path.join(work, "dovecot.conf")
        with open(conf, "w") as f:
            f.write(f"""protocols = imap
listen = 127.0.0.1
base_dir = {work}/run
state_dir = {work}/state
log_path = {self.log}
info_log_path = {self.log}
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
default_login_user = {login_user}
default_internal_user = {internal_user}
first_valid_uid = 1
mail_location = maildir:{served}
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {work}/users
}}
userdb {{
  driver = passwd-file
  args = username_format=%u {work}/users
}}
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
service anvil {{
  chroot =
}}
service imap-login {{
  chroot =
}}
""")
        self.conf = conf
        self.process = subprocess.Popen([DOVECOT, "-F", "-c", conf], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)

    def connect(self):
        # The greeting, not just an open port: Dovecot answers "* OK" once it is ready.
        deadline = time.monotonic() + 30
        while True:
            try:
                imap = imaplib.IMAP4("127.0.0.1", self.port, timeout=10)
                if not imap.welcome.startswith(b"* OK"):
                    raise AssertionError(f"greeting: {imap.welcome!r}")
                imap.login("tester", PASSWORD)
                return imap
            except (ConnectionRefusedError, OSError):
                if self.process.poll() is not None:
                    raise AssertionError("dovecot exited: " + self.process.stderr.read().decode(errors="replace")
                                         + self.log_text())
                if time.monotonic() > deadline:
                    raise AssertionError("dovecot did not greet within 30 s\n" + self.log_text())
                time.sleep(0.1)

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()


LIST_LINE = re.compile(rb'\((?P<flags>[^)]*)\) (?:"[^"]*"|NIL) (?P<name>.+)$')


def fetch_all(imap):
    """Folder name → list of parsed messages, in sequence order."""
    status, lines = imap.list()
    assert status == "OK", lines
    out = {}
    for line in lines:
        match = LIST_LINE.match(line)
        assert match, line
        if b"\\Noselect" in match.group("flags"):
            continue
        name = match.group("name").decode()
        status, data = imap.select(name, readonly=True)
        assert status == "OK", (name, data)
        count = int(data[0])
        messages = []
        if count:
            status, data = imap.fetch(f"1:{count}", "(RFC822.SIZE BODY.PEEK[])")
            assert status == "OK", (name, data)
            for item in data:
                if isinstance(item, tuple):
                    size = int(re.search(rb"RFC822\.SIZE (\d+)", item[0]).group(1))
                    assert size == len(item[1]), (name, size, len(item[1]))
                    messages.append(email.message_from_bytes(item[1], policy=email.policy.default))
        assert len(messages) == count, (name, count, len(messages))
        out[name.strip('"')] = messages
    return out


def seen(message):
    """What a reader shows: subject, sender, bodies, attachments with their bytes."""
    plain = message.get_body(preferencelist=("plain",))
    html = message.get_body(preferencelist=("html",))
    parts = []
    for part in message.walk():
        if part.is_multipart() or part in (plain, html):
            continue
        if part.get_content_type() == "message/rfc822":
            inner = part.get_payload()[0]
            parts.append(("message/rfc822", str(inner["subject"])))
        else:
            parts.append((part.get_content_type(), part.get_payload(decode=True)))
    text = lambda p: p.get_content().replace("\r\n", "\n").rstrip() if p is not None else ""
    return (str(message["subject"]), message["from"].addresses[0].addr_spec, text(plain), text(html),
            sorted(parts, key=repr))


def main():
    zelsync, phonesim, corpus = sys.argv[1:4]
    if not os.path.exists(DOVECOT):
        print("dovecot is not installed (Debian's dovecot-imapd)")
        return 77
    work = tempfile.mkdtemp(prefix="dovecot-peer-")
    os.chmod(work, 0o755)  # Dovecot's own users must reach their configuration below it
    servers = []
    try:
        a, b, phone = (os.path.join(work, n) for n in ("MaildirA", "MaildirB", "phone"))
        fill_from_corpus(a, corpus)
        make_maildir(b)
        run(phonesim, "init", phone, "Inbox")
        env_a = dict(os.environ, ZEL_ROOT=os.path.join(work, "pc-a"))
        env_b = dict(os.environ, ZEL_ROOT=os.path.join(work, "pc-b"))
        sync = [zelsync, "email", "--phone", phone, "--pair", "Inbox=Inbox", "--maildir"]
        assert "session completed" in run(*sync, a, env=env_a)
        # Every message's flags changed on the phone, then synchronised back.
        luids = re.findall(r"^\s*(\d+)  ", run(phonesim, "list", phone), re.M)
        assert len(luids) == len(message_files(a)), luids
        for luid in luids:
            run(phonesim, "flag", phone, luid, "-read", "+flagged")
        before = sorted(open(f, "rb").read() for f in message_files(a))
        assert "session completed" in run(*sync, a, env=env_a)
        assert sorted(open(f, "rb").read() for f in message_files(a)) == before, "a PC message was rewritten"
        assert "session completed" in run(*sync, b, env=env_b)

        results = {}
        for name, maildir in (("A", a), ("B", b)):
            server = Dovecot(maildir, os.path.join(work, "imap-" + name))
            servers.append(server)
            imap = server.connect()
            results[name] = fetch_all(imap)
            imap.logout()
            log = server.log_text()  # before the stop, which Dovecot logs as warnings
            server.stop()
            problems = [l for l in log.splitlines() if re.search(r"(Warning|Error|Panic|Fatal|Broken)", l)]
            assert not problems, f"Dovecot complained about Maildir {name}:\n" + "\n".join(problems)
            total = sum(len(m) for m in results[name].values())
            assert total == len(message_files(maildir)), (name, total)
            print(f"Maildir {name}: {total} messages in {len(results[name])} folders read through Dovecot")

        assert sorted(results["A"]) == sorted(results["B"]), (sorted(results["A"]), sorted(results["B"]))
        for folder in results["A"]:
            shown_a = sorted((seen(m) for m in results["A"][folder]), key=repr)
            shown_b = sorted((seen(m) for m in results["B"][folder]), key=repr)
            for x, y in zip(shown_a, shown_b):
                # The phone is given no name for a part without one: compare the rest.
                assert x[:4] == y[:4], (folder, x[:4], y[:4])
                assert [p[0] for p in x[4]] == [p[0] for p in y[4]], (folder, x[0], x[4], y[4])
                assert [p[1] for p in x[4]] == [p[1] for p in y[4]], (folder, x[0])
            assert len(shown_a) == len(shown_b), folder
        print("both Maildirs show the same mail")
        return 0
    except (AssertionError, imaplib.IMAP4.error) as e:
        print("FAILED:", e)
        for server in servers:
            print(server.log_text())
        return 1
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
