"""Reads one composed message (the file named on the command line) with Python's email package,
policy default, and prints what it understood, one "key<TAB>hex of the UTF-8 value" per line:
subject, from/to/cc display names and addresses, the header names in order, the defects found,
and for every part (paths p, p.0, p.0.1 ...) its type, charset, transfer encoding, disposition,
file name, number of sub-parts and decoded body bytes."""
import email
import email.policy
import sys


def put(key, value):
    if isinstance(value, str):
        value = value.encode("utf-8", "surrogateescape")
    print(f"{key}\t{value.hex()}")


def addresses(key, header):
    if header is None:
        return
    for i, address in enumerate(header.addresses):
        put(f"{key}.{i}.name", address.display_name)
        put(f"{key}.{i}.addr", address.addr_spec)


def part(path, message, defects):
    defects.extend(message.defects)
    put(f"{path}.type", message.get_content_type())
    put(f"{path}.charset", message.get_content_charset() or "")
    put(f"{path}.cte", message.get("Content-Transfer-Encoding", ""))
    put(f"{path}.disposition", message.get_content_disposition() or "")
    put(f"{path}.filename", message.get_filename() or "")
    put(f"{path}.description", str(message.get("Content-Description", "")))
    if message.is_multipart():
        children = message.get_payload()
        put(f"{path}.count", str(len(children)))
        for i, child in enumerate(children):
            part(f"{path}.{i}", child, defects)
    else:
        put(f"{path}.body", message.get_payload(decode=True) or b"")


def main():
    with open(sys.argv[1], "rb") as source:
        message = email.message_from_bytes(source.read(), policy=email.policy.default)
    put("subject", str(message.get("Subject", "")))
    addresses("from", message.get("From"))
    addresses("to", message.get("To"))
    addresses("cc", message.get("CC"))
    for i, name in enumerate(message.keys()):
        put(f"header.{i}", name)
    defects = []
    part("p", message, defects)
    for header_name in ("Subject", "From", "To"):
        value = message.get(header_name)
        if value is not None:
            defects.extend(getattr(value, "defects", []))
    put("defects", "; ".join(type(d).__name__ for d in defects))


if __name__ == "__main__":
    main()
