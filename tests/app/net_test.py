#!/usr/bin/env python3
"""net_test.py PROGRAM FOLDER [EMULATOR...]: get, post and upload against a server of this machine, and what Ctrl-C
leaves behind.
"""
import fcntl
import os
import pathlib
import pty
import signal
import subprocess
import sys
import termios
import threading
import time
import zlib

TESTS = pathlib.Path(__file__).resolve().parents[1]
sys.path[:0] = [str(TESTS / "support"), str(TESTS / "net")]
from workbench import EMULATOR, FOLDER, PROGRAM, check, main, run, run_records  # noqa: E402
import http_server  # noqa: E402

URL = f"http://127.0.0.1:{http_server.start().server_address[1]}"
FORM = b"--xx\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nReel 2\r\n--xx--\r\n"
DIRECT = {"no_proxy": "*"}


def job(line):
    return run_records(f"set out=out\n{line}\n", **DIRECT)


def received(name):
    path = FOLDER / "out" / name
    return path.read_bytes() if path.exists() else None


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)
    return condition()


def leftovers():
    return sorted(p.name for p in (FOLDER / "out").glob("**/*.part"))


def gets():
    for path, size in (("bytes", 300000), ("chunked", 70000), ("close", 1), ("bytes", 0)):
        code, out, err = job(f"get {URL}/{path}?size={size} sub/body")
        kind = "application/octet-stream" if path == "bytes" else ""
        check(f"get {path}", code == 0 and out == [["get", "200", kind, str(size)]], (out, err))
        check(f"body of {path}", received("sub/body") == http_server.pattern(size), size)
    code, out, err = job(f"get \"{URL}/echo\" echo accept=text/x,text/y")
    text = received("echo") or b""
    check("asks for HTTP/1.1 and the types", b"GET /echo HTTP/1.1" in text and b"Accept: text/x, text/y" in text, text)


def posts():
    (FOLDER / "data.bin").write_bytes(http_server.pattern(100000))
    code, out, err = job(f"post {URL}/echo data.bin type=audio/wav out=answer")
    answer = received("answer") or b""
    check("post", code == 0 and out[0][:3] == ["post", "200", "text/plain"], (out, err))
    check("its type", b"Content-Type: audio/wav\n" in answer, answer[:300])
    check("its body", answer.endswith(http_server.pattern(100000)), len(answer))
    anothers = pathlib.Path(".part")  # where the program runs
    anothers.write_bytes(b"")
    code, out, err = job(f"post {URL}/echo data.bin")
    check("an answer that nobody keeps touches no file", code == 0 and anothers.exists(), err)
    anothers.unlink(missing_ok=True)
    (FOLDER / "empty").write_bytes(b"")
    code, out, err = run(f"post {URL}/echo empty\n", **DIRECT)
    check("nothing to send", "0x80070057" in err and "nothing to send" in err, err)


def uploads():
    data = http_server.pattern(200001)
    (FOLDER / "form.txt").write_bytes(FORM)
    (FOLDER / "reel.zip").write_bytes(data)
    code, out, err = job(f"upload {URL}/form form.txt reel.zip field=clip out=parts")
    parts = [line.split("|") for line in (received("parts") or b"").decode().split("\n")]
    check("upload", code == 0 and len(parts) == 2, (out, err, parts))
    check("the form's own part", parts[0][0] == "title" and parts[0][3] == "6", parts)
    clip = parts[-1]
    check("the file's part", clip[:2] == ["clip", "reel.zip"] and clip[3:] == [str(len(data)), f"{zlib.crc32(data):08x}"],
          clip)
    (FOLDER / "bad.txt").write_bytes(b"no form")
    code, out, err = run(f"upload {URL}/form bad.txt reel.zip\n", **DIRECT)
    check("no form", "0x80070057" in err and "--boundary" in err, err)
    (FOLDER / "bare").write_bytes(b"x")
    code, out, err = run(f"upload {URL}/form form.txt bare\n", **DIRECT)
    check("no extension", "0x80070057" in err and "extension" in err, err)


def failures():
    (FOLDER / "out").mkdir(exist_ok=True)
    (FOLDER / "out" / "kept").write_bytes(b"old")
    rows = [
        (f"{URL}/status?code=404", "0x8004e0ed", "404 Not Found"),
        (f"{URL}/cut?at=80", "0x80004005", "broke off"),
        ("http://127.0.0.1:1/", "0x8004e0ec", "http://127.0.0.1:1/"),
        ("ftp://127.0.0.1/x", "0x8004e0f2", "http://"),
        ("http://me:hidden@127.0.0.1:1/", "0x8004e0ec", "http://127.0.0.1:1/"),
    ]
    for url, status, words in rows:
        code, out, err = run(f"set out=out\nget {url} kept\n", **DIRECT)
        check(f"{url} fails", code != 0 and status in err and words in err, err)
        check(f"{url} hides the password", "hidden" not in err, err)
        check(f"{url} leaves the old file", received("kept") == b"old" and not leftovers(), leftovers())


class Terminal:
    """The workbench on a terminal of its own, so that Ctrl-C comes the way it comes from a person."""

    def __init__(self, job, err_file):
        self.keyboard, screen = pty.openpty()
        self.process = subprocess.Popen([*EMULATOR, PROGRAM, str(job)], stdin=screen, stdout=screen, stderr=err_file,
                                        start_new_session=True,
                                        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(screen)
        threading.Thread(target=self.read_away, daemon=True).start()

    def read_away(self):
        try:
            while os.read(self.keyboard, 4096):
                pass
        except OSError:  # its last user has gone
            pass

    def press_ctrl_c(self):
        os.write(self.keyboard, b"\x03")

    def end(self):
        code = self.process.wait(timeout=60)
        os.close(self.keyboard)
        return code


def interrupts():
    """Ctrl-C in the middle of a body, and before a header."""
    for what, path, at_once in (("body", "/slow?size=2000&ms=20", False), ("header", "/silent", True)):
        asked = http_server.Handler.silent.wait if at_once else lambda seconds: wait_for(leftovers, seconds)
        (FOLDER / "stop.qvjob").write_text(f"set out=out\nget {URL}{path} kept\n")
        with open(FOLDER / "stop.err", "wb") as err_file:
            terminal = Terminal(FOLDER / "stop.qvjob", err_file)
            check(f"begins, {what}", asked(20))
            time.sleep(0.3)
            terminal.press_ctrl_c()
            if at_once:  # the server says nothing: only a second one ends it
                time.sleep(0.5)
                check("waits for the server", terminal.process.poll() is None)
                terminal.press_ctrl_c()
            start = time.monotonic()
            code = terminal.end()
        err = (FOLDER / "stop.err").read_text()
        check(f"stops soon, {what}", time.monotonic() - start < 5, time.monotonic() - start)
        by_key = EMULATOR or code == -signal.SIGINT  # the emulator's own code is 0 then
        check(f"says so, {what}", by_key if at_once else "0x8004e00c" in err, (code, err))
        check(f"leaves nothing, {what}", received("kept") == b"old" and not leftovers(), leftovers())


main(gets, posts, uploads, failures, interrupts)
