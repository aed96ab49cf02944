"""A second, independent writer of data files, built on the openssl command and hashlib.

The tests use it for files that the packager rightly refuses to write (an empty program field,
a program that is not in the archive), and as a cross-check: the launcher must accept what this
writer makes just as it accepts the packager's files.
"""
import hashlib
import os
import subprocess

HEADER_SIZE = 1024
MASKED_SIZE = 992  # keystream positions 0..991 mask the opened block; the payload follows on


def keystream(key: bytes, length: int) -> bytes:
    """AES-256 of the counter blocks j = 0, 1, ... (j little-endian in bytes 0..7, bytes 8..15 zero)."""
    blocks = (length + 15) // 16
    counters = b"".join(j.to_bytes(8, "little") + bytes(8) for j in range(blocks))
    out = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-nopad", "-nosalt", "-K", key.hex()],
                         input=counters, capture_output=True, check=True).stdout
    return out[:length]


def text_field(text: str, size: int) -> bytes:
    encoded = text.encode("utf-16-le") + b"\0\0"
    assert len(encoded) <= size, text
    return encoded + os.urandom(size - len(encoded))


def rsa_private(block: bytes, private_key: str) -> bytes:
    # The raw private operation (block^d mod N): "decrypt" without padding, since "sign" insists on
    # a digest-sized input.
    signed = subprocess.run(["openssl", "pkeyutl", "-decrypt", "-inkey", private_key,
                             "-pkeyopt", "rsa_padding_mode:none"],
                            input=block, capture_output=True, check=True).stdout
    return signed.rjust(HEADER_SIZE, b"\0")


def make_data_file(archive: bytes, program: str, arguments: str, name: str, private_key: str,
                   name_field: bytes | None = None) -> bytes:
    """name_field, when given, is the name field's 384 bytes as they are (one without a NUL, say)."""
    key = os.urandom(32)
    stream = keystream(key, MASKED_SIZE + len(archive))
    block = bytearray(os.urandom(HEADER_SIZE))
    block[0] = 0
    block[16:24] = len(archive).to_bytes(8, "little")
    block[32:288] = text_field(program, 256)
    block[288:320] = hashlib.sha256(archive).digest()
    block[320:576] = text_field(arguments, 256)
    block[576:960] = text_field(name, 384) if name_field is None else name_field
    assert len(block) == HEADER_SIZE
    block[960:992] = bytes(32)
    block[992:1024] = key
    block[960:992] = hashlib.sha256(block).digest()
    for i in range(MASKED_SIZE):
        block[i] ^= stream[i]
    block[0] = 0  # keeps the value below the modulus
    mask = hashlib.sha256(block[1:MASKED_SIZE]).digest()
    for i in range(32):
        block[MASKED_SIZE + i] ^= mask[i]
    payload = bytes(a ^ b for a, b in zip(archive, stream[MASKED_SIZE:]))
    return rsa_private(bytes(block), private_key) + payload
