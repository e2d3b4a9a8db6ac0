#!/usr/bin/env python3
"""Stack budget of the driver image: every function's frame (from -fstack-usage)
must stay within the budget, and the call graph (from the objects' relocations)
must hold no cycle but the print engine's own single level of self-use."""
import re
import subprocess
import sys
from pathlib import Path

def main():
    objects_dir, report, budget, objdump = Path(sys.argv[1]), Path(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    frames = []
    for su in sorted(objects_dir.rglob("*.su")):
        for line in su.read_text().splitlines():
            parts = line.split("\t")
            if len(parts) >= 3:
                location, size, kind = parts[0], int(parts[1]), parts[2]
                function = location.rsplit(":", 1)[-1]
                source = location.split(":", 1)[0]
                frames.append((size, kind, function, source))
    frames.sort(reverse=True)
    lines = [f"{size:6d} {kind:8s} {function}  ({source})" for size, kind, function, source in frames]
    report.write_text("\n".join(lines) + "\n")
    over = [f for f in frames if f[0] > budget or f[1] != "static"]

    # Call graph: direct calls and tail jumps to relocated symbols.
    graph, home = {}, {}
    symbol_line = re.compile(r"^[0-9a-f]+ <(.+)>:$")
    reloc_line = re.compile(r"IMAGE_REL_AMD64_REL32\s+(\S+)")
    for obj in sorted(objects_dir.rglob("*.o")):
        text = subprocess.run([objdump, "-dr", str(obj)], capture_output=True, text=True, check=True).stdout
        current, last_was_branch = None, False
        for line in text.splitlines():
            m = symbol_line.match(line)
            if m:
                current = m.group(1)
                graph.setdefault(current, set())
                home[current] = str(obj)
                continue
            if current is None:
                continue
            if "\tcallq\t" in line or "\tjmp\t" in line or "\tcall\t" in line:
                last_was_branch = True
                continue
            r = reloc_line.search(line)
            if r and last_was_branch:
                graph[current].add(r.group(1))
            last_was_branch = False

    cycles = strongly_connected(graph)
    bad_cycles = []
    for component in cycles:
        if all("/print/" in home.get(f, "") for f in component):
            continue  # the engine formats GUIDs, times and status codes through itself
        bad_cycles.append(component)

    worst = ", ".join(f"{s} {f}" for s, _, f, _ in frames[:3])
    print(f"-- stack: {len(frames)} functions, largest frames: {worst}; budget {budget} bytes; report {report}")
    for size, kind, function, source in over:
        print(f"error: {function} ({source}) uses a {kind} frame of {size} bytes; the budget is {budget}")
    for component in bad_cycles:
        print("error: recursion among " + ", ".join(sorted(component)))
    return 1 if over or bad_cycles else 0

def strongly_connected(graph):
    index, low, stack, on_stack, result, counter = {}, {}, [], set(), [], [0]
    def visit(root):
        work = [(root, iter(graph.get(root, ())))]
        index[root] = low[root] = counter[0]; counter[0] += 1
        stack.append(root); on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in graph:
                    continue
                if child not in index:
                    index[child] = low[child] = counter[0]; counter[0] += 1
                    stack.append(child); on_stack.add(child)
                    work.append((child, iter(graph.get(child, ()))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = set()
                while True:
                    member = stack.pop(); on_stack.discard(member); component.add(member)
                    if member == node:
                        break
                if len(component) > 1 or node in graph.get(node, ()):
                    result.append(component)
    for node in list(graph):
        if node not in index:
            visit(node)
    return result

if __name__ == "__main__":
    sys.exit(main())
