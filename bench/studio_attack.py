#!/usr/bin/python3
"""The studio under the attacks of another program on the same machine: the peak memory of
the server under a 128 MiB chunked body (without the token, and with it), and the answer
time of a real request alone and beside 128 idle or 128 slow connections.

    bench/studio_attack.py --tool build/release/tools/filigra --patterns examples/patterns
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import threading
import time

MIB = 1 << 20
CROWD = 128
TRIES = 20


def status_of(sock):
    """The status of the answer on the socket (0 when none comes)."""
    data = b""
    while b"\r\n\r\n" not in data:
        try:
            chunk = sock.recv(65536)
        except OSError:
            return 0
        if not chunk:
            return 0
        data += chunk
    return int(data.split(b" ", 2)[1])


def memory_kib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def flood(port, token, total):
    """A chunked body of `total` bytes; what the server took before it closed, and the
    status it answered."""
    sock = socket.create_connection(("127.0.0.1", port))
    shown = f"Authorization: Bearer {token}\r\n" if token else ""
    sock.sendall((f"POST /api/pattern/open HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n{shown}"
                  "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n").encode())
    chunk = b"%x\r\n" % MIB + b"{" * MIB + b"\r\n"
    sent = 0
    result = {}
    reader = threading.Thread(target=lambda: result.setdefault("status", status_of(sock)))
    reader.start()
    try:
        while sent < total:
            sock.sendall(chunk)
            sent += MIB
    except OSError:
        pass
    reader.join()
    sock.close()
    return sent, result.get("status", 0)


def real_request_ms(port, token):
    body = (b'{"name":"zigzag.KSP","view":{"originX":50,"originY":50,'
            b'"scaleX":380,"scaleY":380}}')
    start = time.perf_counter()
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall((f"POST /api/pattern/open HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                  f"Authorization: Bearer {token}\r\n"
                  f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n"
                  ).encode() + body)
    status = status_of(sock)
    elapsed = (time.perf_counter() - start) * 1000.0
    sock.close()
    if status != 200:
        raise SystemExit(f"the real request was answered with {status}")
    return elapsed


def median_ms(port, token):
    return statistics.median(real_request_ms(port, token) for _ in range(TRIES))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--patterns", required=True)
    parser.add_argument("--flood-mib", type=int, default=128)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="studio-attack-")
    shutil.copytree(args.patterns, os.path.join(folder, "patterns"))
    studio = subprocess.Popen([args.tool, "studio", os.path.join(folder, "patterns")],
                              stdout=subprocess.PIPE, text=True)
    try:
        address = studio.stdout.readline().strip()
        port = int(address.split(":")[2].split("/")[0])
        token = address.split("token=")[1]
        pid = studio.pid
        print(f"at start: VmRSS {memory_kib(pid, 'VmRSS')} KiB, VmHWM {memory_kib(pid, 'VmHWM')} KiB")
        for name, given in (("without the token", None), ("with the token", token)):
            sent, status = flood(port, given, args.flood_mib * MIB)
            print(f"{args.flood_mib} MiB chunked {name}: answered {status}, "
                  f"{sent // MIB} MiB sent before the close; VmHWM {memory_kib(pid, 'VmHWM')} KiB, "
                  f"VmRSS {memory_kib(pid, 'VmRSS')} KiB")
        print(f"a real request alone: {median_ms(port, token):.2f} ms (median of {TRIES})")
        idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(CROWD)]
        print(f"beside {CROWD} idle connections: {median_ms(port, token):.2f} ms")
        for sock in idle:
            sock.close()
        slow = [socket.create_connection(("127.0.0.1", port)) for _ in range(CROWD)]
        for sock in slow:
            sock.sendall(f"POST /api/pattern/open HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode())
        stop = threading.Event()

        def trickle():
            line = 0
            while not stop.wait(2.0):
                for sock in slow:
                    try:
                        sock.sendall(f"X-Slow-{line}: 1\r\n".encode())
                    except OSError:
                        pass
                line += 1

        trickler = threading.Thread(target=trickle)
        trickler.start()
        print(f"beside {CROWD} slow connections (a header line every 2 s): "
              f"{median_ms(port, token):.2f} ms")
        stop.set()
        trickler.join()
        for sock in slow:
            sock.close()
        print(f"at the end: VmRSS {memory_kib(pid, 'VmRSS')} KiB, VmHWM {memory_kib(pid, 'VmHWM')} KiB")
    finally:
        studio.terminate()
        studio.wait()
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
