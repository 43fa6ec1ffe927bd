"""phonebook-exchange sync against a local Radicale: wall time and requests of each run.

    sync_bench.py PHONEBOOK_EXCHANGE MAKE_BOOK [COUNT ...]

For each COUNT (10,000 unless told), a synthetic book of COUNT records (make_book's long
records) is synced with an empty collection of a Radicale started on 127.0.0.1 with a
temporary store, as the sync tests start it; then the run after (which lists the cards
once more, since the first one's writes moved the collection's token on), a run with
nothing changed, and a first sync of an empty book with the full collection. For
comparison, vdirsyncer's first sync of the same collection into an empty folder. The
requests are counted from Radicale's own log, so nothing stands between the command and
the server. Radicale's time for a new card grows with the cards it holds (it looks through
them for the UID), so most of a first sync's time is the server's.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "sync"))
from dav_fixture import PASSWORD, USER, Server  # noqa: E402


def requests_since(server, offset):
    with open(os.path.join(server.root, "radicale.log"), "rb") as f:
        f.seek(offset)
        methods = re.findall(rb"\b([A-Z]+) request for '", f.read())
    return collections.Counter(m.decode() for m in methods)


def log_size(server):
    return os.path.getsize(os.path.join(server.root, "radicale.log"))


def timed(server, what, cmd):
    offset = log_size(server)
    start = time.monotonic()
    r = subprocess.run(cmd, env=server.env, stdin=subprocess.DEVNULL, capture_output=True,
                       text=True)
    took = time.monotonic() - start
    if r.returncode != 0:
        sys.exit(f"{what}: exit {r.returncode}\n{r.stdout}{r.stderr}")
    counts = requests_since(server, offset)
    detail = ", ".join(f"{m} {n}" for m, n in sorted(counts.items()))
    total = sum(counts.values())
    print(f"  {what}: {took:.2f} s, {total} request{'' if total == 1 else 's'} ({detail})",
          flush=True)


def bench(exchange, make_book, count):
    root = tempfile.mkdtemp(prefix="sync-bench-")
    try:
        server = Server("radicale", root, log_level="info")
        try:
            netrc = os.path.join(root, ".netrc")
            with open(netrc, "w") as f:
                f.write(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")
            os.chmod(netrc, 0o600)
            book = os.path.join(root, "book.xml")
            subprocess.run([make_book, str(count), book], check=True)
            url = f"http://127.0.0.1:{server.port}{server.collection}"
            print(f"{count} records", flush=True)
            timed(server, "first sync to an empty collection",
                  [exchange, "sync", book, url])
            timed(server, "the run after", [exchange, "sync", book])
            timed(server, "a run with nothing changed", [exchange, "sync", book])
            empty = os.path.join(root, "empty.xml")
            timed(server, "first sync of an empty book", [exchange, "sync", empty, url])
            phone = os.path.join(root, "phone")
            os.mkdir(phone)
            config = os.path.join(root, "vdirsyncer.conf")
            with open(config, "w") as f:
                f.write(f'[general]\nstatus_path = "{root}/vdirsyncer-status/"\n'
                        '[pair p]\na = "phone"\nb = "server"\ncollections = null\n'
                        f'[storage phone]\ntype = "filesystem"\npath = "{phone}/"\n'
                        'fileext = ".vcf"\n[storage server]\ntype = "carddav"\n'
                        f'url = "{url}"\nusername = "{USER}"\npassword = "{PASSWORD}"\n')
            subprocess.run(["vdirsyncer", "-c", config, "discover"], env=server.env,
                           stdin=subprocess.DEVNULL, capture_output=True, check=True)
            timed(server, "vdirsyncer, first sync into an empty folder",
                  ["vdirsyncer", "-c", config, "sync"])
        finally:
            server.stop()
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    for n in [int(a) for a in sys.argv[3:]] or [10000]:
        bench(sys.argv[1], sys.argv[2], n)
