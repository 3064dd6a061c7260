#!/usr/bin/env python3
"""doxygen-filter.py: Doxygen's input filter for the public headers.

The headers declare their enums from X-macro lists (#define NAME_LIST(X)
X(name, value[, "text"]) /* comment */ ...), which the preprocessor of a
compiler expands and Doxygen's does not document. This filter hands Doxygen
each such enum written out, one enumerator per entry with the entry's
comment (and its short text) as the enumerator's documentation; the lists
themselves stay as they are. Lines are kept one for one, so Doxygen's
warnings point at the header's own lines: an expanded enum takes the one line
its declaration had.
    doxygen-filter.py HEADER
"""
import re
import sys

ENTRY = re.compile(r'X\(\s*(\w+)\s*,\s*([^,)]+?)\s*(?:,\s*("[^"]*")\s*)?\)\s*(?:/\*(.*?)\*/)?', re.S)
LIST_START = re.compile(r'^#define\s+(\w+_LIST)\(X\)')
ENUM_USE = re.compile(r'^(\s*enum\s+\w+\s*)\{\s*(\w+_LIST)\(\w+\)\s*\}\s*;')


def read_lists(lines):
    """The entries of every X-macro list: name -> [(enumerator, value, text, comment)]."""
    lists, i = {}, 0
    while i < len(lines):
        start = LIST_START.match(lines[i])
        if not start:
            i += 1
            continue
        body = [lines[i][start.end():]]
        while lines[i].rstrip().endswith('\\') and i + 1 < len(lines):
            i += 1
            body.append(lines[i])
        text = ' '.join(line.rstrip().rstrip('\\') for line in body)
        lists[start.group(1)] = [(m.group(1), m.group(2), m.group(3), ' '.join((m.group(4) or '').split()))
                                 for m in ENTRY.finditer(text)]
        i += 1
    return lists


def enumerator(name, value, text, comment):
    doc = comment.replace('*/', '* /')
    if text:
        doc = f'{doc} (short name `{text.strip(chr(34))}`)' if doc else f'short name `{text.strip(chr(34))}`'
    return f'{name} = {value}' + (f' /**< {doc} */' if doc else '')


def main(path):
    with open(path, encoding='utf-8') as header:
        lines = header.read().split('\n')
    lists = read_lists(lines)
    out = []
    for line in lines:
        use = ENUM_USE.match(line)
        if use and use.group(2) in lists:
            entries = ', '.join(enumerator(*entry) for entry in lists[use.group(2)])
            line = f'{use.group(1)}{{ {entries} }};'
        out.append(line)
    sys.stdout.write('\n'.join(out))


if __name__ == '__main__':
    main(sys.argv[1])
