#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The installed library as other projects take it, one check per run:

  install    cmake --install into a fresh prefix
  layout     the prefix holds what the README promises
  exports    libdevpath.so has its soname and exports the C interface's names, no others
  c          a C program built with pkg-config's flags links the shared library and works,
             and built with `-static` and `pkg-config --static` links no shared library and
             works the same; the README's C example, built and run by the README's own
             commands (its /opt/devpath is the test's prefix), works with and without -static
  cmake-c    a C-only project (no C++ link step) links devpath::devpath_static and embeds
             a path in a C99 header; it needs no libdevpath.so and works
  cmake      a C++ project with find_package(devpath) and devpath_embed builds and works,
             linking the shared and the static library; the embedded bytes are the tool's
  embed-bad  devpath_embed of a bad text fails that build with the tool's error
  deb        `cpack -G DEB` makes devpath_<version>_<arch>.deb holding exactly the files the
             README lists, in Debian's multiarch directory, its Depends computed; unpacked
             with `dpkg -x` into an empty root, the tool, the Python module, the pkg-config
             file and the bash completion work from there
  pip        on a fresh clone of the committed tree, `python3 -m venv --system-site-packages`
             and `pip install --no-build-isolation .` with the given (Debian's) Python; the
             module imports with no PYTHONPATH and no LD_LIBRARY_PATH, from its own library

Exits 0 when the check holds, 1 with the reason otherwise.
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent

# Texts every consumer round-trips: a disk path with a file name (backslashes, non-ASCII
# characters, a semicolon), and a path of two instances.
GOOD_TEXTS = [
    "PciRoot(0x0)/Pci(0x1F,0x2)/HD(1,GPT,0E6E2E9C-7D4A-4A5D-9A1B-3C2D1E0F4A5B,0x800,0x100000)"
    "/\\EFI\\d\u00e9bian;2\\\u4e2d\u6587.efi",
    "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(525400123456,0x1),Pci(0x0,0x0)",
]
BAD_TEXT = "PciRoot(0x0)/Nope(1)"


class CheckFailed(Exception):
    pass


def require(condition, reason):
    if not condition:
        raise CheckFailed(reason)


def run(command, env=None, cwd=None):
    print("+", " ".join(str(part) for part in command), flush=True)
    result = subprocess.run(
        [str(part) for part in command],
        env=env,
        cwd=cwd,
        text=True,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
    )
    print(result.stdout, end="", flush=True)
    return result


def tool(prefix):
    return pathlib.Path(prefix) / "bin" / "devpath"


def tool_bytes(prefix, text):
    """The installed tool's bytes for a text: what every consumer must agree with."""
    result = run([tool(prefix), "parse", "--", text])
    require(result.returncode == 0, f"the installed tool rejects {text!r}")
    return result.stdout.strip()


def check_install(args):
    prefix = pathlib.Path(args.prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    result = run(["cmake", "--install", args.build, "--prefix", prefix])
    require(result.returncode == 0, "cmake --install failed")


def check_layout(args):
    prefix = pathlib.Path(args.prefix)
    expected = [
        "include/devpath/devpath.h",
        "lib/libdevpath.so",
        "lib/libdevpath.so.1",
        "lib/libdevpath.a",
        "lib/pkgconfig/devpath.pc",
        "lib/cmake/devpath/devpathConfig.cmake",
        "lib/cmake/devpath/devpathConfigVersion.cmake",
        "lib/cmake/devpath/devpathTargets.cmake",
        "lib/cmake/devpath/devpath_embed.cmake",
        "lib/python3/dist-packages/devpath/__init__.py",
        "bin/devpath",
        "share/bash-completion/completions/devpath",
        "share/doc/devpath/LICENSE",
    ]
    if (SOURCE / "tools" / "devpath.1").exists():
        expected.append("share/man/man1/devpath.1")
    if args.images:
        expected += [f"share/devpath/{machine}{image}" for machine in ("", "aa64/", "riscv64/")
                     for image in ("payload-driver.efi", "devpath-protocols.efi")]
    missing = [name for name in expected if not (prefix / name).exists()]
    require(not missing, f"missing from the prefix: {', '.join(missing)}")
    require(os.readlink(prefix / "lib/libdevpath.so") == "libdevpath.so.1",
            "libdevpath.so does not point at the soname")
    result = run([*args.emulator.split(), tool(prefix), "parse", "Pci(0x1F,0x2)"])
    require(result.stdout.strip() == "01010600021F7FFF0400", "the installed tool does not run")


def declared_functions():
    header = (SOURCE / "host" / "include" / "devpath" / "devpath.h").read_text()
    return set(re.findall(r"^(?:int|void|size_t|const char\*|const uint8_t\*) (devpath_\w+)\(",
                          header, re.MULTILINE))


def check_exports(args):
    library = pathlib.Path(args.prefix) / "lib" / "libdevpath.so.1"
    result = run([args.nm, "-D", "--defined-only", "--format=posix", library])
    require(result.returncode == 0, "nm failed")
    names = {line.split()[0] for line in result.stdout.splitlines() if line.strip()}
    strays = sorted(name for name in names if not name.startswith("devpath_"))
    require(not strays, f"exported beyond the C interface: {', '.join(strays[:20])}")
    declared = declared_functions()
    require(len(declared) == 19, f"the header declares {sorted(declared)}")
    require(names == declared,
            f"exports {sorted(names)} but the header declares {sorted(declared)}")
    result = run([args.readelf, "-d", library])
    require("[libdevpath.so.1]" in result.stdout, "the soname is not libdevpath.so.1")


def check_c(args):
    prefix = pathlib.Path(args.prefix)
    work = pathlib.Path(args.workdir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    require(shutil.which(args.pkg_config) is not None,
            f"{args.pkg_config} not found (cmake/install-deps.sh installs pkg-config)")
    env = dict(os.environ, PKG_CONFIG_LIBDIR=str(prefix / "lib" / "pkgconfig"))
    env.pop("PKG_CONFIG_PATH", None)
    flags = run([args.pkg_config, "--cflags", "--libs", "devpath"], env=env)
    require(flags.returncode == 0, "pkg-config does not know devpath")
    program = work / "consumer_c"
    build = run([args.cc, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic",
                 HERE / "consumer" / "consumer.c", "-o", program, *flags.stdout.split()])
    require(build.returncode == 0, "the C program does not build")
    needed = run([args.readelf, "-d", program])
    require("[libdevpath.so.1]" in needed.stdout, "the C program does not link libdevpath.so.1")

    run_env = dict(os.environ, LD_LIBRARY_PATH=str(prefix / "lib"))
    expected = [tool_bytes(prefix, text) for text in GOOD_TEXTS]
    expected.append("error: unknown keyword at 13")
    result = run([program, *GOOD_TEXTS, BAD_TEXT], env=run_env)
    require(result.stdout.splitlines() == expected, "the C program printed other lines")
    require(result.returncode == 1, f"the C program counted {result.returncode} failures, not 1")

    # Static: the archive, the C++ runtime pkg-config --static adds, and no shared library.
    static_flags = run([args.pkg_config, "--static", "--cflags", "--libs", "devpath"], env=env)
    require(static_flags.returncode == 0, "pkg-config --static does not know devpath")
    static_program = work / "consumer_c_static"
    build = run([args.cc, "-static", "-std=c99", "-Wall", "-Werror", HERE / "consumer" / "consumer.c",
                 "-o", static_program, *static_flags.stdout.split()])
    require(build.returncode == 0, "the C program does not link statically with pkg-config --static")
    require("NEEDED" not in run([args.readelf, "-d", static_program]).stdout,
            "the static C program needs shared libraries")
    result = run([static_program, *GOOD_TEXTS, BAD_TEXT])
    require(result.stdout.splitlines() == expected and result.returncode == 1,
            "the static C program printed other lines")

    # The README's example, built by the README's commands as a reader runs them.
    readme = (SOURCE / "README.md").read_text()
    example = re.search(r"```c\n(.*?)```\n+```sh\n(.*?)```", readme, re.DOTALL)
    require(example is not None, "no C example with its commands in the README")
    (work / "example.c").write_text(example.group(1))
    commands = example.group(2).replace("/opt/devpath", str(prefix))
    commands = re.sub(r"^cc ", f"{args.cc} ", commands, flags=re.MULTILINE)
    plain_env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PKG_CONFIG_PATH")}
    built = run(["bash", "-euc", commands], env=plain_env, cwd=work)
    require(built.returncode == 0, "the README's commands do not build its C example")
    for name in ("example", "example-static"):
        require((work / name).exists(), f"the README's commands make no {name}")
        result = run([work / name], env=plain_env)
        require(result.returncode == 0 and
                result.stdout == "32 bytes: PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)\n",
                f"the README's {name} printed something else")
    require("libdevpath.so.1" not in run([args.readelf, "-d", work / "example-static"]).stdout,
            "the README's static example needs libdevpath.so.1")

    # The README's path helper example, built as its first example is.
    helpers = re.search(r"walked node by node:\n\n```c\n(.*?)```", readme, re.DOTALL)
    require(helpers is not None, "no path helper example in the README")
    (work / "helpers.c").write_text(helpers.group(1))
    built = run([args.cc, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", "helpers.c",
                 "-o", "helpers", *flags.stdout.split(), f"-Wl,-rpath,{prefix / 'lib'}"],
                env=plain_env, cwd=work)
    require(built.returncode == 0, "the README's path helper example does not build")
    result = run([work / "helpers"], env=plain_env)
    require(result.returncode == 0 and result.stdout.splitlines() ==
            ["02 01, 12 bytes", "01 01, 6 bytes", "03 12, 10 bytes", "7F FF, 4 bytes"],
            "the README's path helper example printed something else")


def configure_consumer(args, build_dir, text):
    shutil.rmtree(build_dir, ignore_errors=True)
    return run([
        "cmake", "-S", HERE / "consumer", "-B", build_dir, "-G", "Ninja",
        f"-DCMAKE_CXX_COMPILER={args.cxx}",
        f"-DCMAKE_PREFIX_PATH={args.prefix}",
        f"-DEMBED_TEXT={text}",
    ])


def check_cmake(args):
    prefix = pathlib.Path(args.prefix)
    build_dir = pathlib.Path(args.workdir)
    text = GOOD_TEXTS[0]
    require(configure_consumer(args, build_dir, text).returncode == 0,
            "find_package(devpath) project does not configure")
    require(run(["cmake", "--build", build_dir]).returncode == 0, "the C++ project does not build")
    expected = tool_bytes(prefix, text)
    needed = run([args.readelf, "-d", build_dir / "consumer"]).stdout
    require("[libdevpath.so.1]" in needed, "consumer does not link libdevpath.so.1")
    needed = run([args.readelf, "-d", build_dir / "consumer_static"]).stdout
    require("libdevpath" not in needed, "consumer_static needs the shared library")
    # The shared one runs from the build tree's run path alone.
    for program in ("consumer", "consumer_static"):
        result = run([build_dir / program, text])
        require(result.returncode == 0, f"{program} failed")
        require(result.stdout.splitlines()[0] == expected,
                f"{program}: the embedded bytes are not the tool's {expected}")


def check_cmake_c(args):
    prefix = pathlib.Path(args.prefix)
    build_dir = pathlib.Path(args.workdir)
    text = GOOD_TEXTS[0]
    shutil.rmtree(build_dir, ignore_errors=True)
    configured = run(["cmake", "-S", HERE / "consumer_c", "-B", build_dir, "-G", "Ninja",
                      f"-DCMAKE_C_COMPILER={args.cc}", f"-DCMAKE_PREFIX_PATH={prefix}",
                      f"-DEMBED_TEXT={text}"])
    require(configured.returncode == 0, "the C-only project does not configure")
    require(run(["cmake", "--build", build_dir]).returncode == 0, "the C-only project does not build")
    program = build_dir / "consumer_c_static"
    require("libdevpath" not in run([args.readelf, "-d", program]).stdout,
            "the C-only program needs the shared library")
    result = run([program, text])
    require(result.returncode == 0, "the C-only program failed")
    require(result.stdout.splitlines()[0] == tool_bytes(prefix, text),
            "the C99 header's bytes are not the tool's")


def check_embed_bad(args):
    build_dir = pathlib.Path(args.workdir)
    require(configure_consumer(args, build_dir, BAD_TEXT).returncode == 0,
            "the project does not configure")
    result = run(["cmake", "--build", build_dir])
    require(result.returncode != 0, "a bad text built")
    # CMake wraps its message's lines, so words are compared across line ends.
    require('error: unknown keyword "Nope(1)" at character 13' in " ".join(result.stdout.split()),
            "the build failed without the tool's error")


def check_deb(args):
    build = pathlib.Path(args.build)
    work = pathlib.Path(args.workdir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    made = run(["cpack", "-G", "DEB", "--config", build / "CPackConfig.cmake", "-B", work])
    require(made.returncode == 0, "cpack -G DEB failed (Debian: dpkg-dev, file)")
    header = (SOURCE / "host" / "include" / "devpath" / "devpath.h").read_text()
    version = re.search(r'#define DEVPATH_VERSION "([^"]+)"', header).group(1)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    triplet = run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"]).stdout.strip()
    package = work / f"devpath_{version}_{arch}.deb"
    require(package.exists(), f"no {package.name} among {sorted(p.name for p in work.glob('*.deb'))}")

    lib = f"usr/lib/{triplet}"
    expected = {
        "usr/bin/devpath", "usr/share/man/man1/devpath.1",
        "usr/share/bash-completion/completions/devpath", "usr/share/doc/devpath/copyright",
        "usr/include/devpath/devpath.h",
        f"{lib}/libdevpath.so", f"{lib}/libdevpath.so.1", f"{lib}/libdevpath.so.{version}",
        f"{lib}/libdevpath.a", f"{lib}/pkgconfig/devpath.pc",
        *(f"{lib}/cmake/devpath/{name}" for name in (
            "devpathConfig.cmake", "devpathConfigVersion.cmake", "devpathTargets.cmake",
            "devpath_embed.cmake", "devpath_embed_header.cmake")),
        *(f"usr/lib/python3/dist-packages/devpath/{name}"
          for name in ("__init__.py", "_efivarfs.py", "_library.py")),
    }
    if args.images:
        expected |= {f"usr/share/devpath/{machine}{image}" for machine in ("", "aa64/", "riscv64/")
                     for image in ("payload-driver.efi", "devpath-protocols.efi")}
    listing = run(["dpkg-deb", "--contents", package])
    require(listing.returncode == 0, "dpkg-deb --contents failed")
    files = set()
    for line in listing.stdout.splitlines():
        if line.startswith(("-", "l")):  # files and symbolic links
            name = line.split()[5].removeprefix("./")
            # The build type names the targets' second file (devpathTargets-relwithdebinfo).
            if not re.fullmatch(r".*/cmake/devpath/devpathTargets-\w+\.cmake", name):
                files.add(name)
    require(files == expected, f"the package holds {sorted(files - expected)} more and "
            f"{sorted(expected - files)} less than it should")

    depends = run(["dpkg-deb", "--field", package, "Depends"]).stdout.strip()
    require(re.search(r"\blibc6 \(>= [\d.]+\)", depends) and "libstdc++6" in depends,
            f"Depends is {depends!r}, not what dpkg-shlibdeps computes")
    licence = (SOURCE / "LICENSE").read_text()
    shlibs = run(["sh", "-c", f"dpkg-deb --ctrl-tarfile '{package}' | tar -xO ./shlibs"])
    require(shlibs.stdout.strip() == f"libdevpath 1 devpath (>= {version})",
            f"the shlibs file is {shlibs.stdout.strip()!r}")

    root = work / "root"
    require(run(["dpkg", "-x", package, root]).returncode == 0, "dpkg -x failed")
    copyright = (root / "usr/share/doc/devpath/copyright").read_text()
    require("License: MIT" in copyright and
            all(line.strip() in copyright for line in licence.splitlines()[2:] if line.strip()),
            "the copyright file does not carry the LICENSE")
    env = {name: value for name, value in os.environ.items()
           if name not in ("PYTHONPATH", "LD_LIBRARY_PATH")}
    result = run([root / "usr/bin/devpath", "parse", "Pci(0x1F,0x2)"], env=env)
    require(result.returncode == 0 and result.stdout.strip() == "01010600021F7FFF0400",
            "the unpacked tool does not run")
    probe = ("import devpath; print(devpath.LIBRARY_PATH); "
             "print(devpath.to_text(devpath.append(devpath.from_text('Pci(0x1F,0x2)'), None)))")
    result = run([args.python, "-c", probe], cwd=work,
                 env=dict(env, PYTHONPATH=str(root / "usr/lib/python3/dist-packages")))
    require(result.returncode == 0 and result.stdout.splitlines()[-2:] ==
            [str(root / lib / "libdevpath.so.1"), "Pci(0x1F,0x2)"],
            "the unpacked Python module does not load the unpacked library")
    flags = run([args.pkg_config, "--variable=libdir", "devpath"],
                env=dict(env, PKG_CONFIG_LIBDIR=str(root / lib / "pkgconfig")))
    require(os.path.realpath(flags.stdout.strip()) == os.path.realpath(root / lib),
            f"the unpacked pkg-config file gives libdir {flags.stdout.strip()}")
    completion = run(["bash", "--norc", "-c",
                      'source "$0"; COMP_WORDS=(devpath boot-entries re); COMP_CWORD=2; _devpath; '
                      'echo "${COMPREPLY[@]}"',
                      root / "usr/share/bash-completion/completions/devpath"], env=env)
    require(completion.stdout.strip() == "remove", "the unpacked completion does not complete")


def check_pip(args):
    work = pathlib.Path(args.workdir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    clone = work / "clone"
    require(run(["git", "clone", "--quiet", "--no-hardlinks", SOURCE, clone]).returncode == 0,
            "git clone of the source tree failed")
    env = {name: value for name, value in os.environ.items()
           if name not in ("PYTHONPATH", "LD_LIBRARY_PATH", "PYTHONHOME")}
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
    env["TMPDIR"] = str(work)  # for the README's mktemp -d
    version = run([args.python, "-c", "import sys; print(sys.version)"], env=env)
    require(version.returncode == 0, f"{args.python} does not run")
    # The README's commands as a reader runs them, in the fresh clone.
    readme = (clone / "README.md").read_text()
    block = re.search(r"`python3-wheel`.*?```sh\n(.*?)```", readme, re.DOTALL)
    require(block is not None, "no Python commands in the README")
    commands = block.group(1).replace("pip install --no-build-isolation .",
                                      "pip install --no-build-isolation --no-index .")
    commands = re.sub(r"^python3 ", f"{args.python} ", commands, flags=re.MULTILINE)
    install = run(["bash", "-euc", commands], env=env, cwd=clone)
    require(install.returncode == 0,
            "the README's pip install and check failed (Debian: python3-setuptools, python3-wheel)")
    require(install.stdout.splitlines()[-1:] == ["Pci(0x1F,0x2)"],
            "the README's check did not print Pci(0x1F,0x2)")
    venv = clone / "v"

    # The wheel: any Python 3 of this platform, its licence and description with it.
    wheels = work / "wheels"
    built = run([venv / "bin" / "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
                 "-w", wheels, "."], env=env, cwd=clone)
    require(built.returncode == 0, "pip wheel failed")
    names = [path.name for path in wheels.glob("*.whl")]
    require(len(names) == 1 and re.fullmatch(r"devpath-[\d.]+-py3-none-linux_\w+\.whl", names[0]),
            f"the wheel is {names}, not devpath-<version>-py3-none-linux_<machine>.whl")
    with zipfile.ZipFile(wheels / names[0]) as wheel:
        info = next(name.split("/")[0] for name in wheel.namelist() if ".dist-info/" in name)
        metadata = wheel.read(f"{info}/METADATA").decode()
        licence = wheel.read(f"{info}/LICENSE").decode()
        contents = wheel.namelist()
    for field in ("License: MIT", "Classifier: License :: OSI Approved :: MIT License",
                  "Description-Content-Type: text/markdown"):
        require(field in metadata.splitlines(), f"the wheel's metadata lacks {field!r}")
    require(readme.splitlines()[0] in metadata, "the wheel's description is not the README")
    require(licence == (clone / "LICENSE").read_text(), "the wheel's LICENSE is not the tree's")
    require("devpath/libdevpath.so.1" in contents, "the wheel holds no libdevpath.so.1")

    probe = ("import devpath, json; print(json.dumps([devpath.__file__, str(devpath.LIBRARY_PATH),"
             " devpath.__version__, devpath.to_text(devpath.from_text('Pci(0x1F,0x2)'))]))")
    result = run([venv / "bin" / "python", "-c", probe], env=env, cwd=work)
    require(result.returncode == 0, "the installed module does not import")
    module, library, version, text = json.loads(result.stdout.splitlines()[-1])
    site = venv.resolve()
    require(pathlib.Path(module).resolve().is_relative_to(site), f"imported {module}, not the venv's")
    require(pathlib.Path(library).resolve().is_relative_to(site) and
            pathlib.Path(library).name == "libdevpath.so.1",
            f"the module loads {library}, not the copy it installed")
    header = (clone / "host" / "include" / "devpath" / "devpath.h").read_text()
    require(f'#define DEVPATH_VERSION "{version}"' in header, f"version {version} is not the header's")
    require(text == "Pci(0x1F,0x2)", f"the installed module printed {text!r}")


CHECKS = {
    "install": check_install,
    "layout": check_layout,
    "exports": check_exports,
    "c": check_c,
    "cmake": check_cmake,
    "cmake-c": check_cmake_c,
    "embed-bad": check_embed_bad,
    "pip": check_pip,
    "deb": check_deb,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=CHECKS)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--build")
    parser.add_argument("--images", action="store_true", help="the build made the driver images")
    parser.add_argument("--emulator", default="",
                        help="layout: what runs the installed tool (a build for another machine)")
    parser.add_argument("--workdir")
    parser.add_argument("--cc", default="clang")
    parser.add_argument("--cxx", default="clang++")
    parser.add_argument("--pkg-config", default="pkg-config")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--python", default="/usr/bin/python3")
    args = parser.parse_args()
    try:
        CHECKS[args.check](args)
    except CheckFailed as failure:
        print(f"FAIL: {failure}")
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
