#!/usr/bin/env python3
"""Loopback relay between the Windows stand-ins (ssh.exe, ssh-keygen.exe and adb.exe under
Wine) and the Linux programs they stand for.

Wine starts a Linux program without pipes, process handle or exit code, so each stand-in
connects here instead and this side runs the real program:

    ssh         /usr/bin/ssh with the stand-in's arguments (paths already Unix paths)
    ssh-keygen  /usr/bin/ssh-keygen likewise
    adb         exactly "-s frame shell -T COMMAND": bash -c COMMAND as root inside the
                test headset's namespaces

One TCP connection per run. Frames: one type byte, a 4-byte big-endian length, the payload.
    stand-in -> relay: Q request, I standard input bytes, E end of standard input,
                       C the stand-in's standard output is closed
    relay -> stand-in: O standard output bytes, R standard error bytes, o and r the end of
                       standard output and error, X exit code (4 bytes, big-endian, signed),
                       F relay failure text (the stand-in exits 255, adb 1)
The request payload is NUL-separated UTF-8: token, tool, working folder, the count of
environment entries, that many NAME=VALUE entries, then the arguments.

A connection that closes before the exit code was sent means the stand-in was ended: the
program's whole process group is killed at once.
"""

import argparse
import errno
import fcntl
import hmac
import os
import secrets
import select
import shutil
import signal
import socket
import stat
import struct
import sys
import tempfile

CHUNK = 1 << 20
HIGH_WATER = 8 << 20
F_SETPIPE_SZ = 1031
HEADER = struct.Struct(">BI")
MAX_REQUEST = 1 << 20

ASKPASS_VARIABLES = ("SSH_ASKPASS", "SSH_ASKPASS_REQUIRE")


class RelayError(Exception):
    pass


def frame(kind, payload=b""):
    return HEADER.pack(ord(kind), len(payload)) + payload


def parse_request(payload):
    fields = payload.split(b"\0")
    if len(fields) < 4:
        raise RelayError("malformed request")
    token, tool, cwd, count = fields[0], fields[1], fields[2], fields[3]
    try:
        n = int(count)
    except ValueError:
        raise RelayError("malformed request") from None
    if n < 0 or len(fields) < 4 + n:
        raise RelayError("malformed request")
    env = {}
    for entry in fields[4:4 + n]:
        name, sep, value = entry.partition(b"=")
        if sep:
            env[name.decode("utf-8", "replace")] = value.decode("utf-8", "surrogateescape")
    args = [f.decode("utf-8", "surrogateescape") for f in fields[4 + n:]]
    return token, tool.decode("utf-8", "replace"), cwd.decode("utf-8", "surrogateescape"), env, args


