#!/usr/bin/env python3
"""Hostile and careless clients against a real application server daemon, on loopback.

Each scenario is bounded in connections and time and prints one line of figures:
  slow     /ping round trip while 16 sockets trickle a body and 16 sit idle
  many     /ping round trip while 500 connections are idle or send their head slowly
  bigbody  the daemon's peak memory after an 8 MB body of nested arrays sent without a session
  idlecpu  the daemon's CPU while one kept-alive connection sits idle
  busycpu  the daemon's CPU per request while one connection sends /ping after /ping
  framing  how the daemon answers broken HTTP framing (status, seconds to the answer)
  heavy    /ping and a stop request while 16 clients run recursive counts
  bigans   answers of 80 MB (one value, or many rows): status and the daemon's peak memory

usage: daemon_load.py --server BIN --db FILE --key KEY [scenario ...]
The daemon is started on a free loopback port over FILE (a SQLite database seeded
with the user "admin" whose key is KEY) and stopped at the end.
"""
import argparse
import json
import os
import resource
import signal
import socket
import subprocess
import sys
import threading
import time

HOST = "127.0.0.1"


def free_port():
    s = socket.socket()
    s.bind((HOST, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_answer(sock, timeout):
    """Reads one HTTP answer; returns (status, headers text, body) or (None, '', b'') on timeout/close."""
    sock.settimeout(timeout)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                return None, "", data
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        status = int(lines[0].split()[1])
        length = 0
        for line in lines[1:]:
            k, _, v = line.partition(":")
            if k.strip().lower() == "content-length":
                length = int(v.strip())
        while len(body) < length:
            chunk = sock.recv(min(1 << 20, length - len(body)))
            if not chunk:
                break
            body += chunk
        return status, "\r\n".join(lines[1:]), body
    except (socket.timeout, ConnectionError):
        return None, "", data


def request(port, method, path, body=b"", headers=None, timeout=60.0, sock=None):
    own = sock is None
    if own:
        sock = socket.create_connection((HOST, port), timeout=timeout)
    h = {"Host": "%s:%d" % (HOST, port)}
    if body or method == "POST":
        h["Content-Length"] = str(len(body))
        h["Content-Type"] = "application/json"
    h.update(headers or {})
    head = "%s %s HTTP/1.1\r\n" % (method, path) + "".join("%s: %s\r\n" % kv for kv in h.items()) + "\r\n"
    sock.sendall(head.encode() + body)
    answer = read_answer(sock, timeout)
    if own:
        sock.close()
    return answer


def ping_ms(port, timeout=60.0):
    t0 = time.monotonic()
    try:
        status, _, _ = request(port, "GET", "/ping", timeout=timeout)
    except OSError:
        status = None
    return (time.monotonic() - t0) * 1000.0, status


def login(port, key, sock=None):
    body = json.dumps({"method": "ProgramLogin", "args": [
        {"type": "array", "low": 0, "elementType": "variant", "byref": True,
         "items": ["dato", "admin", key, "C", 1, "VZafrel", "127.0.0.1", "HTTP"]},
        {"type": "array", "low": 0, "elementType": "variant", "byref": True, "items": []},
        {"type": "ustring", "value": "", "byref": True}]}).encode()
    status, _, answer = request(port, "POST", "/call", body, sock=sock)
    if status != 200:
        raise SystemExit("login failed: %s %s" % (status, answer[:300]))
    session = json.loads(answer).get("session", "")
    body = json.dumps({"method": "AsignaEmpresa", "args": [
        {"type": "array", "low": 0, "elementType": "variant", "byref": True, "items": [1]}]}).encode()
    request(port, "POST", "/call", body, {"X-Zafrel-Session": session}, sock=sock)
    return session


def provider(port, session, text, timeout=120.0):
    body = json.dumps({"provider": "DtsPTemporal", "commandText": text, "params": []}).encode()
    t0 = time.monotonic()
    status, _, answer = request(port, "POST", "/provider", body, {"X-Zafrel-Session": session}, timeout=timeout)
    return status, answer, time.monotonic() - t0


def proc_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def proc_cpu_s(pid):
    with open("/proc/%d/stat" % pid) as f:
        parts = f.read().rsplit(")", 1)[1].split()
    return (int(parts[11]) + int(parts[12])) / os.sysconf("SC_CLK_TCK")


class Daemon:
    def __init__(self, binary, db, extra):
        self.port = free_port()
        self.log = open(os.devnull, "w")
        self.proc = subprocess.Popen([binary, "--db", db, "--listen", "%s:%d" % (HOST, self.port)] + extra,
                                     stdout=self.log, stderr=self.log)
        for _ in range(200):
            try:
                socket.create_connection((HOST, self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)

    def stop(self, grace=10.0):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            t0 = time.monotonic()
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                return None
            return time.monotonic() - t0
        return 0.0


def close_all(socks):
    for s in socks:
        try:
            s.close()
        except OSError:
            pass


def scenario_slow(d, args):
    socks = []
    stop = threading.Event()
    head = ("POST /call HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n").encode()
    trickle = []
    for _ in range(16):
        s = socket.create_connection((HOST, d.port))
        s.sendall(head)
        trickle.append(s)
    idle = [socket.create_connection((HOST, d.port)) for _ in range(16)]
    socks = trickle + idle

    def drip():
        while not stop.wait(1.0):
            for s in trickle:
                try:
                    s.send(b"[")
                except OSError:
                    pass
    t = threading.Thread(target=drip, daemon=True)
    t.start()
    time.sleep(0.5)
    worst = 0.0
    statuses = []
    for _ in range(5):
        ms, status = ping_ms(d.port, timeout=args.limit)
        worst = max(worst, ms)
        statuses.append(status)
        time.sleep(0.2)
    stop.set()
    close_all(socks)
    print("slow: /ping worst %.1f ms over 5 (statuses %s) with 16 trickling and 16 idle sockets" % (worst, statuses))


def scenario_many(d, args):
    socks = []
    head = b"POST /call HTTP/1.1\r\nHost: x\r\n"
    t_open = time.monotonic()
    for i in range(500):
        try:
            # Twenty client addresses of 25 connections each (all of 127/8 is loopback).
            s = socket.create_connection((HOST, d.port), timeout=2, source_address=("127.0.1.%d" % (1 + i % 20), 0))
        except OSError as e:
            print("many: connection %d refused: %s" % (i, e))
            break
        if i % 2:
            try:
                s.send(head[: 1 + i % len(head)])
            except OSError:
                pass
        socks.append(s)
    opened = time.monotonic() - t_open
    time.sleep(0.5)
    times = []
    statuses = []
    for _ in range(10):
        ms, status = ping_ms(d.port, timeout=min(args.limit, 5.0))
        times.append(ms)
        statuses.append(status)
    alive = 0
    for s in socks:
        s.setblocking(False)
        try:
            alive += 1 if s.recv(1) == b"" and False else 0
        except BlockingIOError:
            alive += 1
        except OSError:
            pass
    close_all(socks)
    times.sort()
    print("many: /ping median %.1f ms, worst %.1f ms (statuses %s) with %d connections opened in %.1f s "
          "(%d still open at the end)"
          % (times[len(times) // 2], times[-1], sorted(set(statuses), key=str), len(socks), opened, alive))


def scenario_bigbody(d, args):
    before = proc_kb(d.proc.pid, "VmHWM")
    body = b"{\"method\":\"AsignaEmpresa\",\"args\":[" + b"[" * ((4 << 20) - 64) + b"]" * ((4 << 20) - 64) + b"]}"
    t0 = time.monotonic()
    try:
        status, _, answer = request(d.port, "POST", "/call", body, timeout=args.limit)
    except OSError as e:
        status, answer = None, str(e).encode()
    secs = time.monotonic() - t0
    after = proc_kb(d.proc.pid, "VmHWM")
    print("bigbody: %d-byte nested-array body without a session -> %s in %.2f s; daemon peak RSS %d -> %d kB (%s)"
          % (len(body), status, secs, before, after, answer[:120]))
    # Eight at once.
    results = []

    def one():
        try:
            results.append(request(d.port, "POST", "/call", body, timeout=args.limit)[0])
        except OSError as e:
            results.append(str(e))
    ts = [threading.Thread(target=one) for _ in range(8)]
    for t in ts:
        t.start()
    for t in ts:
        t.join()
    print("bigbody x8: statuses %s; daemon peak RSS %d kB" % (results, proc_kb(d.proc.pid, "VmHWM")))


def scenario_idlecpu(d, args):
    s = socket.create_connection((HOST, d.port))
    request(d.port, "GET", "/ping", sock=s)
    c0, t0 = proc_cpu_s(d.proc.pid), time.monotonic()
    time.sleep(3.0)
    c1, t1 = proc_cpu_s(d.proc.pid), time.monotonic()
    # Still answering the kept-alive connection's next request at once.
    r0 = time.monotonic()
    status = request(d.port, "GET", "/ping", sock=s)[0]
    r1 = time.monotonic()
    s.close()
    print("idlecpu: daemon CPU %.1f%% of a core over %.1f s with one idle kept-alive connection; "
          "its next /ping %s in %.2f ms" % (100.0 * (c1 - c0) / (t1 - t0), t1 - t0, status, (r1 - r0) * 1000))


def scenario_busycpu(d, args):
    s = socket.create_connection((HOST, d.port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    session = login(d.port, args.key, sock=s)
    body = json.dumps({"provider": "DtsPTemporal", "commandText": "select 1 as uno", "params": []}).encode()
    for name, method, path, payload, headers in (
            ("/ping", "GET", "/ping", b"", None),
            ("one-row query", "POST", "/provider", body, {"X-Zafrel-Session": session})):
        n = 2000
        c0, t0 = proc_cpu_s(d.proc.pid), time.monotonic()
        for _ in range(n):
            request(d.port, method, path, payload, headers, sock=s)
        c1, t1 = proc_cpu_s(d.proc.pid), time.monotonic()
        print("busycpu: %d %s requests on one kept-alive connection: %.0f us each; daemon CPU %.0f%% of a core, "
              "%.0f us a request" % (n, name, 1e6 * (t1 - t0) / n, 100.0 * (c1 - c0) / (t1 - t0), 1e6 * (c1 - c0) / n))
    s.close()


def raw(d, data, timeout=10.0, then=None):
    s = socket.create_connection((HOST, d.port))
    t0 = time.monotonic()
    s.sendall(data)
    status, headers, body = read_answer(s, timeout)
    secs = time.monotonic() - t0
    closed = None
    if then is not None:
        try:
            s.sendall(then)
            nxt = read_answer(s, 2.0)
            closed = nxt[0] is None
        except OSError:
            closed = True
    s.close()
    return status, secs, closed, headers


def scenario_framing(d, args):
    cases = [
        ("Content-Length 10^15", b"POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000000000\r\n\r\n{}"),
        ("Content-Length 2^64", b"POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 18446744073709551616\r\n\r\n{}"),
        ("Content-Length -5", b"POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n{}"),
        ("POST without length", b"POST /call HTTP/1.1\r\nHost: x\r\n\r\n{}"),
        ("two lengths", b"POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\n{}"),
    ]
    for name, data in cases:
        status, secs, _, _ = raw(d, data, timeout=args.limit)
        print("framing: %-22s -> %s after %.2f s" % (name, status, secs))
    for name, data in (("garbage request line", b"\x01\x02 garbage\r\nHost: x\r\n\r\n"),
                       ("garbage after a length", b"POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n"),
                       ("well-framed garbage", b"POST /call HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n{{{{{")):
        status, secs, closed, _ = raw(d, data, then=b"GET /ping HTTP/1.1\r\nHost: x\r\n\r\n")
        print("framing: %-22s -> %s after %.2f s; a request after it on that connection is %s"
              % (name, status, secs, "not read (closed)" if closed else "answered"))
    status, secs, _, headers = raw(d, b"GET /ping HTTP/1.1\r\nHost: x\r\nRange: bytes=0-3,5-8\r\n\r\n")
    ctype = [h for h in headers.split("\r\n") if h.lower().startswith("content-type")]
    print("framing: %-22s -> %s %s" % ("Range header", status, ctype))


def scenario_heavy(d, args):
    # Sixteen sessions: the calls of one session run one after another.
    sessions = [login(d.port, args.key) for _ in range(16)]
    text = ("select count(*) as n from (with recursive c(x) as "
            "(select 1 union all select x + 1 from c where x < 2000000000) select x from c)")

    def run16():
        results = []

        def one(session):
            results.append(provider(d.port, session, text, timeout=args.limit))
        ts = [threading.Thread(target=one, args=(s,), daemon=True) for s in sessions]
        for t in ts:
            t.start()
        return ts, results

    def summary(results):
        seen = {}
        for status, answer, secs in results:
            try:
                message = json.loads(answer)["error"]["message"][:60]
            except (ValueError, KeyError, TypeError):
                message = answer[:60]
            key = (status, message)
            seen.setdefault(key, []).append(secs)
        return "; ".join("%d x %s %r after %.1f-%.1f s" % (len(v), k[0], k[1], min(v), max(v)) for k, v in seen.items())

    ts, results = run16()
    time.sleep(1.0)
    ms, status = ping_ms(d.port, timeout=args.limit)
    print("heavy: /ping %s in %.1f ms while 16 recursive counts run" % (status, ms))
    for t in ts:
        t.join(args.limit)
    print("heavy: 16 recursive counts: %s" % (summary(results) or "no answer within %.0f s" % args.limit))
    ts, results = run16()
    time.sleep(1.0)
    secs = d.stop(grace=args.limit)
    print("heavy: stop request while 16 counts run -> %s" % ("exited after %.2f s" % secs if secs is not None else
                                                             "still running after %.0f s, killed" % args.limit))
    for t in ts:
        t.join(5)
    print("heavy: their answers: %s" % summary(results))


def scenario_bigans(d, args):
    session = login(d.port, args.key)
    for name, text in (("one 80 MB value", "select hex(printf('%40000000d', 1)) as x"),
                       ("1,000,000 rows of 70 bytes",
                        "select x, printf('%60d', x) as t from (with recursive c(x) as (select 1 union all "
                        "select x + 1 from c where x < 1000000) select x from c) t")):
        before = proc_kb(d.proc.pid, "VmHWM")
        status, answer, secs = provider(d.port, session, text, timeout=args.limit)
        print("bigans: %s -> %s in %.1f s, %d bytes; daemon peak RSS %d -> %d kB %s"
              % (name, status, secs, len(answer), before, proc_kb(d.proc.pid, "VmHWM"),
                 answer[:150] if status != 200 else ""))


SCENARIOS = {"slow": scenario_slow, "many": scenario_many, "bigbody": scenario_bigbody, "idlecpu": scenario_idlecpu,
             "busycpu": scenario_busycpu,
             "framing": scenario_framing, "heavy": scenario_heavy, "bigans": scenario_bigans}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--server", required=True)
    p.add_argument("--db", required=True)
    p.add_argument("--key", default="")
    p.add_argument("--limit", type=float, default=40.0, help="seconds any one wait may take")
    p.add_argument("--extra", default="", help="more daemon options, blank-separated")
    p.add_argument("scenarios", nargs="*", default=list(SCENARIOS))
    args = p.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
    for name in args.scenarios:
        d = Daemon(args.server, args.db, args.extra.split())
        try:
            SCENARIOS[name](d, args)
        finally:
            d.stop()
        sys.stdout.flush()


if __name__ == "__main__":
    main()
