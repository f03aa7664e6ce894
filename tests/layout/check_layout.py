"""Checks the include and link arrows between the project's libraries.

Each library owns its sources and the headers beside them; a library must link every other
library whose headers it includes, and nothing else of ours. Arrows point one way, from the
program down to the URL library, and never in a circle: not between libraries, and not between
files, where a header and its source count as one.

usage: check_layout.py SOURCE_DIR TARGETS_TSV
"""

import re
import sys
from pathlib import Path

# Lower layers may not include higher ones.
LAYERS = {"url": 0, "shell": 1, "plugins": 2, "manifest": 3, "src": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_targets(root, tsv):
    targets = {}
    for line in tsv.read_text(encoding="utf-8").splitlines():
        if not line:
            continue
        name, folder, sources, links = line.split("\t")
        files = set()
        for source in filter(None, sources.split("|")):
            path = (Path(folder) / source).resolve()
            # Generated sources live in the build tree.
            if path.is_relative_to(root) and path.relative_to(root).parts[0] in LAYERS:
                files.add(path)
        targets[name] = {"folder": Path(folder).resolve(), "files": files, "links": set(filter(None, links.split("|")))}
    return targets


def assign_headers(root, targets, problems):
    """Header -> owning target: the one that builds the source of the same name, else the only
    target of the header's folder."""
    owner = {}
    for name, target in targets.items():
        for source in target["files"]:
            owner[source] = name
            header = source.with_suffix(".h")
            if header.exists():
                owner[header] = name
    for area in LAYERS:
        for header in sorted((root / area).rglob("*.h")):
            if header in owner:
                continue
            candidates = {n for n, t in targets.items() if any(f.parent == header.parent for f in t["files"])}
            if len(candidates) == 1:
                owner[header] = candidates.pop()
            else:
                problems.append(f"{header.relative_to(root)}: belongs to no single library ({sorted(candidates)})")
    for path, name in owner.items():
        targets[name]["files"].add(path)
    return owner


def resolve(root, including, text):
    for base in (including.parent, root):
        candidate = (base / text).resolve()
        if candidate.exists():
            return candidate
    return None


def layer(root, path):
    return LAYERS.get(path.relative_to(root).parts[0])


def find_cycle(graph):
    """One circle in `graph` (node -> set of nodes) as a list of nodes, or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        trail.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, trail)
                if found:
                    return found
        trail.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def main():
    root = Path(sys.argv[1]).resolve()
    targets = read_targets(root, Path(sys.argv[2]))
    problems = []
    owner = assign_headers(root, targets, problems)

    file_graph = {}
    for name, target in sorted(targets.items()):
        included = set()
        for path in sorted(target["files"]):
            edges = file_graph.setdefault(path.with_suffix(""), set())
            for text in INCLUDE.findall(path.read_text(encoding="utf-8")):
                found = resolve(root, path, text)
                if found is None:
                    continue
                if found.with_suffix("") != path.with_suffix(""):
                    edges.add(found.with_suffix(""))
                other = owner.get(found)
                where = path.relative_to(root)
                if other is None:
                    problems.append(f"{where}: includes {text}, which no library owns")
                    continue
                if layer(root, found) > layer(root, path):
                    problems.append(f"{where}: includes {text} from a layer above it")
                if other != name:
                    included.add(other)
                    if other not in target["links"]:
                        problems.append(f"{name}: {where} includes {text} of {other}, which it does not link")
        ours = {link for link in target["links"] if link in targets}
        for link in sorted(ours - included):
            problems.append(f"{name}: links {link} without including any of its headers")

    target_cycle = find_cycle({n: {l for l in t["links"] if l in targets} for n, t in targets.items()})
    if target_cycle:
        problems.append("libraries in a circle: " + " -> ".join(target_cycle))
    file_cycle = find_cycle(file_graph)
    if file_cycle:
        problems.append("files in a circle: " + " -> ".join(str(p.relative_to(root)) for p in file_cycle))

    for problem in problems:
        print(problem)
    print(f"{len(targets)} targets, {len(file_graph)} files: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
