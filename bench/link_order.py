#!/usr/bin/env python3
"""Writes cmake/fennowlark.order: the program's functions in the order of the runs that matter,
so that the linker (gold, --section-ordering-file) places the code those runs execute side by
side. Scattered over the whole program, that code keeps every page of it resident (the kernel
maps 64 KiB around each fault); together it takes about half the pages.

  bench/link_order.py BUILD_DIR

BUILD_DIR holds a RelWithDebInfo build of the program compiled with -ffunction-sections (what
cmake/LinkOrder.cmake sets up). The runs, under callgrind: the headless replay of a 1-hour ride
(the main job), then the sample ride's run with its screens (what ./run starts). Functions the
first run executes come first, those only the second executes after them, each set sorted. Run
it from the source tree; it needs valgrind.
"""
import pathlib
import re
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
root = here.parent
build = pathlib.Path(sys.argv[1]).resolve()
program = build / "src" / "fennowlark"


def executed(args, work):
    """The program's own functions a run executes, mangled, in the order callgrind lists them."""
    out = work / "callgrind.out"
    data = pathlib.Path(tempfile.mkdtemp(dir=work))
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={out}",
                    str(program), *args, "--data-dir", str(data)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    objects, names, order, seen, current = {}, {}, [], set(), None
    for line in out.read_text(errors="replace").splitlines():
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                objects[m.group(2)] = m.group(3)
            if m.group(1) == "ob":
                current = objects.get(m.group(2), "")
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            name = names.get(m.group(2))
            if m.group(1) == "fn" and current and pathlib.Path(current).resolve() == program and name and name not in seen:
                seen.add(name)
                order.append(name)
    return order


def sections_of(name):
    """The input sections a function's code can be in: its own, its cold and startup parts, and
    the one a complete constructor or destructor shares with its base variant."""
    base = re.sub(r"\.(cold|isra\.\d+|part\.\d+|constprop\.\d+)(\.\d+)?$", "", name)
    variants = [name, base, re.sub(r"C1([EI])", r"C2\1", base, count=1),
                re.sub(r"D[01]([Ev])", r"D2\1", base, count=1)]
    return [f".text{kind}.{v}" for v in dict.fromkeys(variants) for kind in ("", ".startup", ".hot")]


def existing_sections():
    names = set()
    for obj in build.glob("src/**/*.o"):
        listing = subprocess.run(["readelf", "-SW", str(obj)], capture_output=True, text=True).stdout
        names.update(re.findall(r"\]\s+(\.text\.\S+)\s", listing))
    return names


with tempfile.TemporaryDirectory() as tmp:
    work = pathlib.Path(tmp)
    ride = work / "ride1h.gpx"
    subprocess.run([sys.executable, str(here / "synthetic_ride.py"), "1", str(ride), "7"], check=True)
    replay = executed(["--headless", "--replay", str(ride)], work)
    sample = executed(["--headless"], work)

# Within each run's set the order matters little (its code is resident together); sorted, the
# file changes only where the code does.
present = existing_sections()
lines, seen = [], set()
for name in sorted(replay) + sorted(set(sample) - set(replay)):
    for section in sections_of(name):
        if section in present and section not in seen:
            seen.add(section)
            lines.append(section)
(root / "cmake" / "fennowlark.order").write_text("\n".join(lines) + "\n")
print(f"{len(lines)} sections ({len(replay)} functions in the replay, {len(sample)} in the sample ride's run)")