class Relay:
    def __init__(self, state, home):
        self.state = state
        self.home = home
        self.token = secrets.token_hex(32)
        self.children = set()

    # --- what each tool runs ---------------------------------------------------------------

    def base_env(self):
        return {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "LANG": "C.UTF-8",
        }

    def private_identities(self, args, scratch):
        """Windows OpenSSH accepts a key in the user's profile by its inherited ACL; Wine makes
        such files 0644, which Linux ssh refuses. Keys of the Wine prefix that are readable by
        others are handed over as private copies, so the check matches Windows. A key given as
        "-o IdentityFile=..." is the one ssh reads after expanding its "%%" into '%'."""
        out = []
        i = 0
        while i < len(args):
            a = args[i]
            out.append(a)
            if a == "-i" and i + 1 < len(args):
                path = args[i + 1]
                out.append(self.private_copy(path, scratch))
                i += 2
                continue
            if a == "-o" and i + 1 < len(args) and args[i + 1].lower().startswith("identityfile="):
                name, _, value = args[i + 1].partition("=")
                quoted = len(value) >= 2 and value[0] == value[-1] == '"'
                path = value[1:-1] if quoted else value
                expanded = self.expanded_path(path)
                if expanded is not None:
                    copy = self.private_copy(expanded, scratch)
                    if copy != expanded:
                        path = copy
                out.append(name + "=" + ('"%s"' % path if quoted else path))
                i += 2
                continue
            i += 1
        return out

    @staticmethod
    def expanded_path(path):
        """The file ssh opens for a path whose only tokens are "%%", or None for any other
        token or variable, which ssh itself then expands (or refuses)."""
        if "${" in path or "%" in path.replace("%%", ""):
            return None
        return path.replace("%%", "%")

    def private_copy(self, path, scratch):
        try:
            st = os.stat(path)
        except OSError:
            return path
        in_prefix = "/drive_c/" in os.path.realpath(path)
        if not stat.S_ISREG(st.st_mode) or not (st.st_mode & 0o077) or not in_prefix:
            return path
        fd, copy = tempfile.mkstemp(dir=scratch, prefix="key-")
        with os.fdopen(fd, "wb") as dst, open(path, "rb") as src:
            shutil.copyfileobj(src, dst)
        return copy

    def command_for(self, tool, env_in, args, scratch):
        env = self.base_env()
        if tool == "ssh":
            for name in ASKPASS_VARIABLES:
                if name in env_in:
                    env[name] = env_in[name]
            for name, value in env_in.items():
                if name.startswith("VL_"):
                    env[name] = value
            if "SSH_ASKPASS" in env:
                env["VL_ASKPASS_TARGET"] = env["SSH_ASKPASS"]
                env["SSH_ASKPASS"] = os.path.join(os.path.dirname(os.path.realpath(__file__)), "askpass.sh")
                for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WINEARCH", "VL_X_DISPLAY"):
                    if name in env_in:
                        env[name] = env_in[name]
                env["DISPLAY"] = env_in.get("VL_X_DISPLAY", env_in.get("DISPLAY", ":0"))
            return ["/usr/bin/ssh"] + self.private_identities(args, scratch), env
        if tool == "ssh-keygen":
            return ["/usr/bin/ssh-keygen"] + args, env
        if tool == "adb":
            if len(args) != 5 or args[:4] != ["-s", "frame", "shell", "-T"]:
                raise RelayError("the test adb answers only: adb -s frame shell -T COMMAND (got %r)" % (args,))
            with open(os.path.join(self.state, "run", "holder.pid")) as f:
                holder = f.read().strip()
            env["HOME"] = "/root"
            return ["/usr/bin/nsenter", "-t", holder, "-m", "-n", "-u", "-p", "--",
                    "/bin/bash", "-c", args[4]], env
        raise RelayError("unknown tool " + repr(tool))

    # --- one connection (in a child process of its own) -----------------------------------

    def serve(self, conn):
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        conn.settimeout(30)
        try:
            head = recv_exact(conn, HEADER.size)
            kind, length = HEADER.unpack(head)
            if kind != ord("Q") or length > MAX_REQUEST:
                return
            token, tool, cwd, env_in, args = parse_request(recv_exact(conn, length))
            if not hmac.compare_digest(token, self.token.encode()):
                conn.sendall(frame("F", b"test headset relay: wrong token\n"))
                return
        except (OSError, RelayError, EOFError):
            return
        scratch = tempfile.mkdtemp(prefix="vistrel-relay-")
        try:
            try:
                argv, env = self.command_for(tool, env_in, args, scratch)
            except (OSError, RelayError) as e:
                conn.sendall(frame("F", ("test headset relay: %s\n" % e).encode()))
                return
            self.pump(conn, argv, env, cwd if os.path.isdir(cwd) else "/")
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def pump(self, conn, argv, env, cwd):
        in_r, in_w = os.pipe()
        out_r, out_w = os.pipe()
        err_r, err_w = os.pipe()
        for fd in (in_r, out_w):
            try:
                fcntl.fcntl(fd, F_SETPIPE_SZ, CHUNK)
            except OSError:
                pass
        pid = os.fork()
        if pid == 0:
            try:
                os.setsid()
                os.dup2(in_r, 0)
                os.dup2(out_w, 1)
                os.dup2(err_w, 2)
                os.closerange(3, 65536)
                os.chdir(cwd)
                signal.signal(signal.SIGPIPE, signal.SIG_DFL)
                os.execve(argv[0], argv, env)
            except BaseException as e:
                os.write(2, ("test headset relay: cannot run %s: %s\n" % (argv[0], e)).encode())
            os._exit(127)
        for fd in (in_r, out_w, err_w):
            os.close(fd)
        pidfd = os.pidfd_open(pid)

        def kill_child(*_):
            try:
                os.killpg(pid, signal.SIGKILL)
            except OSError:
                pass

        signal.signal(signal.SIGTERM, lambda *_: (kill_child(), os._exit(1)))

        conn.setblocking(False)
        for fd in (in_w, out_r, err_r):
            os.set_blocking(fd, False)
        outq = []          # memoryviews waiting for the socket
        outq_size = 0
        inbuf = bytearray()
        stdin_buf = bytearray()
        stdin_eof = False
        readers = {out_r: "O", err_r: "R"}
        status = None
        poller = select.poll()
        mask_rdhup = getattr(select, "POLLRDHUP", 0x2000)
        try:
            while True:
                if status is not None and not readers:
                    code = os.waitstatus_to_exitcode(status)
                    if code < 0:
                        code = 128 - code
                    outq.append(memoryview(frame("X", struct.pack(">i", code))))
                    conn.setblocking(True)
                    for chunk in outq:
                        conn.sendall(chunk)
                    conn.shutdown(socket.SHUT_WR)
                    # Closing with unread input would reset the connection and could lose
                    # the exit frame: wait for the stand-in to close its side.
                    conn.settimeout(5)
                    try:
                        while conn.recv(CHUNK):
                            pass
                    except OSError:
                        pass
                    return
                poller = select.poll()
                conn_mask = mask_rdhup
                if len(stdin_buf) < HIGH_WATER:
                    conn_mask |= select.POLLIN
                if outq:
                    conn_mask |= select.POLLOUT
                poller.register(conn, conn_mask)
                if outq_size < HIGH_WATER:
                    for fd in readers:
                        poller.register(fd, select.POLLIN)
                if in_w >= 0 and stdin_buf:
                    poller.register(in_w, select.POLLOUT)
                if status is None:
                    poller.register(pidfd, select.POLLIN)
                for fd, ev in poller.poll():
                    if fd == conn.fileno():
                        if ev & (select.POLLERR | select.POLLHUP | mask_rdhup) and not ev & select.POLLIN:
                            kill_child()
                            return
                        if ev & select.POLLIN:
                            try:
                                data = conn.recv(CHUNK)
                            except BlockingIOError:
                                data = None
                            except OSError:
                                data = b""
                            if data == b"":
                                kill_child()
                                return
                            if data:
                                inbuf += data
                                stdin_eof, closed_out = self.parse_frames(inbuf, stdin_buf, stdin_eof)
                                if closed_out and out_r in readers:
                                    del readers[out_r]
                                    os.close(out_r)
                        if ev & select.POLLOUT:
                            outq_size -= send_some(conn, outq)
                    elif fd in readers:
                        try:
                            data = os.read(fd, CHUNK)
                        except BlockingIOError:
                            continue
                        if not data:
                            # The end of a stream is passed on: a program that closes its
                            # output and keeps running closes the stand-in's output too.
                            outq.append(memoryview(frame(readers[fd].lower())))
                            outq_size += HEADER.size
                            del readers[fd]
                            os.close(fd)
                            continue
                        outq.append(memoryview(HEADER.pack(ord(readers[fd]), len(data))))
                        outq.append(memoryview(data))
                        outq_size += len(data) + HEADER.size
                    elif fd == in_w:
                        try:
                            n = os.write(in_w, stdin_buf[:CHUNK])
                            del stdin_buf[:n]
                        except BlockingIOError:
                            pass
                        except OSError:
                            stdin_buf.clear()
                            stdin_eof = True
                    elif fd == pidfd:
                        _, status = os.waitpid(pid, 0)
                if in_w >= 0 and stdin_eof and not stdin_buf:
                    os.close(in_w)
                    in_w = -1
        except OSError as e:
            if e.errno not in (errno.EPIPE, errno.ECONNRESET):
                print("relay: %s" % e, file=sys.stderr)
            kill_child()
        finally:
            if status is None:
                kill_child()

    @staticmethod
    def parse_frames(inbuf, stdin_buf, stdin_eof):
        closed_out = False
        while len(inbuf) >= HEADER.size:
            kind, length = HEADER.unpack_from(inbuf)
            if len(inbuf) < HEADER.size + length:
                break
            if kind == ord("I") and not stdin_eof:
                stdin_buf += inbuf[HEADER.size:HEADER.size + length]
            elif kind == ord("E"):
                stdin_eof = True
            elif kind == ord("C"):
                closed_out = True
            del inbuf[:HEADER.size + length]
        return stdin_eof, closed_out

    # --- the daemon ------------------------------------------------------------------------

    def run(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(128)
        port = listener.getsockname()[1]
        target = os.path.join(self.state, "relay.txt")
        tmp = target + ".tmp"
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write("%d %s\n" % (port, self.token))
        os.rename(tmp, target)

        def stop(*_):
            for child in list(self.children):
                try:
                    os.kill(child, signal.SIGTERM)
                except OSError:
                    pass
            os._exit(0)

        signal.signal(signal.SIGTERM, stop)
        signal.signal(signal.SIGINT, stop)
        signal.signal(signal.SIGCHLD, self.reap)
        print("relay listening on 127.0.0.1:%d" % port, flush=True)
        while True:
            try:
                conn, _ = listener.accept()
            except InterruptedError:
                continue
            pid = os.fork()
            if pid == 0:
                listener.close()
                signal.signal(signal.SIGCHLD, signal.SIG_DFL)
                signal.signal(signal.SIGINT, signal.SIG_DFL)
                signal.signal(signal.SIGTERM, lambda *_: os._exit(1))
                try:
                    self.serve(conn)
                finally:
                    os._exit(0)
            self.children.add(pid)
            conn.close()

    def reap(self, *_):
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            self.children.discard(pid)


def recv_exact(conn, n):
    buf = bytearray()
    while len(buf) < n:
        chunk = conn.recv(n - len(buf))
        if not chunk:
            raise EOFError
        buf += chunk
    return bytes(buf)


def send_some(conn, outq):
    sent_total = 0
    while outq:
        try:
            sent = conn.sendmsg(outq[:64])
        except BlockingIOError:
            break
        sent_total += sent
        while sent and outq:
            if sent >= len(outq[0]):
                sent -= len(outq[0])
                outq.pop(0)
            else:
                outq[0] = outq[0][sent:]
                sent = 0
        if sent_total >= HIGH_WATER:
            break
    return sent_total


def end_with_parent():
    """The relay ends with the bench that started it, even when the bench is killed."""
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        pr_set_pdeathsig = 1
        libc.prctl(pr_set_pdeathsig, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def main():
    end_with_parent()
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", required=True, help="the test headset's state folder")
    parser.add_argument("--home", required=True, help="home folder for ssh and ssh-keygen")
    opts = parser.parse_args()
    Relay(os.path.realpath(opts.state), opts.home).run()


if __name__ == "__main__":
    main()
