# SPDX-License-Identifier: MIT
"""The code of an image's link-time object, read per machine for the build checks: each
function's instructions, its stack frame, the functions it calls, and what the machine's
floating-point and vector instructions look like.

Supported: x86-64 and AArch64 COFF objects (lld-link's .lto.obj) and RISC-V 64 ELF
objects (ld.lld's .lto.o). Any other object is refused, so that no check passes on code
it cannot read."""
import re
import struct
import subprocess

SYMBOL_LINE = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION_LINE = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
RELOCATION_LINE = re.compile(r"^\s*[0-9a-f]+:\s+((?:IMAGE_REL|R_)\w+)\s+(\S+)")


class Machine:
    """What one machine's instructions mean to the checks."""
    name = ""
    objdump_flags = ()
    # Relocation kinds that a call or a tail call carries, to the function it calls, and
    # the instructions they count on (the same kind also addresses data on x86-64).
    call_relocations = ()
    call_instruction = re.compile(r"")
    # Labels inside a function that the disassembler shows like symbols.
    local_label = re.compile(r"^$")
    # The disassembler's comments after an instruction ("# imm = 0x128").
    comment = re.compile(r"\s+#.*$")

    def frame_bytes(self, mnemonic, operands):
        """Bytes this instruction takes from the stack, or None for a frame of run-time size."""
        return 0

    def direct_call(self, mnemonic, operands):
        """The function a call without a relocation goes to (a call inside its section)."""
        return None

    def is_float(self, mnemonic, operands):
        return False

    def inline_data_start(self, lines):
        """Where data the compiler put inside the function's code begins, or None."""
        return None


def number(text):
    return int(text, 0)


class X86_64(Machine):
    name = "x86-64"
    call_relocations = ("IMAGE_REL_AMD64_REL32",)
    call_instruction = re.compile(r"^(?:call|jmp)")
    PUSH = re.compile(r"^push[qw]?$")
    SUB_CONSTANT = re.compile(r"^\$(-?(?:0x[0-9a-f]+|\d+)), %rsp$")
    VECTOR_REGISTER = re.compile(r"%(?:[xyz]mm\d+|mm\d|st\b|st\(\d\)|k[0-7]\b)")

    def frame_bytes(self, mnemonic, operands):
        if self.PUSH.match(mnemonic):
            return 8
        if mnemonic in ("subq", "sub") and operands.endswith("%rsp"):
            m = self.SUB_CONSTANT.match(operands)
            return number(m.group(1)) if m else None
        if mnemonic in ("andq", "and", "movq", "mov", "leaq", "lea") and operands.endswith(", %rsp"):
            # Realigned or set from a register: only "movq %rbp, %rsp" restores a frame.
            return 0 if operands == "%rbp, %rsp" else None
        if "__chkstk" in operands:
            return None
        return 0

    def direct_call(self, mnemonic, operands):
        m = re.search(r"<([^+>]+)>$", operands)
        return m.group(1) if m and mnemonic.startswith("call") else None

    def inline_data_start(self, lines):
        # On x86-64 COFF a jump table follows its function's code in the same section; the
        # code takes its address with a RIP-relative lea that needs no relocation, which
        # the disassembler annotates with the target ("# 0xb44 <Function+0xb44>").
        starts = []
        for address, mnemonic, operands, comment, relocations in lines:
            m = re.search(r"# (0x[0-9a-f]+) <", comment)
            if mnemonic.startswith("lea") and "(%rip)" in operands and not relocations and m:
                target = int(m.group(1), 16)
                if lines[0][0] <= target <= lines[-1][0]:
                    starts.append(target)
        return min(starts) if starts else None

    def is_float(self, mnemonic, operands):
        # x87 mnemonics all begin with f; SSE, AVX, MMX and x87 registers in any operand.
        return mnemonic.startswith("f") or bool(self.VECTOR_REGISTER.search(operands))


class AArch64(Machine):
    name = "AArch64"
    call_relocations = ("IMAGE_REL_ARM64_BRANCH26",)
    comment = re.compile(r"\s+//.*$")
    SUB_SP = re.compile(r"^sp, sp, #(0x[0-9a-f]+|\d+)(?:, lsl #(\d+))?$")
    PRE_INDEX = re.compile(r"\[sp, #-(0x[0-9a-f]+|\d+)\]!$")
    WRITES_SP = re.compile(r"^sp,")
    # FP and SIMD registers (b, h, s, d, q, v; SVE z and p), as whole operands.
    FLOAT_REGISTER = re.compile(r"^(?:[bhsdqvz]\d{1,2}(?:\.\w+)?(?:\[\d+\])?|p\d{1,2}(?:/[mz])?)$")

    def frame_bytes(self, mnemonic, operands):
        m = self.PRE_INDEX.search(operands)
        if m and mnemonic in ("str", "stp", "stur"):
            return number(m.group(1))
        if not self.WRITES_SP.match(operands):
            return 0
        if mnemonic == "sub":
            m = self.SUB_SP.match(operands)
            return number(m.group(1)) << int(m.group(2) or 0) if m else None
        if mnemonic == "add" and re.match(r"^sp, sp, #", operands):
            return 0  # the epilogue
        if mnemonic in ("mov", "add", "sub") and re.match(r"^sp, x29\b", operands):
            return 0  # restored from the frame pointer
        if mnemonic in ("ldp", "ldr"):
            return 0
        return None  # sp set from a register or realigned: a frame of run-time size

    def direct_call(self, mnemonic, operands):
        m = re.search(r"<([^+>]+)>$", operands)
        return m.group(1) if m and mnemonic == "bl" else None

    def is_float(self, mnemonic, operands):
        if mnemonic.startswith("f") or mnemonic.startswith("scvtf") or mnemonic.startswith("ucvtf"):
            return True
        operands = re.sub(r"<[^>]*>", "", operands)
        tokens = [t for t in re.split(r"[\s,\[\]{}!]+", operands) if t]
        return any(self.FLOAT_REGISTER.match(t) for t in tokens)


