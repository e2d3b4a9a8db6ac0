# SPDX-License-Identifier: MIT
"""The Python package's build: CMake makes libdevpath.so from the same sources as every
other build, and the package carries it next to its module, so an installed devpath needs
neither PYTHONPATH nor LD_LIBRARY_PATH. The metadata is in pyproject.toml; the version is
the public header's."""

import os
import pathlib
import re
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70 has it from wheel
    from wheel.bdist_wheel import bdist_wheel

SOURCE = pathlib.Path(__file__).resolve().parent
HEADER = SOURCE / "host" / "include" / "devpath" / "devpath.h"
VERSION = re.search(r'^#define DEVPATH_VERSION "([^"]+)"', HEADER.read_text(), re.M).group(1)
LIBRARY = "libdevpath.so." + VERSION.split(".")[0]


class BuildWithLibrary(build_py):
    """Builds the shared library with CMake and puts it, with the _library.py that points
    at it, into the package."""

    def run(self):
        super().run()
        build_dir = SOURCE / "build-python" / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_COMPILER=clang++",
                        "-DBUILD_IMAGE=OFF", "-DBUILD_TESTS_AND_BENCHMARKS=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "devpath_shared",
                        "-j", jobs], check=True)
        package = pathlib.Path(self.build_lib) / "devpath"
        package.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(build_dir / "lib" / LIBRARY, package / LIBRARY)
        (package / "_library.py").write_text(
            "# Written by setup.py: the shared library of this installation, relative to this"
            f" package.\nRELATIVE_PATH = {LIBRARY!r}\n")


class BinaryDistribution(Distribution):
    """The package holds a shared library, so its wheel is for this platform only."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """Tagged py3-none-<platform>: the native library is loaded through ctypes, so any
    Python 3 of this platform takes the wheel, whatever its ABI."""

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


# setuptools' own build tree stays out of build/, the CMake presets' tree.
setup(version=VERSION, cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel},
      distclass=BinaryDistribution,
      options={"build": {"build_base": "build-python"}})
