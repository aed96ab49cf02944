"""The names created in a folder (directly in it) while a watch is open, as the Linux kernel reports
them through inotify: nothing can appear and vanish between two looks without being seen."""
import ctypes
import os
import struct
from pathlib import Path

IN_CREATE = 0x100
IN_MOVED_TO = 0x80
EVENT_HEADER = struct.Struct("iIII")  # wd, mask, cookie, len; then len bytes of name


class CreationWatch:
    def __init__(self, folder: Path):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self._fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if self._libc.inotify_add_watch(self._fd, os.fsencode(folder), IN_CREATE | IN_MOVED_TO) < 0:
            error = ctypes.get_errno()
            os.close(self._fd)
            raise OSError(error, f"inotify_add_watch {folder}")
        self.names: list[str] = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.created()
        os.close(self._fd)
        return False

    def created(self) -> list[str]:
        """Every name created so far, in order."""
        while True:
            try:
                data = os.read(self._fd, 65536)
            except BlockingIOError:
                return self.names
            offset = 0
            while offset < len(data):
                _wd, _mask, _cookie, length = EVENT_HEADER.unpack_from(data, offset)
                offset += EVENT_HEADER.size
                self.names.append(os.fsdecode(data[offset:offset + length].rstrip(b"\0")))
                offset += length