class RiscV64(Machine):
    name = "RISC-V 64"
    # The disassembler reads only the extensions it is told of: all that code could hold,
    # so floating-point and vector instructions show as what they are.
    objdump_flags = ("--mattr=+m,+a,+c,+f,+d,+v",)
    call_relocations = ("R_RISCV_CALL", "R_RISCV_CALL_PLT", "R_RISCV_JAL")
    local_label = re.compile(r"^\.L")
    ADDI_SP = re.compile(r"^sp, sp, (-?\d+)$")
    FLOAT_REGISTER = re.compile(r"^(?:f(?:t|s|a)?\d{1,2}|v\d{1,2}(?:\.t)?)$")

    def frame_bytes(self, mnemonic, operands):
        if not operands.startswith("sp,"):
            return 0
        m = self.ADDI_SP.match(operands)
        if mnemonic in ("addi", "c.addi16sp", "c.addi") and m:
            return max(0, -int(m.group(1)))
        if mnemonic in ("mv", "addi") and re.match(r"^sp, s0\b", operands):
            return 0  # restored from the frame pointer
        if mnemonic in ("ld", "c.ldsp"):
            return 0
        return None  # sp set from a register: a frame of run-time size

    def direct_call(self, mnemonic, operands):
        m = re.search(r"<([^+>]+)>$", operands)
        return m.group(1) if m and mnemonic in ("jal", "call") else None

    def is_float(self, mnemonic, operands):
        if (mnemonic.startswith("f") and not mnemonic.startswith("fence")) or \
                mnemonic.startswith("v"):
            return True
        tokens = [t for t in re.split(r"[\s,()]+", re.sub(r"<[^>]*>", "", operands)) if t]
        return any(self.FLOAT_REGISTER.match(t) for t in tokens)


COFF_MACHINES = {0x8664: X86_64, 0xAA64: AArch64}
ELF_MACHINES = {243: RiscV64}


def machine_of(path):
    with open(path, "rb") as f:
        head = f.read(20)
    if head[:4] == b"\x7fELF":
        (kind,) = struct.unpack_from("<H", head, 18)
        if kind in ELF_MACHINES:
            return ELF_MACHINES[kind]()
        raise SystemExit(f"error: {path}: ELF machine {kind} is not one the checks read")
    (kind,) = struct.unpack_from("<H", head, 0)
    if kind in COFF_MACHINES:
        return COFF_MACHINES[kind]()
    raise SystemExit(f"error: {path}: COFF machine {kind:#x} is not one the checks read")


class Function:
    def __init__(self, name):
        self.name = name
        self.instructions = []  # (mnemonic, operands)
        self.unreadable = 0  # instructions the disassembler did not know
        self.calls = set()
        self.frame = 0
        self.dynamic = False
        # As read: (address, mnemonic, operands, comment, relocations (kind, symbol)).
        self.lines = []


def analyse(machine, function):
    """Frame, calls and instructions of a function, from its code only."""
    data_start = machine.inline_data_start(function.lines)
    for address, mnemonic, operands, _, relocations in function.lines:
        if data_start is not None and address >= data_start:
            break
        function.instructions.append((mnemonic, operands))
        if mnemonic == "<unknown>":
            function.unreadable += 1
        # Counted over the whole function, so a prologue that shrink-wrapping moved later,
        # or one on each of two paths, is never missed.
        taken = machine.frame_bytes(mnemonic, operands)
        if taken is None:
            function.dynamic = True
        else:
            function.frame += taken
        if relocations:
            # A relocated call shows the disassembler a placeholder target; the relocation
            # names the callee.
            if machine.call_instruction.match(mnemonic):
                function.calls.update(symbol for kind, symbol in relocations
                                      if kind in machine.call_relocations)
            continue
        called = machine.direct_call(mnemonic, operands)
        if called is not None and not machine.local_label.match(called):
            function.calls.add(called)


def read_functions(path, objdump):
    """The machine of the object at path and its functions, in order."""
    machine = machine_of(path)
    text = subprocess.run([objdump, "-dr", "--no-show-raw-insn", *machine.objdump_flags, str(path)],
                          capture_output=True, text=True, check=True).stdout
    functions = []
    current = None
    for line in text.splitlines():
        m = SYMBOL_LINE.match(line)
        if m:
            if machine.local_label.match(m.group(1)) and current is not None:
                continue
            current = Function(m.group(1))
            functions.append(current)
            continue
        if current is None:
            continue
        r = RELOCATION_LINE.match(line)
        if r:
            if current.lines:
                current.lines[-1][4].append((r.group(1), r.group(2)))
            continue
        m = INSTRUCTION_LINE.match(line)
        if not m:
            continue
        comment = machine.comment.search(m.group(3))
        operands = machine.comment.sub("", m.group(3)).strip()
        current.lines.append((int(m.group(1), 16), m.group(2), operands,
                              comment.group(0) if comment else "", []))
    for function in functions:
        analyse(machine, function)
    return machine, functions
