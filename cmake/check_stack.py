#!/usr/bin/env python3
"""Stack budget of a driver image, read from the code that is linked into it (the
object link-time optimisation produced): every function's frame, its register
pushes and stack adjustments, must stay within the budget and be of fixed size,
and the call graph (from the object's relocations) must hold no cycle but the
print engine's own single level of self-use."""
import re
import subprocess
import sys
from pathlib import Path

# The print engine formats times and status codes through itself: these functions
# may call one another.
PRINT_ENGINE = re.compile(r"FormatCore|RunFormat|EmitDirective|EmitText|TimeText|StatusText|PrintWithFlags")

SYMBOL_LINE = re.compile(r"^[0-9a-f]+ <(.+)>:$")
RELOC_LINE = re.compile(r"IMAGE_REL_AMD64_REL32\s+(\S+)")
PUSH_REGISTER = re.compile(r"\tpushq\t%")
SUB_CONSTANT = re.compile(r"\tsubq\t\$(0x[0-9a-f]+|\d+), %rsp$")
# A frame whose size is only known at run time: the stack pointer moved by a register or
# realigned, or a probe call.
DYNAMIC = re.compile(r"\tsubq\t%\w+, %rsp$|\tandq\t\$-?(0x[0-9a-f]+|\d+), %rsp$|__chkstk")

def main():
    objects, report, budget, objdump = [Path(p) for p in sys.argv[1].split(";")], Path(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    frames, graph = {}, {}
    for obj in objects:
        text = subprocess.run([objdump, "-dr", "--no-show-raw-insn", str(obj)],
                              capture_output=True, text=True, check=True).stdout
        current, last_was_branch = None, False
        for line in text.splitlines():
            m = SYMBOL_LINE.match(line)
            if m:
                current = m.group(1)
                graph.setdefault(current, set())
                frames.setdefault(current, [0, False])
                continue
            if current is None:
                continue
            # Counted over the whole function, so a prologue that shrink-wrapping moved
            # later, or one on each of two paths, is never missed.
            if PUSH_REGISTER.search(line):
                frames[current][0] += 8
            m = SUB_CONSTANT.search(line)
            if m:
                frames[current][0] += int(m.group(1), 0)
            if DYNAMIC.search(line):
                frames[current][1] = True
            if "\tcallq\t" in line or "\tjmp\t" in line or "\tcall\t" in line:
                last_was_branch = True
                continue
            r = RELOC_LINE.search(line)
            if r and last_was_branch:
                graph[current].add(r.group(1))
            last_was_branch = False

    ordered = sorted(((size, dynamic, name) for name, (size, dynamic) in frames.items()), reverse=True)
    lines = [f"{size:6d} {'dynamic' if dynamic else 'static':8s} {name}" for size, dynamic, name in ordered]
    report.write_text("\n".join(lines) + "\n")
    over = [f for f in ordered if f[0] > budget or f[1]]

    bad_cycles = [c for c in strongly_connected(graph) if not all(PRINT_ENGINE.search(f) for f in c)]
    worst = ", ".join(f"{s} {f}" for s, _, f in ordered[:3])
    print(f"-- stack: {len(ordered)} functions, largest frames: {worst}; budget {budget} bytes; report {report}")
    for size, dynamic, function in over:
        kind = "dynamic" if dynamic else "static"
        print(f"error: {function} uses a {kind} frame of {size} bytes; the budget is {budget}")
    for component in bad_cycles:
        print("error: recursion among " + ", ".join(sorted(component)))
    if not ordered:
        print("error: no function found in " + ", ".join(map(str, objects)))
    return 1 if over or bad_cycles or not ordered else 0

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
