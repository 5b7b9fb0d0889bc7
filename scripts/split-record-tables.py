#!/usr/bin/env python3
"""Moves the field tables of the wire records declared in headers under src/ into a source file.

Each `VOKT_RECORD(Type, fields...);` of a header becomes `VOKT_RECORD_DECL(Type);` in place, and
the table itself, as `VOKT_RECORD_DEF(Type, fields...);`, goes to the header's own .cpp (added
at its end) or, where the header has none, to a new .cpp of the same name. The tables keep their
order and their namespace. Records defined in a .cpp keep their one-step VOKT_RECORD.

  scripts/split-record-tables.py [source dir]     (rewrites the files; prints what it moved)
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
src = root / "src"
SKIP = {src / "codec" / "record.hpp"}  # the macros and their documented example


def code_mask(text):
    """For each character, whether it is code (not inside a comment, string or char literal)."""
    mask = [True] * len(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            i += 1
            continue
        for k in range(i, min(j, n)):
            mask[k] = False
        i = j
    return mask


def records(text):
    """Yields (start, end, type, namespace) of each VOKT_RECORD(...); in the text, in order."""
    mask = code_mask(text)
    ns_stack = []  # (name, brace depth at which it opened)
    depth = 0
    i, n = 0, len(text)
    ns_re = re.compile(r"namespace\s+([\w:]*)\s*\{")
    rec_re = re.compile(r"VOKT_RECORD\(")
    while i < n:
        if not mask[i]:
            i += 1
            continue
        m = ns_re.match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            if not m.group(1):
                raise SystemExit(f"anonymous namespace in a header at offset {i}")
            ns_stack.append((m.group(1), depth))
            depth += 1
            i = m.end()
            continue
        m = rec_re.match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            if depth != len(ns_stack):
                raise SystemExit(f"VOKT_RECORD inside a class or function at offset {i}")
            j, level = m.end(), 1
            while level:
                if mask[j]:
                    level += {"(": 1, ")": -1}.get(text[j], 0)
                j += 1
            semi = j
            while text[semi].isspace():
                semi += 1
            if text[semi] != ";":
                raise SystemExit(f"VOKT_RECORD without ';' at offset {i}")
            name = re.match(r"\s*([\w:]+)\s*[,)]", text[m.end():]).group(1)
            yield i, semi + 1, name, "::".join(x for x, _ in ns_stack)
            i = semi + 1
            continue
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if ns_stack and ns_stack[-1][1] == depth:
                ns_stack.pop()
        i += 1


def wrap(table, limit=100):
    """Breaks each over-long line of a table before its fields (the new name is 4 longer)."""
    lines = []
    for line in table.split("\n"):
        if len(line) <= limit:
            lines.append(line)
            continue
        parts, depth, start = [], 0, 0
        for k, c in enumerate(line):
            depth += {"(": 1, ")": -1}.get(c, 0)
            if depth == 1 and line.startswith(", VOKT_", k):
                parts.append(line[start:k + 1])
                start = k + 2
        parts.append(line[start:])
        indent = " " * (len(line) - len(line.lstrip()))
        lines.append(parts[0] + "".join(f"\n{indent}    {x}" for x in parts[1:]))
    return "\n".join(lines)


def field_macros(text, tables):
    """Yields (start, end, name) of each #define used by the tables (with the comment lines right
    above it) and (start, end, None) of the #undef of such a macro."""
    used = set()
    for m in re.finditer(r"^#define (\w+)(?:.*\\\n)*.*\n", text, re.M):
        if any(re.search(rf"\b{m.group(1)}\b", x) for x in tables):
            start = m.start()
            while True:  # the comment that explains it
                prev = text.rfind("\n", 0, start - 1) + 1
                if start == 0 or not text[prev:start].lstrip().startswith("//"):
                    break
                start = prev
            used.add(m.group(1))
            yield start, m.end(), m.group(1)
    for m in re.finditer(r"^#undef (\w+)\n", text, re.M):
        if m.group(1) in used:
            yield m.start(), m.end(), None


def main():
    headers = sorted(p for p in src.rglob("*.hpp") if p not in SKIP and "VOKT_RECORD(" in p.read_text())
    total = 0
    for header in headers:
        text = header.read_text()
        found = list(records(text))
        if not found:
            continue
        macros = list(field_macros(text, [text[s:e] for s, e, _, _ in found]))
        # The header: each table becomes its declaration; the macros its tables use go.
        out, last = [], 0
        for start, end, name, _ in sorted(found + [(s, e, None, None) for s, e, _ in macros]):
            out.append(text[last:start])
            if name:
                out.append(f"VOKT_RECORD_DECL({name});")
            last = end
        out.append(text[last:])
        header.write_text(re.sub(r"\n\n\n+", "\n\n", "".join(out)))  # where a macro went

        # The source file: the tables, grouped by namespace as they come.
        blocks, current = [], None
        undefs = "".join(text[s:e] for s, e, name in macros if name is None)
        defines = {s: (e, name) for s, e, name in macros if name}
        for start, end, name, ns in found:
            table = wrap("VOKT_RECORD_DEF" + text[start + len("VOKT_RECORD"):end])
            # Each macro goes right before the first table after it.
            for s in sorted(x for x in defines if x < start):
                table = text[s:defines.pop(s)[0]] + table
            if current is None or current[0] != ns:
                current = (ns, [])
                blocks.append(current)
            current[1].append(table)
        body = []
        for ns, tables in blocks:
            block = "\n\n".join(tables) + "\n"
            if ns:
                block = f"namespace {ns} {{\n\n{block}\n}}  // namespace {ns}\n"
            body.append(block)
        if undefs:
            body.append(undefs)
        rel = header.relative_to(src).as_posix()
        source = header.with_suffix(".cpp")
        appended = source.exists()
        if appended:
            old = source.read_text()
            if f'#include "{rel}"' not in old:
                raise SystemExit(f"{source} does not include {rel}")
            title = f"// ---- Field tables of the records of {header.name} "
            source.write_text(old.rstrip("\n") + "\n\n" + title + "-" * (100 - len(title))
                              + "\n\n" + "\n".join(body))
        else:
            source.write_text(f"// Field tables of the records of {header.name}.\n"
                              f'#include "{rel}"\n\n' + "\n".join(body))
        total += len(found)
        print(f"{rel}: {len(found)} tables -> {source.relative_to(src).as_posix()}"
              f"{' (appended)' if appended else ' (new)'}")
    print(f"{total} tables moved")


main()
