#!/usr/bin/env python3
"""Writes a copy of an RSA private key (PKCS#8 PEM) with one of its numbers altered, for the tests of the
packager's key check. The key is read by Python's cryptography package; the altered one is written by the
small DER encoder below, since no library writes numbers that disagree.

usage: altered_key.py SOURCE.pem OUT.pem FIELD
  FIELD: d, p, dp, dq or qinv (made wrong), none, or composite-p: numbers that agree in every relation
  (n = p q, e d = 1 modulo lcm(p-1, q-1), the CRT parts) while p is the product of two primes, so that
  the private operation gives values the public key does not open
"""
import math
import base64
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa


def der_length(length):
    if length < 0x80:
        return bytes([length])
    octets = length.to_bytes((length.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(octets)]) + octets


def der(tag, content):
    return bytes([tag]) + der_length(len(content)) + content


def integer(value):
    return der(0x02, value.to_bytes(value.bit_length() // 8 + 1, "big"))


def composite_p_numbers(prime, e):
    """An 8192-bit n = (a b) prime, a and b the primes of a new 4096-bit key, with numbers derived as for
    two primes."""
    while True:
        made = rsa.generate_private_key(public_exponent=e, key_size=4096).private_numbers()
        p, q = made.p * made.q, prime
        n = p * q
        lam = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)
        if n.bit_length() == 8192 and math.gcd(e, lam) == 1:
            break
    d = pow(e, -1, lam)
    return {"n": n, "e": e, "d": d, "p": p, "q": q, "dp": d % (p - 1), "dq": d % (q - 1), "qinv": pow(q, -1, p)}


def main():
    source, out, field = sys.argv[1:4]
    with open(source, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None, unsafe_skip_rsa_key_validation=True)
    private = key.private_numbers()
    numbers = {
        "n": private.public_numbers.n,
        "e": private.public_numbers.e,
        "d": private.d,
        "p": private.p,
        "q": private.q,
        "dp": private.dmp1,
        "dq": private.dmq1,
        "qinv": private.iqmp,
    }
    if field == "composite-p":
        numbers = composite_p_numbers(numbers["p"], numbers["e"])
    elif field != "none":
        numbers[field] += 2  # stays odd where it was: only the relation to the others breaks
    order = ["n", "e", "d", "p", "q", "dp", "dq", "qinv"]
    rsa_key = der(0x30, integer(0) + b"".join(integer(numbers[name]) for name in order))
    rsa_encryption = der(0x30, der(0x06, bytes.fromhex("2a864886f70d010101")) + der(0x05, b""))
    info = der(0x30, integer(0) + rsa_encryption + der(0x04, rsa_key))
    text = base64.b64encode(info).decode()
    lines = [text[i : i + 64] for i in range(0, len(text), 64)]
    with open(out, "w") as f:
        f.write("-----BEGIN PRIVATE KEY-----\n" + "\n".join(lines) + "\n-----END PRIVATE KEY-----\n")


if __name__ == "__main__":
    main()
