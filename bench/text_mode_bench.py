"""numoji --text over 100 MB of Japanese text beside `wc -m`, which also
decodes every character, on the same file and under the same locale
(LC_ALL=C.UTF-8); and numoji's peak memory on a file of one 100 MB line
beside a file of one 1 MB line, which stays flat as the text streams by.

    text_mode_bench.py NUMOJI"""

import os
import resource
import subprocess
import sys
import tempfile
import time

SIZE = 100 * 1000 * 1000
ENV = dict(os.environ, LC_ALL="C.UTF-8")

# Running text with numbers both ways, the words left alone among them, and
# the Latin, URL and dotted runs that stay.
SENTENCES = [
    "2027年3月15日、売上は1,234,567円で、前年の3.5倍になった。",
    "十二月に三十人が集まり、一九八四年の話をした。",
    "八百屋で三日月を見ながら、千葉の九州料理を食べた。",
    "iPhone 15とWindows 11、COVID-19の後のVer.2について。",
    "詳しくは https://example.jp/2027/03 を見てください。",
    "第三四半期の利益は2億3千万円、社員は約5,000人です。",
    "午前9時30分に192.168.0.1へ接続し、03-1234-5678に電話した。",
    "彼は一石二鳥を狙い、十人十色の意見をまとめた。\n",
]


def write_text(path, size, newlines=True):
    text = "".join(SENTENCES)
    if not newlines:
        text = text.replace("\n", "")
    block = text.encode()
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(block)
            written += len(block)


def timed(args, path):
    """Best wall time of three runs, and the child's peak memory (KiB)."""
    best = None
    peak = 0
    for _ in range(3):
        with open(path, "rb") as f:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(args, stdin=f, stdout=subprocess.DEVNULL, env=ENV, check=True)
            took = time.perf_counter() - start
            peak = max(peak, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
        best = took if best is None else min(best, took)
        del before
    return best, peak


def peak_memory(args, path):
    """The child's own peak memory: a fresh Python child measures it alone."""
    code = ("import resource, subprocess, sys\n"
            "with open(sys.argv[1], 'rb') as f:\n"
            "    subprocess.run(sys.argv[2:], stdin=f, stdout=subprocess.DEVNULL, check=True)\n"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    r = subprocess.run([sys.executable, "-c", code, path, *args], capture_output=True, env=ENV, check=True)
    return int(r.stdout)


def main():
    numoji = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="numoji-text-bench-") as tmp:
        lines = os.path.join(tmp, "lines.txt")
        one_line = os.path.join(tmp, "one-line.txt")
        small_line = os.path.join(tmp, "small-line.txt")
        write_text(lines, SIZE)
        write_text(one_line, SIZE, newlines=False)
        write_text(small_line, SIZE // 100, newlines=False)

        print(f"numoji --text over {os.path.getsize(lines) / 1e6:.0f} MB of Japanese text, LC_ALL=C.UTF-8:")
        wc, _ = timed(["wc", "-m"], lines)
        print(f"  wc -m                      {wc:6.2f} s")
        for name, args in (("--text", ["--text"]), ("--text --to-digits", ["--text", "--to-digits"])):
            took, _ = timed([numoji, *args], lines)
            ratio = took / wc
            verdict = "met" if ratio <= 1 else "NOT MET"
            print(f"  numoji {name:20s} {took:6.2f} s  {ratio:.2f} x wc -m  (goal <= 1): {verdict}")

        print("Peak memory, one line of 1 MB against one line of 100 MB:")
        for name, args in (("--text", ["--text"]), ("--text --to-digits", ["--text", "--to-digits"])):
            small = peak_memory([numoji, *args], small_line)
            large = peak_memory([numoji, *args], one_line)
            grown = (large - small) / 1024
            verdict = "met" if grown < 8 else "NOT MET"
            print(f"  numoji {name:20s} {small / 1024:6.1f} MiB, {large / 1024:6.1f} MiB"
                  f"  (goal: within 8 MiB): {verdict}")


if __name__ == "__main__":
    main()
