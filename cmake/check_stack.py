#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Stack budget of a driver image, read from the code that is linked into it (the
object link-time optimisation produced): every function's frame, its register
pushes and stack adjustments, must stay within the budget and be of fixed size,
and the call graph (from the object's relocations) must hold no cycle but the
print engine's own single level of self-use."""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from machine_code import read_functions  # noqa: E402

# The print engine formats times and status codes through itself: these functions
# may call one another.
PRINT_ENGINE = re.compile(r"FormatCore|RunFormat|EmitDirective|EmitText|TimeText|StatusText|PrintWithFlags")


def main():
    objects, report, budget, objdump = [Path(p) for p in sys.argv[1].split(";")], Path(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    frames, graph, machines = {}, {}, set()
    for obj in objects:
        machine, functions = read_functions(obj, objdump)
        machines.add(machine.name)
        for function in functions:
            size, dynamic = frames.get(function.name, (0, False))
            frames[function.name] = (size + function.frame, dynamic or function.dynamic)
            graph.setdefault(function.name, set()).update(function.calls)

    ordered = sorted(((size, dynamic, name) for name, (size, dynamic) in frames.items()), reverse=True)
    lines = [f"{size:6d} {'dynamic' if dynamic else 'static':8s} {name}" for size, dynamic, name in ordered]
    report.write_text("\n".join(lines) + "\n")
    over = [f for f in ordered if f[0] > budget or f[1]]

    bad_cycles = [c for c in strongly_connected(graph) if not all(PRINT_ENGINE.search(f) for f in c)]
    worst = ", ".join(f"{s} {f}" for s, _, f in ordered[:3])
    calls = sum(len(c) for c in graph.values())
    print(f"-- stack ({', '.join(sorted(machines))}): {len(ordered)} functions, {calls} calls, "
          f"largest frames: {worst}; budget {budget} bytes; report {report}")
    for size, dynamic, function in over:
        kind = "dynamic" if dynamic else "static"
        print(f"error: {function} uses a {kind} frame of {size} bytes; the budget is {budget}")
    for component in bad_cycles:
        print("error: recursion among " + ", ".join(sorted(component)))
    problems = bool(over or bad_cycles)
    # A check that read no frame or no call has checked nothing.
    if not ordered:
        print("error: no function found in " + ", ".join(map(str, objects)))
        problems = True
    elif not any(size for size, _, _ in ordered) or calls == 0:
        print("error: read no stack frame or no call in " + ", ".join(map(str, objects)) +
              ": the check does not understand this machine's code")
        problems = True
    return 1 if problems else 0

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
